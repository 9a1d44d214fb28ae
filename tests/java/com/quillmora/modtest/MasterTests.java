package com.quillmora.modtest;

import static com.quillmora.modtest.Runner.check;
import static com.quillmora.modtest.Runner.eq;

import com.quillmora.master.Category;
import com.quillmora.master.ChatTime;
import com.quillmora.master.Config;
import com.quillmora.master.Cosmetics;
import com.quillmora.master.CrashGuard;
import com.quillmora.master.ForcedOptions;
import com.quillmora.master.HudBox;
import com.quillmora.master.Json;
import com.quillmora.master.Log;
import com.quillmora.master.Module;
import com.quillmora.master.Modules;
import com.quillmora.master.QmNet;
import com.quillmora.master.Theme;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Clock;
import java.time.Instant;
import java.time.LocalDateTime;
import java.time.LocalTime;
import java.time.ZoneId;
import java.util.ArrayList;
import java.util.EnumMap;
import java.util.List;
import java.util.Map;
import java.util.UUID;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.Executor;

/** The master client's catalog, settings file, profiles, presets, theme, network, capes and crash guard. */
public final class MasterTests {
  private MasterTests() {}

  static List<String> warnings = new CopyOnWriteArrayList<>();

  static void captureLog() {
    warnings.clear();
    Log.setSink((level, text) -> {
      if ("WARN".equals(level)) warnings.add(text);
    });
  }

  /** The names in the folder, sorted. */
  static String keptNames(Path d) throws Exception {
    try (java.util.stream.Stream<Path> s = Files.list(d)) {
      return s.map(p -> p.getFileName().toString()).sorted().collect(java.util.stream.Collectors.toList()).toString();
    }
  }

  static Path dir() throws Exception {
    return Files.createTempDirectory("qm-master").resolve("config");
  }

  static Modules fresh(Path d) {
    Config c = new Config(d);
    c.load();
    Modules m = new Modules(c);
    m.register();
    return m;
  }

  public static void testCatalogCountsAndSettings() {
    List<Module> all = Modules.catalog();
    eq(107, all.size(), "modules");
    Map<Category, Integer> n = new EnumMap<>(Category.class);
    for (Module m : all) n.merge(m.category, 1, Integer::sum);
    eq(42, n.get(Category.HUD), "HUD");
    eq(16, n.get(Category.UTILITY), "Utility");
    eq(17, n.get(Category.VISUAL), "Visual");
    eq(10, n.get(Category.PERFORMANCE), "Performance");
    eq(13, n.get(Category.HYPIXEL), "Hypixel");
    eq(9, n.get(Category.SKYBLOCK), "SkyBlock");
    List<String> ids = new ArrayList<>();
    for (Module m : all) {
      check(!ids.contains(m.id), "unique id " + m.id);
      ids.add(m.id);
      check(!m.description.isEmpty(), "description of " + m.id);
    }
    Module zoom = all.get(ids.indexOf("zoom"));
    eq("Hold C to zoom in smoothly, release to zoom back out. Mouse wheel changes how close.", zoom.description, "zoom text");
    Module.Setting strength = zoom.setting("strength");
    eq(0.05, strength.min, "min");
    eq(0.8, strength.max, "max");
    eq(0.25, strength.def, "def");
    Module.Setting scroll = zoom.setting("scroll");
    check(scroll.bool && scroll.min == 0 && scroll.max == 1 && scroll.step == 1 && scroll.def == 1, "switch shape");
    Module guis = all.get(ids.indexOf("guis"));
    eq(11, guis.settings.size(), "guis settings");
    eq(0.0, guis.setting("doors").def, "doors off");
    eq(1.0, guis.setting("hoppers").def, "hoppers on");
    eq(12, all.get(ids.indexOf("combo")).slot, "combo slot");
    eq(-1, all.get(ids.indexOf("hy_autogg")).slot, "not on the HUD");
  }

  public static void testFirstStartConfigAndCatalogFiles() throws Exception {
    Path d = dir();
    Modules m = fresh(d);
    List<String> on = new ArrayList<>();
    for (Module x : m.list()) if (x.enabled()) on.add(x.id);
    List<String> want = new ArrayList<>(Modules.FIRST_START);
    for (Module x : Modules.catalog()) if (x.defaultOn) want.add(x.id);
    eq(want.size(), on.size(), "on after the first start: " + on);
    check(on.containsAll(want), "the six and the defaults");
    String text = Files.readString(d.resolve("quillmoramaster.json"));
    check(text.startsWith("{\n  \"modules\": {\n    \"fps\": {\n      \"enabled\": true"), "two-space layout: " + text.substring(0, 60));
    m.writeCatalog(d);
    Map<String, Object> cat = Json.obj(Json.parse(Files.readString(d.resolve("quillmoramaster-catalog.json"))));
    eq("master", cat.get("kind"), "kind");
    eq("26.3", cat.get("version"), "version");
    List<Object> mods = Json.arr(cat.get("modules"));
    eq(107, mods.size(), "catalog size");
    Map<String, Object> first = Json.obj(mods.get(0));
    eq("fps", first.get("id"), "first");
    eq("Frames per second.", first.get("desc"), "desc");
    eq("HUD", first.get("cat"), "cat label");
    eq(Boolean.TRUE, first.get("hud"), "hud");
    check(!Files.readString(d.resolve("quillmoramaster-catalog.json")).contains("\n"), "compact");
    // A second start keeps the player's states and is no first start.
    m.get("fps").setEnabled(false);
    Modules again = fresh(d);
    check(!again.get("fps").enabled(), "kept off");
  }

  public static void testOrderPresetsAndNewView() throws Exception {
    Path d = dir();
    Config c = new Config(d);
    c.load();
    c.list("order").add("sb_drops");
    c.list("order").add("zoom");
    c.list("newOrder").add("chunk");
    c.list("newOrder").add("fps");
    c.list("newOrder").add("guis");
    Modules m = new Modules(c);
    m.register();
    // Ids missing from `order` come first, in registration order; then the ordered ones.
    eq("fps", m.list().get(0).id, "unordered first");
    eq("sb_drops", m.list().get(105).id, "ordered");
    eq("zoom", m.list().get(106).id, "ordered last");
    m.applyPreset("Minimal");
    for (Module x : m.list()) eq(x.id.equals("fps"), x.enabled(), "Minimal: " + x.id);
    m.applyPreset("PvP");
    eq(11L, m.list().stream().filter(Module::enabled).count(), "PvP count");
    List<String> nv = m.newView();
    eq("chunk", nv.get(0), "newOrder first");
    eq("guis", nv.get(1), "then guis (fps is not in the list)");
    eq(Modules.NEW_LIST.size(), nv.size(), "same size");
    try {
      m.applyPreset("Nope");
      throw new AssertionError("unknown preset applied");
    } catch (IllegalArgumentException expected) {
      // Refused.
    }
  }

  public static void testProfiles() throws Exception {
    Path d = dir();
    Modules m = fresh(d);
    Config c = new Config(d);
    c.load();
    eq("Default", c.profile(), "default name");
    Modules mm = new Modules(c);
    mm.register();
    mm.get("fps").setEnabled(false);
    eq("Profile 2", c.newProfile(), "new name");
    check(!mm.get("fps").enabled(), "a copy of the active one");
    mm.get("fps").setEnabled(true);
    eq(List.of("Profile 2", "Default"), c.profileNames(), "names");
    mm.switchProfile("Default");
    check(!mm.get("fps").enabled(), "Default kept fps off");
    c.newProfile();
    c.newProfile();
    c.newProfile();
    eq(5, c.profileNames().size(), "five");
    try {
      c.newProfile();
      throw new AssertionError("sixth profile");
    } catch (IllegalStateException e) {
      eq("Up to 5 profiles", e.getMessage(), "text");
    }
    for (String bad : new String[] {"", "   ", "Default", "x".repeat(21)}) {
      try {
        c.renameProfile(bad);
        throw new AssertionError("renamed to " + bad);
      } catch (IllegalArgumentException e) {
        eq("Pick another name", e.getMessage(), "text");
      }
    }
    c.renameProfile("  PvP night  ");
    eq("PvP night", c.profile(), "trimmed");
    // Deleting the active one switches to the first other name first.
    String next = c.profileNames().get(1);
    c.deleteProfile("PvP night", mm::fillDefaults);
    eq(next, c.profile(), "switched");
    check(!c.profileNames().contains("PvP night"), "gone");
    while (c.profileNames().size() > 1) c.deleteProfile(c.profileNames().get(1), mm::fillDefaults);
    try {
      c.deleteProfile(c.profile(), mm::fillDefaults);
      throw new AssertionError("deleted the last");
    } catch (IllegalStateException e) {
      eq("Cannot delete the last profile", e.getMessage(), "text");
    }
    c.save();
    // A blank profile name reads as "Default".
    Map<String, Object> root = c.root();
    root.put("profile", "   ");
    Files.writeString(d.resolve("quillmoramaster.json"), Json.pretty(root, 2));
    Config again = new Config(d);
    again.load();
    eq("Default", again.profile(), "blank profile");
    check(m != null, "first config");
  }

  public static void testDamagedConfigFallsBackAndIsKept() throws Exception {
    captureLog();
    Path d = dir();
    Files.createDirectories(d);
    Files.writeString(d.resolve("quillmoramaster.json"), "{\"modules\": {\"fps\": {\"enabled\": tru");
    Config c = new Config(d);
    c.load();
    check(warnings.contains("Could not read config, using defaults"), "warned: " + warnings);
    check(c.modules().isEmpty(), "defaults");
    eq("{\"modules\": {\"fps\": {\"enabled\": tru", Files.readString(d.resolve("quillmoramaster.json.quillmora-old")),
        "damaged file kept aside");
    // Starts without a save meet the same damage again: it stays kept once. Another damage gets a
    // copy of its own, and so does the first one again once its copy is gone.
    for (int i = 0; i < 3; i++) new Config(d).load();
    eq("[quillmoramaster.json, quillmoramaster.json.quillmora-old]", keptNames(d), "one copy per damage");
    Files.writeString(d.resolve("quillmoramaster.json"), "[1,");
    new Config(d).load();
    new Config(d).load();
    eq("[quillmoramaster.json, quillmoramaster.json.quillmora-old, quillmoramaster.json.quillmora-old 2]", keptNames(d),
        "a second damage");
    eq("[1,", Files.readString(d.resolve("quillmoramaster.json.quillmora-old 2")), "the second damage kept");
    // A link under a kept name is never taken for the copy, nor read.
    Path outside = d.resolveSibling("outside.json");
    Files.writeString(outside, "[1,");
    Files.delete(d.resolve("quillmoramaster.json.quillmora-old 2"));
    Files.createSymbolicLink(d.resolve("quillmoramaster.json.quillmora-old 2"), outside);
    new Config(d).load();
    eq("[1,", Files.readString(d.resolve("quillmoramaster.json.quillmora-old 3")), "kept beside the link");
    Files.delete(d.resolve("quillmoramaster.json.quillmora-old 2"));
    Files.delete(d.resolve("quillmoramaster.json.quillmora-old 3"));
    Files.writeString(d.resolve("quillmoramaster.json"), "{\"modules\": {\"fps\": {\"enabled\": tru");
    c.save();
    check(Json.obj(Json.parse(Files.readString(d.resolve("quillmoramaster.json")))) != null, "rewritten");
    // Null values are left out when written.
    c.root().put("nothing", null);
    c.save();
    check(!Files.readString(d.resolve("quillmoramaster.json")).contains("nothing"), "null omitted");
  }

  /** A pipe, a file over the bound or a folder at the settings or theme path: read promptly as damaged. */
  public static void testUnfitSettingsAndThemeFiles() throws Exception {
    captureLog();
    UnfitFiles.run(new UnfitFiles.Client("quillmoramaster.json", Config.MAX_BYTES, "modules",
        "Could not read config, using defaults", Theme.MAX_BYTES, "Could not read the launcher theme, using the default look",
        d -> {
          Config c = new Config(d);
          c.load();
          return new UnfitFiles.Loaded(c.root(), c::save);
        },
        d -> {
          Theme t = new Theme();
          t.reload(d);
          return t.accent;
        },
        warnings, "quillmoramaster-catalog.json", d -> fresh(d).writeCatalog(d)));
  }

  public static void testTheme() throws Exception {
    captureLog();
    Path d = dir();
    Files.createDirectories(d);
    Theme t = new Theme();
    t.reload(d);
    eq(0xFF2D3D, t.accent, "default accent");
    String[][] cases = {
      {"{\"accent\":\" #12aB34 \",\"anim\":false,\"corners\":\"sharp\"}", "1223476", "false", "0.2"},
      {"{\"accent\":\"#12345\",\"corners\":\"soft\"}", "16723261", "true", "0.6"},
      {"{\"accent\":\"#1234567\",\"corners\":\"SHARP\"}", "16723261", "true", "1.0"},
      {"{\"corners\":\"round\",\"anim\":\"no\"}", "16723261", "true", "1.0"},
    };
    for (String[] k : cases) {
      Files.writeString(d.resolve("quillmoramaster-theme.json"), k[0]);
      t.reload(d);
      eq(Integer.parseInt(k[1]), t.accent, "accent of " + k[0]);
      eq(Boolean.parseBoolean(k[2]), t.anim, "anim of " + k[0]);
      eq(Double.parseDouble(k[3]), t.corners, "corners of " + k[0]);
    }
    Files.writeString(d.resolve("quillmoramaster-theme.json"), "{\"corners\":\"sharp\"}");
    t.reload(d);
    eq(2, t.radius(8), "round(8 x 0.2)");
    Files.writeString(d.resolve("quillmoramaster-theme.json"), "{broken");
    t.reload(d);
    eq(0xFF2D3D, t.accent, "broken: default");
    check(warnings.contains("Could not read the launcher theme, using the default look"), "warned");
  }

  static final class View implements QmNet.GameView {
    volatile boolean connected = true;
    volatile List<UUID> players = List.of();

    @Override
    public boolean connected() {
      return connected;
    }

    @Override
    public List<UUID> players() {
      return players;
    }
  }

  public static void testNetRoundsAndCapes() throws Exception {
    captureLog();
    UUID a = UUID.fromString("0000000a-0000-4000-8000-00000000000a");
    UUID b = UUID.fromString("0000000b-0000-4000-8000-00000000000b");
    String pa = a.toString().replace("-", "");
    String pb = b.toString().replace("-", "");
    Runner.setFake("{\"cosmetics\":[{\"id\":7,\"name\":\"Red\",\"type\":\"cape\",\"version\":3,\"files\":[\"cape.png\"]}],"
        + "\"users\":{\"" + pa + "\":{\"uuid\":\"" + pa + "\",\"name\":\"A\",\"rank\":{\"name\":\"VIP\",\"color\":\"#ff0000\"},\"cape\":7},"
        + "\"" + pb + "\":{\"uuid\":\"" + pb + "\",\"name\":\"B\"}}}");
    View v = new View();
    boolean[] badge = {false};
    boolean[] cos = {false};
    QmNet net = new QmNet(v, Runner.fakeUrl, () -> badge[0], () -> cos[0]);
    v.players = List.of(b, a);
    eq(QmNet.IDLE_MS, net.round(), "both off: idle");
    eq(0, Runner.seen("/api/lookup").size(), "no lookup while both are off");
    check(net.cache().isEmpty(), "empty");
    badge[0] = true;
    eq(QmNet.ROUND_MS, net.round(), "looked up");
    Map<String, Object> req = Runner.seen("/api/lookup").get(0);
    eq("?uuids=" + pb + "%2C" + pa, req.get("query"), "list order, not sorted");
    eq("QuillmoraMaster/2.1", req.get("agent"), "agent");
    QmNet.Rec ra = net.of(a);
    eq("VIP", ra.rank, "rank");
    eq(0xFF0000, ra.color, "colour");
    eq(7, ra.capeId, "cape");
    eq(3, ra.capeV, "cape version");
    eq(0xFF0000, net.decorate(a, true), "rank colour");
    eq(0xFFFFFF, net.decorate(a, false), "colors off");
    eq(0xFFFFFF, net.decorate(b, true), "no rank: white");
    net.badgeModLoaded = true;
    eq(null, net.decorate(a, true), "the badge mod draws the mark");
    net.badgeModLoaded = false;
    v.players = List.of();
    eq(QmNet.EMPTY_MS, net.round(), "nobody listed");
    v.players = List.of(a);
    Runner.setFake("{\"lookupFailure\":\"status\"}");
    eq(QmNet.FAILED_MS, net.round(), "failure waits a minute");
    Runner.setFake("{\"lookupFailure\":null}");
    v.connected = false;
    eq(QmNet.IDLE_MS, net.round(), "no server");
    check(net.cache().isEmpty(), "cleared");

    // Capes: fetched once in the background, registered on the game thread.
    v.connected = true;
    cos[0] = true;
    net.round();
    List<Runnable> gameQueue = new CopyOnWriteArrayList<>();
    List<String> registered = new CopyOnWriteArrayList<>();
    long[] now = {5_000_000};
    Executor background = r -> new Thread(r).start();
    Cosmetics c = new Cosmetics(net, background, gameQueue::add, (ns, path, png, desc) -> registered.add(ns + ":" + path + ":" + png.length + ":" + desc),
        () -> now[0]);
    eq(null, c.apply(a), "not ready yet");
    eq(null, c.apply(a), "no second download at once");
    check(Runner.waitFor(3000, () -> !gameQueue.isEmpty()), "fetched");
    check(registered.isEmpty(), "registered only on the game thread");
    gameQueue.forEach(Runnable::run);
    eq(1, registered.size(), "registered once");
    check(registered.get(0).startsWith("quillmoramaster:textures/cape/7_3.png:"), registered.get(0));
    check(registered.get(0).endsWith(":Quillmora cape"), "description");
    eq("quillmoramaster:textures/cape/7_3.png", c.apply(a), "ready");
    List<Map<String, Object>> files = Runner.seen("/api/cosmetic-file");
    eq(1, files.size(), "one download");
    eq("?id=7&name=cape.png&v=3", files.get(0).get("query"), "query");
    eq("QuillmoraMaster/2.1", files.get(0).get("agent"), "agent");
  }

  public static void testAFailingGameViewWaitsAndTriesAgain() throws Exception {
    UUID a = UUID.fromString("0000000d-0000-4000-8000-00000000000d");
    String pa = a.toString().replace("-", "");
    Runner.setFake("{\"users\":{\"" + pa + "\":{\"uuid\":\"" + pa + "\",\"name\":\"D\"}}}");
    // The game's list changes while it is read, then reads well again.
    int[] calls = {0};
    QmNet.GameView view = new QmNet.GameView() {
      @Override
      public boolean connected() {
        return true;
      }

      @Override
      public List<UUID> players() {
        if (calls[0]++ == 0) throw new java.util.ConcurrentModificationException();
        return calls[0] == 2 ? java.util.Arrays.asList(a, null) : List.of(a);
      }
    };
    QmNet net = new QmNet(view, Runner.fakeUrl, () -> true, () -> true);
    eq(QmNet.FAILED_MS, net.round(), "a game view failure waits as a failed lookup");
    eq(QmNet.FAILED_MS, net.round(), "a list with a hole too");
    eq(QmNet.ROUND_MS, net.round(), "the next round looks up");
    check(net.of(a) != null, "cached");
  }

  public static void testTinyCapeIsRetriedAfterAMinute() throws Exception {
    captureLog();
    UUID a = UUID.fromString("0000000c-0000-4000-8000-00000000000c");
    String pa = a.toString().replace("-", "");
    Runner.setFake("{\"cosmeticFailure\":\"tiny\",\"cosmetics\":[{\"id\":9,\"name\":\"Blue\",\"type\":\"cape\",\"files\":[\"cape.png\"]}],"
        + "\"users\":{\"" + pa + "\":{\"uuid\":\"" + pa + "\",\"name\":\"C\",\"cape\":9}}}");
    View v = new View();
    v.players = List.of(a);
    QmNet net = new QmNet(v, Runner.fakeUrl, () -> false, () -> true);
    net.round();
    eq(1, net.of(a).capeV, "version defaults to 1");
    long[] now = {0};
    List<String> registered = new CopyOnWriteArrayList<>();
    Cosmetics c = new Cosmetics(net, Runnable::run, Runnable::run, (ns, p, png, d) -> registered.add(p), () -> now[0]);
    eq(null, c.apply(a), "tried");
    check(warnings.contains("Could not load the cape 9:1"), "logged: " + warnings);
    check(registered.isEmpty(), "a 59-byte picture is not used");
    now[0] += 59_999;
    c.apply(a);
    eq(1, Runner.seen("/api/cosmetic-file").size(), "not again within a minute");
    now[0] += 1;
    c.apply(a);
    eq(2, Runner.seen("/api/cosmetic-file").size(), "again after a minute");
  }

  public static void testCrashGuard() throws Exception {
    captureLog();
    CrashGuard g = new CrashGuard();
    long t = 100_000;
    check(g.shouldCatch(t, true), "first");
    check(g.shouldCatch(t + 1000, true), "second");
    check(g.shouldCatch(t + 2000, true), "third");
    check(!g.shouldCatch(t + 3000, true), "a fourth within 15 s is not caught");
    check(g.shouldCatch(t + 15_000, true), "the first left the window");
    check(!g.shouldCatch(t + 15_001, false), "module off: thrown on");
    eq(4, g.caughtTotal(), "counted");
    eq(4L, warnings.stream().filter("BetterCrashes caught a crash and kept the game running"::equals).count(), "logged");
    g.requestTest();
    try {
      g.beforeTick();
      throw new AssertionError("no test crash");
    } catch (RuntimeException e) {
      eq(CrashGuard.TEST_TEXT, e.getMessage(), "test text");
    }
    g.beforeTick();
    LocalDateTime when = LocalDateTime.of(2026, 3, 4, 5, 6, 7);
    eq("crash-2026-03-04_05.06.07-recovered.txt", CrashGuard.reportName(when), "name");
    Path game = Files.createTempDirectory("qm-game");
    Path f = CrashGuard.save(game, "report", when);
    eq(game.resolve("crash-reports").resolve("crash-2026-03-04_05.06.07-recovered.txt"), f, "path");
    eq("report", Files.readString(f), "text");
    // Two more crashes in the same second keep their own reports; none replaces another, and a
    // link by the next name is neither followed nor replaced.
    Path outside = game.resolve("outside.txt");
    Files.writeString(outside, "not a report");
    Files.createSymbolicLink(game.resolve("crash-reports").resolve("crash-2026-03-04_05.06.07-recovered-2.txt"), outside);
    Path second = CrashGuard.save(game, "second", when);
    Path third = CrashGuard.save(game, "third", when);
    eq(game.resolve("crash-reports").resolve("crash-2026-03-04_05.06.07-recovered-3.txt"), second, "second name");
    eq(game.resolve("crash-reports").resolve("crash-2026-03-04_05.06.07-recovered-4.txt"), third, "third name");
    eq("report", Files.readString(f), "the first report stays");
    eq("second", Files.readString(second), "second text");
    eq("third", Files.readString(third), "third text");
    eq("not a report", Files.readString(outside), "the link's target is untouched");
    Files.writeString(game.resolve("blocked"), "file");
    eq(null, CrashGuard.save(game.resolve("blocked"), "x", when), "no report");
    check(warnings.contains("Could not save the crash report"), "logged");
  }

  /** A game option as the game keeps it, with a record of every value written. */
  static final class GameOption<T> {
    T value;
    final List<T> writes = new ArrayList<>();
    boolean failWrites;

    GameOption(T value) {
      this.value = value;
    }

    T read() {
      return value;
    }

    void write(T v) {
      if (failWrites) throw new IllegalStateException("the game refused");
      value = v;
      writes.add(v);
    }
  }

  public static void testForcedOptionsPutThePlayersValueBack() {
    captureLog();
    ForcedOptions all = new ForcedOptions();
    GameOption<Integer> render = new GameOption<>(16);
    ForcedOptions.Option<Integer> lowRender = all.add("low_render", render::read, render::write, 8);
    // Forced every tick while on: only the first forcing saves the player's value.
    lowRender.apply(true);
    lowRender.force();
    eq(8, render.value, "forced");
    lowRender.apply(false);
    eq(16, render.value, "the player's value back when switched off");
    lowRender.apply(false);
    eq(List.of(8, 8, 16), render.writes, "switching off twice writes once");
    // The player changed the option while the module was off: that value is the one saved next.
    render.value = 12;
    lowRender.apply(true);
    eq(8, render.value, "forced again");
    // The client stops with two modules on and one never switched on: each forced one gets its
    // player's value back, the other is left alone, and a failing one does not stop the rest.
    GameOption<Double> bright = new GameOption<>(0.5);
    ForcedOptions.Option<Double> fullbright = all.add("fullbright", bright::read, bright::write, 15.0);
    fullbright.apply(true);
    GameOption<Boolean> jump = new GameOption<>(true);
    all.add("no_autojump", jump::read, jump::write, false);
    render.failWrites = true;
    all.releaseAll();
    eq(0.5, bright.value, "brightness back at the stop");
    check(jump.writes.isEmpty(), "an option never forced is not written");
    check(warnings.contains("Could not put back the game option of low_render"), "logged: " + warnings);
    check(lowRender.holding(), "a failed write keeps the player's value for the next try");
    render.failWrites = false;
    all.releaseAll();
    eq(12, render.value, "put back on the next try");
    check(!lowRender.holding() && !fullbright.holding(), "nothing forced any more");
  }

  public static void testChatTimePrefixAndHudBackground() {
    eq("[09:05] ", ChatTime.prefix(LocalTime.of(9, 5, 59)), "hours and minutes");
    eq("[00:00] ", ChatTime.prefix(LocalTime.MIDNIGHT), "midnight");
    eq("[23:59] ", ChatTime.prefix(LocalTime.of(23, 59)), "24-hour clock");
    Clock berlin = Clock.fixed(Instant.parse("2026-07-01T10:30:00Z"), ZoneId.of("Europe/Berlin"));
    eq("[12:30] ", ChatTime.prefix(berlin), "the local time of the clock's zone");
    eq(0xAAAAAA, ChatTime.GREY, "grey");
    // bg percent -> alpha: min(255, bg x 255 / 100), none at 0 or below.
    double[][] alphas = {{0, 0}, {-5, 0}, {Double.NaN, 0}, {35, 89}, {20, 51}, {50, 127}, {100, 255}, {150, 255},
      {1e300, 255}, {Double.POSITIVE_INFINITY, 255}, {0.1, 0}, {37.5, 95}};
    for (double[] a : alphas) eq((int) a[1], HudBox.alpha(a[0]), "alpha of bg " + a[0]);
    eq(0, HudBox.background(0), "no background");
    eq(0x59000000, HudBox.background(35), "black at 35 %");
    eq(0xFF000000, HudBox.background(100), "opaque black");
    eq(0xFFFF5555, HudBox.text(0xFF5555), "opaque text");
    eq(0xFF123456, HudBox.text(0x7F123456), "the colour's own alpha is ignored");
    eq(3, HudBox.PAD, "3 pixels around");
  }

  public static void testJsonReaderRefusesHostileInput() {
    for (String bad : new String[] {"", "{", "{\"a\":1,}", "[1 2]", "\"\\x\"", "\"a\nb\"", "1 2", "[".repeat(5000)}) {
      try {
        Json.parse(bad);
        throw new AssertionError("parsed " + bad.substring(0, Math.min(20, bad.length())));
      } catch (IllegalArgumentException expected) {
        // Refused.
      }
    }
    eq("{\"a\":[1,2.5,\"x\\\"\\n\"],\"b\":null}", Json.write(Json.parse(" {\"a\" : [1, 2.5, \"x\\\"\\n\"], \"b\": null} ")), "round trip");
    eq("\u00e9\ue000", Json.parse("\"\\u00e9\\ue000\""), "escapes");
  }
}
