package com.quillmora.modtest;

import static com.quillmora.modtest.Runner.check;
import static com.quillmora.modtest.Runner.eq;

import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import java.util.function.Function;
import java.util.function.ToIntFunction;

/**
 * One table for both clients: a pipe, a file over the bound, a folder, a file at the bound and a
 * valid one at the path of the settings file and of the theme file. Nothing may block: each load runs
 * under a watchdog that fails the case rather than hanging the run.
 */
final class UnfitFiles {
  private UnfitFiles() {}

  /** A loaded settings file: its content and its save. */
  record Loaded(Map<String, Object> root, Runnable save) {}

  /** What differs between the two clients. */
  record Client(String file, int maxBytes, String modKey, String warn, int themeMax, String themeWarn,
      Function<Path, Loaded> load, ToIntFunction<Path> themeAccent, List<String> warnings, String catalogFile,
      Consumer<Path> writeCatalog) {}

  static final boolean WINDOWS = System.getProperty("os.name", "").startsWith("Windows");
  /** Far beyond what any of these reads takes, even on a busy machine. */
  static final long WATCHDOG_MS = 30_000;

  enum Kind { PIPE, OVER, FOLDER, AT_BOUND, VALID }

  static void run(Client c) throws Exception {
    for (Kind k : Kind.values()) {
      if (k == Kind.PIPE && WINDOWS) continue;
      settingsCase(c, k);
      themeCase(c, k);
    }
    compactNearTheBound(c);
    overWithTheFirstPlaceAsideTaken(c);
    everyDamagedFileIsKept(c);
    plantedTemporaryNames(c);
    catalogOverALinkOrAPipe(c);
  }

  private static Path dir() throws Exception {
    Path d = Files.createTempDirectory("qm-unfit").resolve("config");
    Files.createDirectories(d);
    return d;
  }

  /** A valid settings text of exactly `size` bytes that turns "fps" on. */
  static byte[] settings(String modKey, int size) {
    String head = "{\"" + modKey + "\": {\"fps\": {\"enabled\": true}}, \"profile\": \"Mine\", \"pad\": \"";
    return padded(head, "\"}", size);
  }

  static byte[] padded(String head, String tail, int size) {
    byte[] b = new byte[size];
    Arrays.fill(b, (byte) 'x');
    byte[] h = head.getBytes(StandardCharsets.UTF_8);
    byte[] t = tail.getBytes(StandardCharsets.UTF_8);
    System.arraycopy(h, 0, b, 0, h.length);
    System.arraycopy(t, 0, b, size - t.length, t.length);
    return b;
  }

  /** Puts what the case names at `p`. */
  private static void place(Kind k, Path p, byte[] valid, int max, byte[] overHead) throws Exception {
    switch (k) {
      case PIPE -> {
        Process mk = new ProcessBuilder("mkfifo", p.toString()).inheritIO().start();
        eq(0, mk.waitFor(), "mkfifo");
      }
      case OVER -> Files.write(p, overHead);
      case FOLDER -> {
        Files.createDirectory(p);
        Files.writeString(p.resolve("inside.txt"), "kept");
      }
      case AT_BOUND, VALID -> Files.write(p, valid);
    }
  }

  private static void settingsCase(Client c, Kind k) throws Exception {
    String what = c.file() + " as " + k;
    Path d = dir();
    Path p = d.resolve(c.file());
    Path old = d.resolve(c.file() + ".quillmora-old");
    byte[] valid = k == Kind.AT_BOUND ? settings(c.modKey(), c.maxBytes()) : settings(c.modKey(), 200);
    byte[] over = settings(c.modKey(), c.maxBytes() + 1);
    place(k, p, valid, c.maxBytes(), over);
    c.warnings().clear();
    Loaded l = within(what + ": load", p, k, () -> c.load().apply(d));
    Map<String, Object> mods = com.quillmora.master.Json.obj(l.root().get(c.modKey()));
    if (k == Kind.AT_BOUND || k == Kind.VALID) {
      eq(List.of(), c.warnings(), what + ": no warning");
      check(mods.containsKey("fps"), what + ": the file's modules");
      eq("Mine", l.root().get("profile"), what + ": the file's profile");
      // A save never writes what the next load refuses: with the parts the load filled in, this one
      // no longer fits, so it is refused and the file stays as it was.
      l.save().run();
      check(Files.size(p) <= c.maxBytes(), what + ": within the bound after the save: " + Files.size(p));
      c.warnings().clear();
      Loaded again = c.load().apply(d);
      eq(List.of(), c.warnings(), what + ": read back");
      check(com.quillmora.master.Json.obj(again.root().get(c.modKey())).containsKey("fps"), what + ": read back whole");
      return;
    }
    eq(List.of(c.warn()), c.warnings(), what + ": the damaged-config warning");
    check(mods.isEmpty(), what + ": default modules");
    eq("Default", l.root().get("profile"), what + ": default profile");
    check(!Files.exists(old, LinkOption.NOFOLLOW_LINKS), what + ": nothing kept aside by the load");
    switch (k) {
      case PIPE -> {
        check(attrs(p).isOther(), what + ": the pipe is left as it is");
        // The next save replaces the pipe's name without opening it.
        within(what + ": save", p, k, () -> {
          l.save().run();
          return null;
        });
        check(attrs(p).isRegularFile(), what + ": saved over the pipe's name");
        check(!Files.exists(old, LinkOption.NOFOLLOW_LINKS), what + ": a pipe holds nothing to keep");
      }
      case OVER -> {
        eq((long) over.length, Files.size(p), what + ": left as it was by the load");
        c.warnings().clear();
        l.save().run();
        eq(List.of(), c.warnings(), what + ": saved");
        check(Arrays.equals(over, Files.readAllBytes(old)), what + ": the whole file kept aside before the save");
        Map<String, Object> now = com.quillmora.master.Json.obj(com.quillmora.master.Json.parse(Files.readString(p)));
        check(com.quillmora.master.Json.obj(now.get(c.modKey())).isEmpty(), what + ": the defaults saved");
      }
      case FOLDER -> {
        c.warnings().clear();
        l.save().run();
        check(c.warnings().size() == 1 && c.warnings().get(0).startsWith("Could not save the settings: "),
            what + ": a folder is not replaced: " + c.warnings());
        eq("kept", Files.readString(p.resolve("inside.txt")), what + ": the folder is left as it is");
        try (var s = Files.list(d)) {
          eq(List.of(p), s.toList(), what + ": nothing left beside it");
        }
      }
      default -> throw new AssertionError(k);
    }
  }

  /**
   * A compact file just under the bound, whose two-space layout would be several times the bound:
   * the save writes what the next load takes (compact), never a file the load refuses.
   */
  private static void compactNearTheBound(Client c) throws Exception {
    Path d = dir();
    Path p = d.resolve(c.file());
    String head = "{\"" + c.modKey() + "\":{\"fps\":{\"enabled\":true}},\"globals\":{},\"order\":[],\"newOrder\":[],"
        + "\"profiles\":{},\"profile\":\"Mine\",\"favs\":[";
    StringBuilder b = new StringBuilder(c.maxBytes());
    b.append(head);
    // Each item takes 13 bytes here and 18 laid out.
    while (b.length() < c.maxBytes() - 32) b.append("\"0123456789\",");
    b.append("\"0\"]}");
    Files.writeString(p, b);
    c.warnings().clear();
    Loaded l = c.load().apply(d);
    eq(List.of(), c.warnings(), "compact near the bound: read");
    l.root().put("profile", "Saved");
    l.save().run();
    eq(List.of(), c.warnings(), "compact near the bound: saved");
    check(Files.size(p) <= c.maxBytes(), "compact near the bound: saved within the bound: " + Files.size(p));
    Loaded again = c.load().apply(d);
    eq(List.of(), c.warnings(), "compact near the bound: read back");
    eq("Saved", again.root().get("profile"), "compact near the bound: the change kept");
  }

  /** A file over the bound whose first place aside is taken by a folder is kept under the next name. */
  private static void overWithTheFirstPlaceAsideTaken(Client c) throws Exception {
    Path d = dir();
    Path p = d.resolve(c.file());
    Path old = d.resolve(c.file() + ".quillmora-old");
    byte[] over = settings(c.modKey(), c.maxBytes() + 1);
    Files.write(p, over);
    Files.createDirectory(old);
    Files.writeString(old.resolve("inside.txt"), "kept");
    c.warnings().clear();
    Loaded l = within(c.file() + " over the bound: load", p, Kind.OVER, () -> c.load().apply(d));
    l.save().run();
    eq(List.of(c.warn()), c.warnings(), "first place aside taken: saved");
    check(Arrays.equals(over, Files.readAllBytes(d.resolve(c.file() + ".quillmora-old 2"))),
        "first place aside taken: the file kept under the next name");
    eq("kept", Files.readString(old.resolve("inside.txt")), "first place aside taken: the folder is left as it is");
    check(com.quillmora.master.Json.obj(com.quillmora.master.Json.parse(Files.readString(p))) != null,
        "first place aside taken: the defaults saved");
  }

  /**
   * Each damaged file is kept under a name of its own: a second damage never replaces the first
   * copy (perhaps the player's real settings with one typo), nor is a copy written through a link.
   */
  private static void everyDamagedFileIsKept(Client c) throws Exception {
    Path d = dir();
    Path p = d.resolve(c.file());
    List<String> damaged = List.of("{\"" + c.modKey() + "\": {\"fps\": {\"enabled\": tru", "{\"second\": ", "[3]");
    Path outside = d.getParent().resolve("outside.txt");
    Files.writeString(outside, "private");
    if (!WINDOWS) Files.createSymbolicLink(d.resolve(c.file() + ".quillmora-old 2"), outside);
    for (String text : damaged) {
      Files.writeString(p, text);
      c.load().apply(d).save().run();
    }
    List<String> names = WINDOWS ? List.of(".quillmora-old", ".quillmora-old 2", ".quillmora-old 3")
                                 : List.of(".quillmora-old", ".quillmora-old 3", ".quillmora-old 4");
    for (int i = 0; i < damaged.size(); i++) {
      eq(damaged.get(i), Files.readString(d.resolve(c.file() + names.get(i))), "damaged file " + (i + 1) + " kept");
    }
    eq("private", Files.readString(outside), "nothing kept through a link");
    // A file over the bound, moved aside by the save, takes the next free name too.
    byte[] over = settings(c.modKey(), c.maxBytes() + 1);
    Files.write(p, over);
    c.load().apply(d).save().run();
    String next = WINDOWS ? ".quillmora-old 4" : ".quillmora-old 5";
    check(Arrays.equals(over, Files.readAllBytes(d.resolve(c.file() + next))), "the file over the bound kept");
    eq(damaged.get(0), Files.readString(d.resolve(c.file() + names.get(0))), "the first copy still there");
  }

  /**
   * A link or a pipe planted where a save could write its temporary file: the save neither writes
   * through the link nor waits on the pipe, and leaves nothing of its own beside the file.
   */
  private static void plantedTemporaryNames(Client c) throws Exception {
    if (WINDOWS) return;
    for (Kind k : new Kind[] {Kind.VALID, Kind.PIPE}) {
      String what = c.file() + ": a " + (k == Kind.PIPE ? "pipe" : "link") + " at a temporary name";
      Path d = dir();
      Path p = d.resolve(c.file());
      Path outside = d.getParent().resolve("outside.txt");
      Files.writeString(outside, "private");
      // The name a save of this process would once have used.
      Path planted = d.resolve(c.file() + ".tmp-" + ProcessHandle.current().pid());
      if (k == Kind.PIPE) place(Kind.PIPE, planted, null, 0, null);
      else Files.createSymbolicLink(planted, outside);
      c.warnings().clear();
      Loaded l = c.load().apply(d);
      l.root().put("profile", "Saved");
      within(what + ": save", planted, k, () -> {
        l.save().run();
        return null;
      });
      eq(List.of(), c.warnings(), what + ": saved");
      eq("private", Files.readString(outside), what + ": nothing written through the link");
      check(attrs(p).isRegularFile(), what + ": the settings file is a plain file");
      eq("Saved", c.load().apply(d).root().get("profile"), what + ": the settings saved");
      check(k == Kind.PIPE ? attrs(planted).isOther() : attrs(planted).isSymbolicLink(), what + ": the planted entry left");
      try (var list = Files.list(d)) {
        eq(List.of(p, planted), list.sorted().toList(), what + ": nothing else beside it");
      }
    }
  }

  /** The module catalog over a link or a pipe: written beside and renamed, never through either. */
  private static void catalogOverALinkOrAPipe(Client c) throws Exception {
    if (WINDOWS) return;
    for (Kind k : new Kind[] {Kind.VALID, Kind.PIPE}) {
      String what = c.catalogFile() + " over a " + (k == Kind.PIPE ? "pipe" : "link");
      Path d = dir();
      Path cat = d.resolve(c.catalogFile());
      Path outside = d.getParent().resolve("outside.txt");
      Files.writeString(outside, "private");
      if (k == Kind.PIPE) place(Kind.PIPE, cat, null, 0, null);
      else Files.createSymbolicLink(cat, outside);
      c.warnings().clear();
      within(what, cat, k, () -> {
        c.writeCatalog().accept(d);
        return null;
      });
      eq(List.of(), c.warnings(), what + ": written");
      eq("private", Files.readString(outside), what + ": nothing written through the link");
      check(attrs(cat).isRegularFile(), what + ": the catalog is a plain file");
      check(com.quillmora.master.Json.obj(com.quillmora.master.Json.parse(Files.readString(cat))) != null,
          what + ": the catalog's text");
      try (var list = Files.list(d)) {
        eq(List.of(), list.filter((f) -> f.getFileName().toString().startsWith(c.catalogFile() + ".")).toList(),
            what + ": no temporary file left beside it");
      }
    }
  }

  private static void themeCase(Client c, Kind k) throws Exception {
    String what = "the theme as " + k;
    Path d = dir();
    Path p = d.resolve("quillmoramaster-theme.json");
    String head = "{\"accent\": \"#123456\", \"pad\": \"";
    byte[] valid = k == Kind.AT_BOUND ? padded(head, "\"}", c.themeMax()) : padded(head, "\"}", 60);
    place(k, p, valid, c.themeMax(), padded(head, "\"}", c.themeMax() + 1));
    c.warnings().clear();
    int accent = within(what, p, k, () -> c.themeAccent().applyAsInt(d));
    if (k == Kind.AT_BOUND || k == Kind.VALID) {
      eq(0x123456, accent, what + ": the file's accent");
      eq(List.of(), c.warnings(), what + ": no warning");
      return;
    }
    eq(0xFF2D3D, accent, what + ": the default accent");
    eq(List.of(c.themeWarn()), c.warnings(), what + ": the theme warning");
    if (k == Kind.PIPE) check(attrs(p).isOther(), what + ": the pipe is left as it is");
  }

  private static BasicFileAttributes attrs(Path p) throws Exception {
    return Files.readAttributes(p, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
  }

  /**
   * Runs `work` on its own thread and waits for it. Still running after the watchdog's time, the case
   * fails; a reader stuck on the pipe `p` is released first, so the run goes on.
   */
  static <T> T within(String what, Path p, Kind k, Callable<T> work) throws Exception {
    AtomicReference<T> out = new AtomicReference<>();
    AtomicReference<Throwable> failed = new AtomicReference<>();
    Thread t = new Thread(() -> {
      try {
        out.set(work.call());
      } catch (Throwable e) {
        failed.set(e);
      }
    }, "unfit-files");
    t.setDaemon(true);
    t.start();
    t.join(WATCHDOG_MS);
    if (t.isAlive()) {
      if (k == Kind.PIPE) {
        // Opening the write end gives a reader stuck on the pipe an end of file; opening the read
        // end lets a stuck writer go on.
        Thread release = new Thread(() -> {
          try (OutputStream w = Files.newOutputStream(p)) {
            w.flush();
          } catch (Exception ignored) {
            // Nothing more to free.
          }
        }, "unfit-files-release");
        release.setDaemon(true);
        release.start();
        Thread drain = new Thread(() -> {
          try (var r = Files.newInputStream(p)) {
            r.transferTo(OutputStream.nullOutputStream());
          } catch (Exception ignored) {
            // Nothing more to free.
          }
        }, "unfit-files-drain");
        drain.setDaemon(true);
        drain.start();
      }
      throw new AssertionError(what + ": still blocked after " + WATCHDOG_MS / 1000 + " s");
    }
    if (failed.get() != null) throw new AssertionError(what + ": " + failed.get(), failed.get());
    return out.get();
  }
}
