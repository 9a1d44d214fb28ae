// Fixed data of the Tools page: the chat formatting codes, the command cheat sheet and the
// enchantments with their highest levels.
const QM_FMT_COLORS = [
  ['0', 'Black', '#000000'], ['1', 'Dark Blue', '#0000aa'], ['2', 'Dark Green', '#00aa00'], ['3', 'Dark Aqua', '#00aaaa'],
  ['4', 'Dark Red', '#aa0000'], ['5', 'Dark Purple', '#aa00aa'], ['6', 'Gold', '#ffaa00'], ['7', 'Gray', '#aaaaaa'],
  ['8', 'Dark Gray', '#555555'], ['9', 'Blue', '#5555ff'], ['a', 'Green', '#55ff55'], ['b', 'Aqua', '#55ffff'],
  ['c', 'Red', '#ff5555'], ['d', 'Light Purple', '#ff55ff'], ['e', 'Yellow', '#ffff55'], ['f', 'White', '#ffffff'],
];
const QM_FMT_STYLES = [['l', 'Bold'], ['o', 'Italic'], ['n', 'Underline'], ['m', 'Strikethrough'], ['k', 'Obfuscated'], ['r', 'Reset']];

// [name, syntax, description]
const QM_COMMANDS = [
  ['give', '/give <player> <item> [count]', 'Gives items to a player'],
  ['tp', '/tp <targets> <x y z | destination>', 'Teleports entities'],
  ['gamemode', '/gamemode <survival|creative|adventure|spectator> [player]', 'Changes the game mode'],
  ['time', '/time set <day|night|noon|midnight|ticks>', 'Changes the time of day'],
  ['weather', '/weather <clear|rain|thunder> [duration]', 'Changes the weather'],
  ['difficulty', '/difficulty <peaceful|easy|normal|hard>', 'Changes the difficulty'],
  ['gamerule', '/gamerule <rule> [value]', 'Reads or changes a game rule'],
  ['effect', '/effect give <targets> <effect> [seconds] [amplifier]', 'Gives or clears status effects'],
  ['enchant', '/enchant <targets> <enchantment> [level]', 'Enchants the held item'],
  ['kill', '/kill [targets]', 'Kills entities'],
  ['summon', '/summon <entity> [x y z] [nbt]', 'Summons an entity'],
  ['setblock', '/setblock <x y z> <block> [destroy|keep|replace]', 'Places one block'],
  ['fill', '/fill <from> <to> <block> [destroy|hollow|keep|outline|replace]', 'Fills a region with a block'],
  ['clone', '/clone <begin> <end> <destination> [mode]', 'Copies blocks from one place to another'],
  ['execute', '/execute <subcommands> run <command>', 'Runs a command with changed context'],
  ['scoreboard', '/scoreboard objectives add <name> <criterion>', 'Manages scoreboard objectives and players'],
  ['tellraw', '/tellraw <targets> <json text>', 'Sends a formatted message'],
  ['title', '/title <targets> title <json text>', 'Shows a title on screen'],
  ['say', '/say <message>', 'Sends a message to everyone'],
  ['msg', '/msg <player> <message>', 'Sends a private message'],
  ['ban', '/ban <player> [reason]', 'Bans a player from the server'],
  ['pardon', '/pardon <player>', 'Removes a player from the ban list'],
  ['kick', '/kick <player> [reason]', 'Kicks a player from the server'],
  ['op', '/op <player>', 'Makes a player an operator'],
  ['deop', '/deop <player>', 'Takes operator rights away'],
  ['whitelist', '/whitelist <add|remove|on|off|list> [player]', 'Manages the whitelist'],
  ['xp', '/xp add <targets> <amount> [levels|points]', 'Gives experience'],
  ['clear', '/clear [targets] [item] [count]', 'Clears items from inventories'],
  ['spawnpoint', '/spawnpoint [targets] [x y z]', 'Sets a player\'s spawn point'],
  ['setworldspawn', '/setworldspawn [x y z]', 'Sets the world spawn'],
  ['locate', '/locate <structure|biome|poi> <name>', 'Finds the nearest structure or biome'],
  ['playsound', '/playsound <sound> <source> <targets> [x y z] [volume] [pitch]', 'Plays a sound'],
  ['particle', '/particle <name> [x y z] [dx dy dz] [speed] [count]', 'Shows particles'],
  ['data', '/data get entity <target> [path]', 'Reads or changes block and entity data'],
  ['attribute', '/attribute <target> <attribute> base set <value>', 'Reads or changes entity attributes'],
  ['advancement', '/advancement grant <targets> <everything|only> [advancement]', 'Grants or revokes advancements'],
  ['bossbar', '/bossbar add <id> <name>', 'Creates and edits boss bars'],
  ['team', '/team add <team> [display name]', 'Manages teams'],
  ['tag', '/tag <targets> <add|remove|list> [name]', 'Manages entity tags'],
  ['spreadplayers', '/spreadplayers <x z> <distance> <range> <respectTeams> <targets>', 'Spreads players over an area'],
  ['worldborder', '/worldborder set <distance> [seconds]', 'Changes the world border'],
  ['seed', '/seed', 'Shows the world seed'],
  ['save-all', '/save-all [flush]', 'Saves the world to disk'],
  ['stop', '/stop', 'Stops the server'],
  ['list', '/list [uuids]', 'Lists the players online'],
  ['function', '/function <name>', 'Runs a data pack function'],
  ['schedule', '/schedule function <name> <time>', 'Runs a function later'],
  ['item', '/item replace entity <target> <slot> with <item> [count]', 'Changes items in slots'],
  ['place', '/place <feature|structure|template> <id> [x y z]', 'Places a feature or structure'],
  ['random', '/random value <range>', 'Draws a random number'],
  ['damage', '/damage <target> <amount> [damage type]', 'Damages entities'],
];

// [name, highest level]
const QM_ENCHANTS = [
  ['Protection', 4], ['Fire Protection', 4], ['Feather Falling', 4], ['Blast Protection', 4], ['Projectile Protection', 4],
  ['Respiration', 3], ['Aqua Affinity', 1], ['Thorns', 3], ['Depth Strider', 3], ['Frost Walker', 2], ['Soul Speed', 3],
  ['Swift Sneak', 3], ['Sharpness', 5], ['Smite', 5], ['Bane of Arthropods', 5], ['Knockback', 2], ['Fire Aspect', 2],
  ['Looting', 3], ['Sweeping Edge', 3], ['Efficiency', 5], ['Silk Touch', 1], ['Unbreaking', 3], ['Fortune', 3], ['Power', 5],
  ['Punch', 2], ['Flame', 1], ['Infinity', 1], ['Luck of the Sea', 3], ['Lure', 3], ['Loyalty', 3], ['Impaling', 5],
  ['Riptide', 3], ['Channeling', 1], ['Multishot', 1], ['Piercing', 4], ['Quick Charge', 3], ['Mending', 1],
  ['Curse of Vanishing', 1], ['Curse of Binding', 1], ['Density', 5], ['Breach', 4], ['Wind Burst', 3],
];

// The game's id of an enchantment name.
function qmEnchantId(name) {
  if (name === 'Curse of Vanishing') return 'vanishing_curse';
  if (name === 'Curse of Binding') return 'binding_curse';
  return name.toLowerCase().replace('curse of ', '').replace(/ of /g, '_of_').replace(/ /g, '_');
}
