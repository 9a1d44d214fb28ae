package com.quillmora.master;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

/** The module list: registration, order, presets, the "New" view and the catalog file. */
public final class Modules {
  public static final String CATALOG_FILE = "quillmoramaster-catalog.json";
  public static final String GAME_VERSION = "26.3";

  /** id, name, category, on by default ("on" or ""), HUD slot (or ""), in registration order. */
  static final String[] TABLE = {
    "fps|FPS|HUD||0", "cps|CPS|HUD||1", "keystrokes|Keystrokes|HUD||0", "coords|Coordinates|HUD||2",
    "direction|Direction|HUD||3", "ping|Ping|HUD||4", "clock|Clock|HUD||5", "memory|Memory|HUD||6",
    "speed|Speed|HUD||7", "armor|Armor Status|HUD||8", "potions|Potion Effects|HUD||9", "health|Health|HUD||7",
    "hunger|Hunger|HUD||8", "combo|Combo Counter|HUD||12", "reach|Reach Display|HUD||9",
    "server|Server Address|HUD||10", "held|Held Item|HUD||11", "item_count|Item Counter|HUD||12",
    "biome|Biome|HUD||13", "light|Light Level|HUD||14", "looking|Looking At|HUD||15",
    "players|Players Online|HUD||16", "session|Session Timer|HUD||17", "server_ip|Server Address|HUD||18",
    "chunk|Chunk|HUD||19", "rotation|Yaw / Pitch|HUD||20", "xp_level|XP Level|HUD||21",
    "nether_coords|Nether Coordinates|HUD||22", "nearby|Nearby Players|HUD||23",
    "durability|Held Durability|HUD||24", "date|Date|HUD||25", "saturation|Saturation|HUD||26",
    "air|Air Supply|HUD||27", "absorption|Absorption|HUD||28", "vspeed|Vertical Speed|HUD||29",
    "distance|Distance Traveled|HUD||20", "sprint_state|Movement State|HUD||30", "game_time|Game Time|HUD||31",
    "day_counter|Day Counter|HUD||32", "waypoints|Waypoints|HUD||33", "deaths|Death Counter|HUD||34",
    "zoom|Zoom|UTILITY|on|", "freelook|Free Look|UTILITY|on|", "toggle_sprint|Toggle Sprint|UTILITY||",
    "toggle_sneak|Toggle Sneak|UTILITY||", "guis|GUIS|UTILITY||", "chat_time|Chat Timestamps|UTILITY||",
    "no_bobbing|No View Bobbing|VISUAL||", "tab_badge|Quillmora Badge in TAB|VISUAL|on|",
    "modded_label|Quillmora Title Label|VISUAL|on|", "safe_fonts|Safe Fonts|UTILITY|on|",
    "better_packs|BetterPacks|UTILITY|on|", "low_memory|Low Memory Warning|UTILITY|on|",
    "mute_background|Mute in Background|UTILITY||", "no_narrator|Narrator Off|UTILITY||",
    "no_realms_notif|Realms Notifications Off|UTILITY||", "weather|Weather Changer|VISUAL||",
    "window_title|Window Title|VISUAL||", "better_crashes|BetterCrashes|UTILITY|on|",
    "auto_reconnect|Auto Reconnect|UTILITY||", "death_location|Death Location|UTILITY|on|",
    "unfocused_fps|Background FPS Limit|PERFORMANCE|on|", "fullbright|Fullbright|VISUAL||",
    "particles|Reduce Particles|PERFORMANCE||", "clouds|Clouds Off|PERFORMANCE||",
    "shadows|Entity Shadows Off|PERFORMANCE||", "low_render|Low Render Distance|PERFORMANCE||",
    "low_sim|Low Simulation Distance|PERFORMANCE||", "no_vsync|VSync Off|PERFORMANCE||",
    "no_blend|Biome Blend Off|PERFORMANCE||", "no_ao|Smooth Lighting Off|PERFORMANCE||",
    "no_menu_blur|Menu Blur Off|PERFORMANCE||", "no_screen_fx|Distortion Effects Off|VISUAL||",
    "no_dyn_fov|Dynamic FOV Off|VISUAL||", "no_hurt_tilt|No Damage Shake|VISUAL||",
    "no_lightning|No Lightning Flash|VISUAL||", "no_autojump|Auto Jump Off|UTILITY||",
    "crosshair|Custom Crosshair|VISUAL||", "time_changer|Time Changer|VISUAL||", "cosmetics|Cosmetics|VISUAL|on|",
    "hitboxes|Hitboxes|VISUAL||", "chunk_borders|Chunk Borders|VISUAL||", "minimap|Minimap|HUD||35",
    "low_health|Low Health Warning|VISUAL||", "armor_warning|Armor Warning|VISUAL||",
    "hy_game|Hypixel Game|HYPIXEL||36", "hy_bedwars|BedWars Info|HYPIXEL||37",
    "hy_skywars|SkyWars Info|HYPIXEL||38", "hy_autogg|Auto GG|HYPIXEL||", "hy_autogl|Auto GL|HYPIXEL||",
    "hy_lobby|Hide Lobby Spam|HYPIXEL||", "hy_mention|Mention Highlight|HYPIXEL||",
    "target|Target Info|HYPIXEL||39", "counters|Item Counters|HYPIXEL||40", "hit_sound|Hit Sound|HYPIXEL||",
    "chat_clean|Chat Cleaner|HYPIXEL||", "chat_alerts|Chat Alerts|HYPIXEL||",
    "quick_keys|Quick Commands|HYPIXEL||", "hy_skyblock|SkyBlock Stats|SKYBLOCK||41",
    "sb_bars|SkyBlock Bars|SKYBLOCK||42", "sb_time|SkyBlock Date & Time|SKYBLOCK||43",
    "sb_slayer|Slayer Tracker|SKYBLOCK||44", "sb_dungeon|Dungeon Info|SKYBLOCK||45",
    "sb_secrets|Dungeon Secrets|SKYBLOCK||46", "sb_mining|Mining Info|SKYBLOCK||47",
    "hy_gear|SkyBlock Gear Score|SKYBLOCK||", "sb_drops|Rare Drop Alert|SKYBLOCK||",
  };

  public static final List<String> FIRST_START = Arrays.asList("fps", "cps", "keystrokes", "coords", "armor", "potions");

  /** Preset name, its modules and the description shown. */
  public static final String[][] PRESETS = {
    {"PvP", "fps,cps,keystrokes,armor,potions,combo,reach,ping,toggle_sprint,zoom,freelook",
      "FPS, CPS, keystrokes, armor, potions, combo, reach, ping, toggle sprint, zoom, free look"},
    {"Survival", "coords,direction,biome,light,armor,clock,health,hunger,held,looking,zoom,waypoints,deaths,death_location,game_time,day_counter",
      "Coordinates, direction, biome, light, armor, health, hunger, waypoints, death counter, game time"},
    {"Explorer", "coords,direction,nether_coords,chunk,rotation,biome,light,waypoints,game_time,day_counter,death_location,zoom,freelook,clock",
      "Coordinates, nether coordinates, chunk, waypoints, biome, light, game time, zoom and free look"},
    {"Hypixel", "fps,cps,keystrokes,armor,potions,ping,target,counters,hit_sound,chat_clean,chat_alerts,hy_lobby,hy_mention,low_health,toggle_sprint,zoom",
      "Target info, counters, hit sound, chat cleaner and alerts - no scoreboard needed"},
    {"SkyBlock", "fps,ping,armor,potions,hy_skyblock,sb_bars,sb_time,sb_slayer,sb_dungeon,sb_secrets,sb_mining,hy_gear,sb_drops,hy_mention",
      "SkyBlock stats, bars, time, slayer, dungeon, mining and rare drop alerts"},
    {"Performance", "fps,memory,particles,clouds,shadows,no_bobbing,low_render,low_sim,no_vsync,no_ao,no_blend,no_menu_blur,unfocused_fps",
      "FPS, memory and every setting that makes the game run faster (render distance, VSync, lighting, background FPS)"},
    {"Minimal", "fps", "Just the FPS counter"},
  };

  public static final List<String> NEW_LIST = Arrays.asList(("guis,cosmetics,minimap,time_changer,hitboxes,chunk_borders,"
      + "safe_fonts,better_packs,low_memory,mute_background,no_narrator,no_realms_notif,window_title,weather,"
      + "day_counter,game_time,deaths,waypoints,vspeed,absorption,air,saturation,freelook,no_autojump,no_lightning,"
      + "no_hurt_tilt,no_dyn_fov,no_screen_fx,no_menu_blur,no_ao,no_blend,no_vsync,low_sim,low_render,date,"
      + "durability,nearby,nether_coords,xp_level,rotation,chunk,server_ip,unfocused_fps,death_location,"
      + "auto_reconnect,better_crashes").split(","));

  private final Config config;
  private final List<Module> list = new ArrayList<>();

  public Modules(Config config) {
    this.config = config;
  }

  /** Every module of the catalog in registration order, not yet bound to a config. */
  public static List<Module> catalog() {
    List<Module> out = new ArrayList<>();
    for (String row : TABLE) {
      String[] f = row.split("\\|", -1);
      Module m = new Module(f[0], f[1], Category.valueOf(f[2]), "on".equals(f[3]), f[4].isEmpty() ? -1 : Integer.parseInt(f[4]));
      for (String[] s : Texts.SETTINGS) {
        if (!s[0].equals(m.id)) continue;
        if ("S".equals(s[3])) m.settings.add(Module.Setting.toggle(s[1], s[2], "1".equals(s[4])));
        else m.settings.add(new Module.Setting(s[1], s[2], Double.parseDouble(s[3]), Double.parseDouble(s[4]),
            Double.parseDouble(s[5]), Double.parseDouble(s[6]), false));
      }
      out.add(m);
    }
    return out;
  }

  /** Creates the modules, their missing states, the player's order and the first start's choice. */
  public void register() {
    boolean first = config.modules().isEmpty();
    list.clear();
    for (Module m : catalog()) {
      m.config = config;
      m.onSave = config::save;
      if (config.state(m.id) == null) {
        Map<String, Object> s = new LinkedHashMap<>();
        s.put("enabled", m.defaultOn);
        config.modules().put(m.id, s);
      }
      list.add(m);
    }
    List<Object> order = config.list("order");
    if (!order.isEmpty()) {
      List<String> ids = new ArrayList<>();
      for (Object o : order) if (o instanceof String) ids.add((String) o);
      list.sort((a, b) -> Integer.compare(ids.indexOf(a.id), ids.indexOf(b.id)));
    }
    if (first) {
      for (String id : FIRST_START) config.state(id).put("enabled", true);
      config.save();
    }
  }

  public List<Module> list() {
    return list;
  }

  public Module get(String id) {
    for (Module m : list) if (m.id.equals(id)) return m;
    return null;
  }

  /** Switches on exactly the preset's modules and every other one off. */
  public void applyPreset(String name) {
    for (String[] p : PRESETS) {
      if (!p[0].equals(name)) continue;
      Set<String> on = new HashSet<>(Arrays.asList(p[1].split(",")));
      for (Module m : list) {
        boolean want = on.contains(m.id);
        if (m.enabled() != want) {
          m.state().put("enabled", want);
          m.onToggle(want);
        }
      }
      config.save();
      return;
    }
    throw new IllegalArgumentException("No such preset");
  }

  /** The "New" view: ids of the player's newOrder that are in the list first, then the rest. */
  public List<String> newView() {
    List<String> out = new ArrayList<>();
    for (Object o : config.list("newOrder")) {
      if (o instanceof String && NEW_LIST.contains(o) && !out.contains(o)) out.add((String) o);
    }
    for (String id : NEW_LIST) if (!out.contains(id)) out.add(id);
    return out;
  }

  /** Fills a profile's module map with the defaults of the modules it lacks. */
  public void fillDefaults(Map<String, Object> map) {
    for (Module m : list) {
      if (map.get(m.id) != null) continue;
      Map<String, Object> s = new LinkedHashMap<>();
      s.put("enabled", m.defaultOn);
      map.put(m.id, s);
    }
  }

  /** Switches profile, then lets every module react; a failing one is logged and skipped. */
  public void switchProfile(String name) {
    config.switchTo(name, this::fillDefaults);
    for (Module m : list) {
      try {
        m.refresh();
      } catch (RuntimeException e) {
        Log.warn("Module " + m.id + " could not refresh");
      }
    }
    config.save();
  }

  /** The catalog document in the current list order. */
  public String catalogText() {
    Map<String, Object> root = new LinkedHashMap<>();
    root.put("kind", "master");
    root.put("version", GAME_VERSION);
    List<Object> mods = new ArrayList<>();
    for (Module m : list) {
      Map<String, Object> o = new LinkedHashMap<>();
      o.put("id", m.id);
      o.put("name", m.name);
      o.put("desc", m.description);
      o.put("cat", m.category.label);
      o.put("hud", m.isHud());
      o.put("def", m.defaultOn);
      List<Object> st = new ArrayList<>();
      for (Module.Setting s : m.settings) {
        Map<String, Object> so = new LinkedHashMap<>();
        so.put("key", s.key);
        so.put("label", s.label);
        so.put("min", s.min);
        so.put("max", s.max);
        so.put("def", s.def);
        so.put("step", s.step);
        so.put("bool", s.bool);
        st.add(so);
      }
      o.put("settings", st);
      mods.add(o);
    }
    root.put("modules", mods);
    return Json.write(root);
  }

  /** Rewrites the catalog file beside it and renames it into place; a failure is logged and ignored. */
  public void writeCatalog(Path configDir) {
    try {
      SmallFile.replace(configDir.resolve(CATALOG_FILE), catalogText().getBytes(StandardCharsets.UTF_8));
    } catch (IOException | RuntimeException e) {
      Log.warn("Could not write the module catalog");
    }
  }
}
