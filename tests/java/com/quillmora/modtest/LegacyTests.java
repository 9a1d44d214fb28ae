package com.quillmora.modtest;

import static com.quillmora.modtest.Runner.check;
import static com.quillmora.modtest.Runner.eq;

import com.quillmora.legacy.Cfg;
import com.quillmora.legacy.CrashGuard;
import com.quillmora.legacy.Json;
import com.quillmora.legacy.Keys;
import com.quillmora.legacy.Log;
import com.quillmora.legacy.Mod;
import com.quillmora.legacy.Mods;
import com.quillmora.legacy.Theme;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDateTime;
import java.util.ArrayList;
import java.util.EnumMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CopyOnWriteArrayList;

/** The 1.21 client's catalog, settings file, profiles, keys, theme and crash report. */
public final class LegacyTests {
  private LegacyTests() {}

  static Path dir() throws Exception {
    return Files.createTempDirectory("qm-legacy").resolve("config");
  }

  public static void testCatalogAndHudSettings() throws Exception {
    List<Mod> all = Mods.catalog();
    eq(105, all.size(), "modules");
    Map<Mod.Cat, Integer> n = new EnumMap<>(Mod.Cat.class);
    for (Mod m : all) n.merge(m.cat, 1, Integer::sum);
    eq(42, n.get(Mod.Cat.HUD), "HUD");
    eq(16, n.get(Mod.Cat.UTILITY), "Utility");
    eq(17, n.get(Mod.Cat.VISUAL), "Visual");
    eq(8, n.get(Mod.Cat.PERFORMANCE), "Performance");
    eq(13, n.get(Mod.Cat.HYPIXEL), "Hypixel");
    eq(9, n.get(Mod.Cat.SKYBLOCK), "SkyBlock");
    List<String> ids = new ArrayList<>();
    for (Mod m : all) ids.add(m.id);
    check(!ids.contains("particles") && !ids.contains("clouds"), "no particles or clouds");
    Mod target = all.get(ids.indexOf("target"));
    check(target.hud, "target draws on the HUD");
    eq(1.0, target.setting("size").def, "size default");
    eq(0.5, target.setting("size").min, "size min");
    eq(35.0, target.setting("bg").def, "bg default");
    eq("Show percent", all.get(ids.indexOf("armor")).setting("percent").label, "armor label");
    eq("Mouse wheel changes the zoom", all.get(ids.indexOf("zoom")).setting("scroll").label, "zoom label");
    eq(null, all.get(ids.indexOf("low_health")).setting("sound"), "no sound switch");
    eq(null, all.get(ids.indexOf("armor_warning")).setting("sound"), "no sound switch");
    eq(0, all.get(ids.indexOf("fps")).slot, "fps slot");
    eq(5, all.get(ids.indexOf("nether_coords")).slot, "slot by position among HUD modules");
    int hud = 0;
    for (Mod m : all) if (m.hud) hud++;
    eq(hud - 1, all.get(ids.indexOf("minimap")).slot, "the last HUD module");
  }

  public static void testFirstStartPlacesProfilesAndCatalog() throws Exception {
    Path d = dir();
    Cfg c = new Cfg(d);
    c.load();
    Mods m = new Mods(c);
    m.register();
    for (String id : new String[] {"fps", "cps", "keystrokes", "coords"}) check(m.get(id).enabled(), id + " on");
    check(!m.get("armor").enabled() && !m.get("potions").enabled(), "not armor and potions");
    check(m.get("zoom").enabled(), "defaults on");
    Map<String, Object> saved = Json.obj(Json.parse(Files.readString(d.resolve("quillmoramaster-legacy.json"))));
    check(Json.obj(saved.get("mods")) != null && saved.get("modules") == null, "the key is mods");
    Mod coords = m.get("coords");
    eq(7, coords.place()[0], "default x");
    eq(7 + 16 * coords.slot, coords.place()[1], "default y");
    coords.setOpt("px", 40);
    coords.setOpt("py", 50);
    eq(40, coords.place()[0], "moved x");
    eq(50, coords.place()[1], "moved y");
    eq(0xFFFFFF, coords.color(), "white");

    // A profile switch fills missing modules: HUD ones off, others their default.
    c.newProfile();
    c.profiles().put("Empty", new java.util.LinkedHashMap<String, Object>());
    m.switchProfile("Empty");
    check(!m.get("fps").enabled(), "HUD starts off");
    check(m.get("zoom").enabled(), "non-HUD default on");
    check(!m.get("target").enabled(), "HUD-drawing Hypixel module starts off");

    m.writeCatalog(d);
    Map<String, Object> cat = Json.obj(Json.parse(Files.readString(d.resolve("quillmoramaster-legacy-catalog.json"))));
    eq("legacy", cat.get("kind"), "kind");
    check(!cat.containsKey("version"), "no version");
    eq(105, Json.arr(cat.get("modules")).size(), "size");
  }

  public static void testPresetsKeysAndTheme() throws Exception {
    Path d = dir();
    Cfg c = new Cfg(d);
    c.load();
    Mods m = new Mods(c);
    m.register();
    m.applyPreset("Performance");
    List<String> on = new ArrayList<>();
    for (Mod x : m.list()) if (x.enabled()) on.add(x.id);
    eq(List.of("fps", "memory", "unfocused_fps", "low_render", "low_sim", "no_vsync", "no_ao", "no_blend", "no_menu_blur",
        "shadows", "no_bobbing").size(), on.size(), "Performance: " + on);
    check(!on.contains("particles"), "no particles here");
    eq(344, Keys.code(c, "menu"), "menu key");
    eq(67, Keys.code(c, "zoom"), "zoom key");
    eq(342, Keys.code(c, "freelook"), "free look key");
    Keys.set(c, "menu", 345);
    Cfg again = new Cfg(d);
    again.load();
    eq(345, Keys.code(again, "menu"), "rebound after a restart");
    eq("lobby", Keys.quickCommand(295), "F6");
    eq("chat party", Keys.quickCommand(296), "F7");
    eq("chat all", Keys.quickCommand(297), "F8");

    List<String> warnings = new CopyOnWriteArrayList<>();
    Log.setSink((level, text) -> warnings.add(text));
    Files.writeString(d.resolve("quillmoramaster-theme.json"), "nope");
    Theme t = new Theme();
    t.reload(d);
    check(warnings.contains("Could not read the launcher theme"), "legacy theme warning: " + warnings);
    Files.writeString(d.resolve("quillmoramaster-legacy.json"), "{oops");
    Cfg broken = new Cfg(d);
    broken.load();
    check(warnings.contains("Could not read the config, using defaults"), "legacy config warning");
    eq("{oops", Files.readString(d.resolve("quillmoramaster-legacy.json.quillmora-old")), "kept aside");
    new Cfg(d).load();
    check(!Files.exists(d.resolve("quillmoramaster-legacy.json.quillmora-old 2")), "the same damage is kept once");
  }

  /** A pipe, a file over the bound or a folder at the settings or theme path: read promptly as damaged. */
  public static void testUnfitSettingsAndThemeFiles() throws Exception {
    List<String> warnings = new CopyOnWriteArrayList<>();
    Log.setSink((level, text) -> {
      if ("WARN".equals(level)) warnings.add(text);
    });
    UnfitFiles.run(new UnfitFiles.Client("quillmoramaster-legacy.json", Cfg.MAX_BYTES, "mods",
        "Could not read the config, using defaults", Theme.MAX_BYTES, "Could not read the launcher theme",
        d -> {
          Cfg c = new Cfg(d);
          c.load();
          return new UnfitFiles.Loaded(c.root(), c::save);
        },
        d -> {
          Theme t = new Theme();
          t.reload(d);
          return t.accent;
        },
        warnings, "quillmoramaster-legacy-catalog.json", d -> {
          Cfg c = new Cfg(d);
          c.load();
          Mods m = new Mods(c);
          m.register();
          m.writeCatalog(d);
        }));
  }

  public static void testForcedOptionsChatTimeAndHudBackground() {
    // The 1.21 client carries the same classes under its own package.
    com.quillmora.legacy.ForcedOptions all = new com.quillmora.legacy.ForcedOptions();
    int[] vsync = {1};
    com.quillmora.legacy.ForcedOptions.Option<Integer> o = all.add("no_vsync", () -> vsync[0], v -> vsync[0] = v, 0);
    o.apply(true);
    eq(0, vsync[0], "forced");
    all.releaseAll();
    eq(1, vsync[0], "back at the stop");
    eq("[18:07] ", com.quillmora.legacy.ChatTime.prefix(java.time.LocalTime.of(18, 7)), "chat time");
    eq(89, com.quillmora.legacy.HudBox.alpha(35), "bg 35");
  }

  public static void testRecoveredReport() {
    LocalDateTime when = LocalDateTime.of(2026, 1, 2, 3, 4, 5);
    String text = CrashGuard.reportText(new IllegalStateException("boom"), when);
    String[] lines = text.split("\n");
    eq("---- Minecraft crash, recovered by Quillmora BetterCrashes ----", lines[0], "header");
    eq("Time: " + when, lines[1], "time");
    check(lines[2].startsWith("Java: ") && lines[3].startsWith("OS: "), "java and os");
    check(lines[4].contains("IllegalStateException: boom"), "stack trace");
  }
}
