package com.quillmora.legacy;

import java.util.LinkedHashMap;
import java.util.Map;

/** Keys polled each tick by their GLFW codes; the player's codes are kept in the config's `keys`. */
public final class Keys {
  private Keys() {}

  public static final Map<String, Integer> DEFAULTS = new LinkedHashMap<>();
  public static final String[][] LABELS = {
    {"menu", "Open this menu (Quillmora)"}, {"zoom", "Zoom, hold (Quillmora)"}, {"freelook", "Free Look, hold (Quillmora)"},
  };
  public static final int F6 = 295;
  public static final int F7 = 296;
  public static final int F8 = 297;

  static {
    DEFAULTS.put("menu", 344);
    DEFAULTS.put("zoom", 67);
    DEFAULTS.put("freelook", 342);
  }

  /** The code of a key: the config's `keys` entry, else its default. */
  public static int code(Cfg cfg, String name) {
    Map<String, Object> keys = Json.obj(cfg.root().get("keys"));
    if (keys != null && keys.get(name) instanceof Number) return ((Number) keys.get(name)).intValue();
    Integer d = DEFAULTS.get(name);
    return d == null ? -1 : d;
  }

  public static void set(Cfg cfg, String name, int code) {
    Map<String, Object> keys = Json.obj(cfg.root().get("keys"));
    if (keys == null) {
      keys = new LinkedHashMap<>();
      cfg.root().put("keys", keys);
    }
    keys.put(name, code);
    cfg.save();
  }

  /** The command a quick key sends, or null. */
  public static String quickCommand(int code) {
    return code == F6 ? "lobby" : code == F7 ? "chat party" : code == F8 ? "chat all" : null;
  }
}
