package com.quillmora.legacy;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** One switchable module of the 1.21 client; its state (`enabled`, `opts`) lives in the config. */
public class Mod {
  /** The real categories; Favorites and New are only views of the menu. */
  public enum Cat {
    HUD("HUD"), UTILITY("Utility"), VISUAL("Visual"), PERFORMANCE("Performance"), HYPIXEL("Hypixel"), SKYBLOCK("SkyBlock");

    public final String label;

    Cat(String label) {
      this.label = label;
    }
  }

  /** One setting: a slider with its numbers or a switch (0 to 1, step 1). */
  public static final class Setting {
    public final String key;
    public final String label;
    public final double min;
    public final double max;
    public final double def;
    public final double step;
    public final boolean bool;

    public Setting(String key, String label, double min, double max, double def, double step, boolean bool) {
      this.key = key;
      this.label = label;
      this.min = min;
      this.max = max;
      this.def = def;
      this.step = step;
      this.bool = bool;
    }
  }

  public final String id;
  public final String name;
  public final String description;
  public final Cat cat;
  public final boolean defaultOn;
  public final boolean hud;
  /** The position among the HUD modules in registration order, or -1. */
  public int slot = -1;
  public final List<Setting> settings = new ArrayList<>();
  Cfg cfg;
  Runnable onSave = () -> {};

  public Mod(String id, String name, Cat cat, boolean defaultOn, boolean hud) {
    this.id = id;
    this.name = name;
    this.description = Texts.description(id);
    this.cat = cat;
    this.defaultOn = defaultOn;
    this.hud = hud;
  }

  public void tick() {}

  public void frame() {}

  public void overlay() {}

  public void refresh() {
    onToggle(enabled());
  }

  public void onToggle(boolean on) {}

  Map<String, Object> state() {
    Map<String, Object> s = cfg.state(id);
    if (s == null) {
      s = new LinkedHashMap<>();
      s.put("enabled", defaultOn);
      cfg.modules().put(id, s);
    }
    return s;
  }

  public boolean enabled() {
    Map<String, Object> s = cfg.state(id);
    return s != null && Json.bool(s.get("enabled"), false);
  }

  public void setEnabled(boolean on) {
    state().put("enabled", on);
    onToggle(on);
    onSave.run();
  }

  public Setting setting(String key) {
    for (Setting s : settings) if (s.key.equals(key)) return s;
    return null;
  }

  private Map<String, Object> opts() {
    Map<String, Object> s = cfg.state(id);
    return s == null ? null : Json.obj(s.get("opts"));
  }

  /** The stored value, else the setting's default, else 0. */
  public double opt(String key) {
    Map<String, Object> o = opts();
    if (o != null && o.get(key) instanceof Number) return ((Number) o.get(key)).doubleValue();
    Setting st = setting(key);
    return st == null ? 0 : st.def;
  }

  public boolean flag(String key) {
    return opt(key) >= 0.5;
  }

  public void setOpt(String key, double value) {
    Map<String, Object> s = state();
    Map<String, Object> o = Json.obj(s.get("opts"));
    if (o == null) {
      o = new LinkedHashMap<>();
      s.put("opts", o);
    }
    o.put(key, value);
    onSave.run();
  }

  /** The place of a HUD module: "px" and "py" of its options, else (7, 7 + 16 x slot). */
  public int[] place() {
    Map<String, Object> o = opts();
    if (o != null && o.get("px") instanceof Number && o.get("py") instanceof Number) {
      return new int[] {((Number) o.get("px")).intValue(), ((Number) o.get("py")).intValue()};
    }
    return new int[] {7, 7 + 16 * Math.max(0, slot)};
  }

  public double size() {
    return opt("size");
  }

  public int bg() {
    return (int) opt("bg");
  }

  public int color() {
    Map<String, Object> o = opts();
    return o != null && o.get("color") instanceof Number ? ((Number) o.get("color")).intValue() : 0xFFFFFF;
  }
}
