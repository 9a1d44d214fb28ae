package com.quillmora.legacy;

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

/** The 1.21 client's module list: registration, order, presets, the "New" view and the catalog. */
public final class Mods {
  public static final String CATALOG_FILE = "quillmoramaster-legacy-catalog.json";

  /** id, name, category, "on" when on by default, "hud" for modules outside HUD that draw on it. */
  static final String[] TABLE = {
    "fps|FPS|HUD", "cps|CPS|HUD", "keystrokes|Keystrokes|HUD", "coords|Coordinates|HUD", "direction|Direction|HUD",
    "nether_coords|Nether Coordinates|HUD", "chunk|Chunk|HUD", "rotation|Yaw / Pitch|HUD", "light|Light Level|HUD",
    "looking|Looking At|HUD", "ping|Ping|HUD", "server|Server Address|HUD", "players|Players Online|HUD",
    "nearby|Nearby Players|HUD", "speed|Speed|HUD", "vspeed|Vertical Speed|HUD", "distance|Distance Traveled|HUD",
    "game_time|Game Time|HUD", "day_counter|Day Counter|HUD", "waypoints|Waypoints|HUD", "deaths|Death Counter|HUD",
    "sprint_state|Movement State|HUD", "armor|Armor Status|HUD", "potions|Potion Effects|HUD", "health|Health|HUD",
    "hunger|Hunger|HUD", "xp_level|XP Level|HUD", "air|Air Supply|HUD", "held|Held Item|HUD",
    "item_count|Item Counter|HUD", "clock|Clock|HUD", "date|Date|HUD", "session|Session Timer|HUD",
    "memory|Memory|HUD", "zoom|Zoom|UTILITY|on", "freelook|Free Look|UTILITY|on",
    "toggle_sprint|Toggle Sprint|UTILITY", "better_crashes|BetterCrashes|UTILITY|on",
    "death_location|Death Location|UTILITY|on", "no_autojump|Auto Jump Off|UTILITY", "fullbright|Fullbright|VISUAL",
    "no_bobbing|No View Bobbing|VISUAL", "no_dyn_fov|Dynamic FOV Off|VISUAL", "no_hurt_tilt|No Damage Shake|VISUAL",
    "no_screen_fx|Distortion Effects Off|VISUAL", "no_lightning|No Lightning Flash|VISUAL",
    "low_health|Low Health Warning|VISUAL", "armor_warning|Armor Warning|VISUAL",
    "unfocused_fps|Background FPS Limit|PERFORMANCE|on", "safe_fonts|Safe Fonts|UTILITY|on",
    "better_packs|BetterPacks|UTILITY|on", "low_memory|Low Memory Warning|UTILITY|on",
    "mute_background|Mute in Background|UTILITY", "no_narrator|Narrator Off|UTILITY",
    "no_realms_notif|Realms Notifications Off|UTILITY", "weather|Weather Changer|VISUAL",
    "window_title|Window Title|VISUAL", "low_render|Low Render Distance|PERFORMANCE",
    "low_sim|Low Simulation Distance|PERFORMANCE", "no_vsync|VSync Off|PERFORMANCE",
    "no_ao|Smooth Lighting Off|PERFORMANCE", "no_blend|Biome Blend Off|PERFORMANCE",
    "no_menu_blur|Menu Blur Off|PERFORMANCE", "shadows|Entity Shadows Off|PERFORMANCE", "combo|Combo Counter|HUD",
    "reach|Reach Display|HUD", "server_ip|Server Address|HUD", "biome|Biome|HUD", "durability|Held Durability|HUD",
    "saturation|Saturation|HUD", "absorption|Absorption|HUD", "toggle_sneak|Toggle Sneak|UTILITY",
    "chat_time|Chat Timestamps|UTILITY", "auto_reconnect|Auto Reconnect|UTILITY",
    "crosshair|Custom Crosshair|VISUAL", "hy_game|Hypixel Game|HYPIXEL||hud", "hy_bedwars|BedWars Info|HYPIXEL||hud",
    "hy_skywars|SkyWars Info|HYPIXEL||hud", "hy_autogg|Auto GG|HYPIXEL", "hy_autogl|Auto GL|HYPIXEL",
    "hy_lobby|Hide Lobby Spam|HYPIXEL", "hy_mention|Mention Highlight|HYPIXEL", "target|Target Info|HYPIXEL||hud",
    "counters|Item Counters|HYPIXEL||hud", "hit_sound|Hit Sound|HYPIXEL", "chat_clean|Chat Cleaner|HYPIXEL",
    "chat_alerts|Chat Alerts|HYPIXEL", "quick_keys|Quick Commands|HYPIXEL",
    "hy_skyblock|SkyBlock Stats|SKYBLOCK||hud", "sb_bars|SkyBlock Bars|SKYBLOCK||hud",
    "sb_time|SkyBlock Date & Time|SKYBLOCK||hud", "sb_slayer|Slayer Tracker|SKYBLOCK||hud",
    "sb_dungeon|Dungeon Info|SKYBLOCK||hud", "sb_secrets|Dungeon Secrets|SKYBLOCK||hud",
    "sb_mining|Mining Info|SKYBLOCK||hud", "hy_gear|SkyBlock Gear Score|SKYBLOCK", "sb_drops|Rare Drop Alert|SKYBLOCK",
    "guis|GUIS|UTILITY", "cosmetics|Cosmetics|VISUAL|on", "tab_badge|Quillmora Badge in TAB|VISUAL|on",
    "modded_label|Quillmora Title Label|VISUAL|on", "minimap|Minimap|HUD", "time_changer|Time Changer|VISUAL",
    "hitboxes|Hitboxes|VISUAL", "chunk_borders|Chunk Borders|VISUAL",
  };

  public static final List<String> FIRST_START = Arrays.asList("fps", "cps", "keystrokes", "coords");

  public static final String[][] PRESETS = {
    {"PvP", "fps,cps,keystrokes,armor,potions,combo,reach,ping,toggle_sprint,zoom,freelook",
      "FPS, CPS, keystrokes, armor, potions, combo, reach, ping, toggle sprint, zoom and free look"},
    {"Survival", "coords,direction,biome,light,armor,clock,health,hunger,held,looking,zoom,waypoints,deaths,death_location,game_time,day_counter",
      "Coordinates, direction, biome, light, armor, health, hunger, waypoints, death counter and game time"},
    {"Explorer", "coords,direction,nether_coords,chunk,rotation,biome,light,waypoints,game_time,day_counter,death_location,zoom,freelook,clock",
      "Coordinates, nether coordinates, chunk, waypoints, biome, light, game time, zoom and free look"},
    {"Hypixel", "fps,cps,keystrokes,armor,potions,ping,target,counters,hit_sound,chat_clean,chat_alerts,hy_lobby,hy_mention,low_health,toggle_sprint,zoom",
      "Target info, item counters, hit sound, chat cleaner and alerts, mention highlight, low health warning"},
    {"SkyBlock", "fps,ping,armor,potions,hy_skyblock,sb_bars,sb_time,sb_slayer,sb_dungeon,sb_secrets,sb_mining,hy_gear,sb_drops,hy_mention",
      "SkyBlock stats, bars, date, slayer, dungeon, secrets, mining, gear score and rare drop alerts"},
    {"Performance", "fps,memory,low_render,low_sim,no_vsync,no_bobbing,no_ao,no_blend,no_menu_blur,unfocused_fps,shadows",
      "FPS, memory and every setting that makes the game run faster"},
    {"Minimal", "fps", "Just the FPS counter"},
  };

  public static final List<String> NEW_LIST = Arrays.asList(("guis,cosmetics,minimap,time_changer,hitboxes,chunk_borders,"
      + "safe_fonts,better_packs,low_memory,mute_background,no_narrator,no_realms_notif,window_title,weather,"
      + "day_counter,game_time,deaths,waypoints,no_autojump,no_lightning,no_hurt_tilt,no_dyn_fov,no_screen_fx,"
      + "no_menu_blur,no_ao,no_blend,no_vsync,low_sim,low_render,vspeed,air,xp_level,nether_coords,nearby,date,"
      + "rotation,chunk,server,freelook,unfocused_fps,death_location,better_crashes").split(","));

  private final Cfg cfg;
  private final List<Mod> list = new ArrayList<>();

  public Mods(Cfg cfg) {
    this.cfg = cfg;
  }

  private static String label(String id, String key, String label) {
    if (id.equals("armor") && key.equals("percent")) return "Show percent";
    if (id.equals("zoom") && key.equals("scroll")) return "Mouse wheel changes the zoom";
    return label;
  }

  /** Every module in registration order, not yet bound to a config. */
  public static List<Mod> catalog() {
    List<Mod> out = new ArrayList<>();
    int slot = 0;
    for (String row : TABLE) {
      String[] f = (row + "||").split("\\|", -1);
      Mod.Cat cat = Mod.Cat.valueOf(f[2]);
      Mod m = new Mod(f[0], f[1], cat, "on".equals(f[3]), cat == Mod.Cat.HUD || "hud".equals(f[4]));
      for (String[] s : Texts.SETTINGS) {
        if (!s[0].equals(m.id)) continue;
        if (s[1].equals("sound") && (m.id.equals("low_health") || m.id.equals("armor_warning"))) continue;
        String lab = label(m.id, s[1], s[2]);
        if ("S".equals(s[3])) m.settings.add(new Mod.Setting(s[1], lab, 0, 1, "1".equals(s[4]) ? 1 : 0, 1, true));
        else m.settings.add(new Mod.Setting(s[1], lab, Double.parseDouble(s[3]), Double.parseDouble(s[4]),
            Double.parseDouble(s[5]), Double.parseDouble(s[6]), false));
      }
      if (m.hud) {
        m.slot = slot++;
        m.settings.add(new Mod.Setting("size", "Size", 0.5, 3, 1, 0.1, false));
        m.settings.add(new Mod.Setting("bg", "Background", 0, 100, 35, 5, false));
      }
      out.add(m);
    }
    return out;
  }

  public void register() {
    boolean first = cfg.modules().isEmpty();
    list.clear();
    for (Mod m : catalog()) {
      m.cfg = cfg;
      m.onSave = cfg::save;
      if (cfg.state(m.id) == null) {
        Map<String, Object> s = new LinkedHashMap<>();
        s.put("enabled", m.defaultOn);
        cfg.modules().put(m.id, s);
      }
      list.add(m);
    }
    List<Object> order = cfg.list("order");
    if (!order.isEmpty()) {
      List<String> ids = new ArrayList<>();
      for (Object o : order) if (o instanceof String) ids.add((String) o);
      list.sort((a, b) -> Integer.compare(ids.indexOf(a.id), ids.indexOf(b.id)));
    }
    if (first) {
      for (String id : FIRST_START) cfg.state(id).put("enabled", true);
      cfg.save();
    }
  }

  public List<Mod> list() {
    return list;
  }

  public Mod get(String id) {
    for (Mod m : list) if (m.id.equals(id)) return m;
    return null;
  }

  public void applyPreset(String name) {
    for (String[] p : PRESETS) {
      if (!p[0].equals(name)) continue;
      Set<String> on = new HashSet<>(Arrays.asList(p[1].split(",")));
      for (Mod m : list) {
        boolean want = on.contains(m.id);
        if (m.enabled() != want) {
          m.state().put("enabled", want);
          m.onToggle(want);
        }
      }
      cfg.save();
      return;
    }
    throw new IllegalArgumentException("No such preset");
  }

  public List<String> newView() {
    List<String> out = new ArrayList<>();
    for (Object o : cfg.list("newOrder")) {
      if (o instanceof String && NEW_LIST.contains(o) && !out.contains(o)) out.add((String) o);
    }
    for (String id : NEW_LIST) if (!out.contains(id)) out.add(id);
    return out;
  }

  /** A profile's missing modules: their default when they do not draw on the HUD, off when they do. */
  public void fillDefaults(Map<String, Object> map) {
    for (Mod m : list) {
      if (map.get(m.id) != null) continue;
      Map<String, Object> s = new LinkedHashMap<>();
      s.put("enabled", !m.hud && m.defaultOn);
      map.put(m.id, s);
    }
  }

  public void switchProfile(String name) {
    cfg.switchTo(name, this::fillDefaults);
    for (Mod m : list) {
      try {
        m.refresh();
      } catch (RuntimeException e) {
        Log.warn("Module " + m.id + " could not refresh");
      }
    }
    cfg.save();
  }

  public String catalogText() {
    Map<String, Object> root = new LinkedHashMap<>();
    root.put("kind", "legacy");
    List<Object> mods = new ArrayList<>();
    for (Mod m : list) {
      Map<String, Object> o = new LinkedHashMap<>();
      o.put("id", m.id);
      o.put("name", m.name);
      o.put("desc", m.description);
      o.put("cat", m.cat.label);
      o.put("hud", m.hud);
      o.put("def", m.defaultOn);
      List<Object> st = new ArrayList<>();
      for (Mod.Setting s : m.settings) {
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

  public void writeCatalog(Path configDir) {
    try {
      SmallFile.replace(configDir.resolve(CATALOG_FILE), catalogText().getBytes(StandardCharsets.UTF_8));
    } catch (IOException | RuntimeException e) {
      Log.warn("Could not write the module catalog");
    }
  }
}
