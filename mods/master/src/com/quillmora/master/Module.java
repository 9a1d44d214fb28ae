package com.quillmora.master;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** One switchable module; its state lives in the config's module map. */
public class Module {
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

    public static Setting toggle(String key, String label, boolean on) {
      return new Setting(key, label, 0, 1, on ? 1 : 0, 1, true);
    }
  }

  public final String id;
  public final String name;
  public final String description;
  public final Category category;
  public final boolean defaultOn;
  public final List<Setting> settings = new ArrayList<>();
  /** The HUD slot, or -1 for a module that does not draw on the HUD. */
  public final int slot;
  Config config;
  Runnable onSave = () -> {};

  public Module(String id, String name, Category category, boolean defaultOn, int slot) {
    this.id = id;
    this.name = name;
    this.description = Texts.description(id);
    this.category = category;
    this.defaultOn = defaultOn;
    this.slot = slot;
  }

  public boolean isHud() {
    return slot >= 0;
  }

  public void tick() {}

  public void frame() {}

  public void overlay() {}

  public void refresh() {
    onToggle(enabled());
  }

  public void onToggle(boolean on) {}

  Map<String, Object> state() {
    Map<String, Object> s = config.state(id);
    if (s == null) {
      s = new LinkedHashMap<>();
      s.put("enabled", defaultOn);
      config.modules().put(id, s);
    }
    return s;
  }

  public boolean enabled() {
    Map<String, Object> s = config.state(id);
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

  /** The stored value, else the setting's default, else 0. */
  public double opt(String key) {
    Map<String, Object> s = config.state(id);
    Map<String, Object> opts = s == null ? null : Json.obj(s.get("opts"));
    if (opts != null && opts.get(key) instanceof Number) return ((Number) opts.get(key)).doubleValue();
    Setting st = setting(key);
    return st == null ? 0 : st.def;
  }

  public boolean flag(String key) {
    return opt(key) >= 0.5;
  }

  public void setOpt(String key, double value) {
    Map<String, Object> s = state();
    Map<String, Object> opts = Json.obj(s.get("opts"));
    if (opts == null) {
      opts = new LinkedHashMap<>();
      s.put("opts", opts);
    }
    opts.put(key, value);
    onSave.run();
  }

  /** The default place of a HUD module. */
  public int[] defaultPlace() {
    return new int[] {4, 4 + 16 * Math.max(0, slot)};
  }

  /** The place of a HUD module: its stored x and y, else the default place. */
  public int[] place() {
    Map<String, Object> s = config.state(id);
    int[] d = defaultPlace();
    if (s != null && s.get("x") instanceof Number && s.get("y") instanceof Number) {
      return new int[] {((Number) s.get("x")).intValue(), ((Number) s.get("y")).intValue()};
    }
    return d;
  }

  public double scale() {
    Map<String, Object> s = config.state(id);
    return s == null ? 1.0 : Json.num(s.get("scale"), 1.0);
  }

  public int bg() {
    Map<String, Object> s = config.state(id);
    return s == null ? 35 : (int) Json.num(s.get("bg"), 35);
  }

  public int color() {
    Map<String, Object> s = config.state(id);
    return s == null ? 0xFFFFFF : (int) Json.num(s.get("color"), 0xFFFFFF);
  }
}
