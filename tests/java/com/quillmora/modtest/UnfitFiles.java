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
      Function<Path, Loaded> load, ToIntFunction<Path> themeAccent, List<String> warnings) {}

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
    overButNoPlaceAside(c);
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

  /** A file over the bound whose place aside is taken by a folder is not overwritten by a save. */
  private static void overButNoPlaceAside(Client c) throws Exception {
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
    check(c.warnings().size() == 2 && c.warnings().get(1).startsWith("Could not save the settings: "),
        "no place aside: the save refused: " + c.warnings());
    check(Arrays.equals(over, Files.readAllBytes(p)), "no place aside: the file is not overwritten");
    eq("kept", Files.readString(old.resolve("inside.txt")), "no place aside: the folder is left as it is");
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
        // Opening the write end gives a reader stuck on the pipe an end of file.
        Thread release = new Thread(() -> {
          try (OutputStream w = Files.newOutputStream(p)) {
            w.flush();
          } catch (Exception ignored) {
            // Nothing more to free.
          }
        }, "unfit-files-release");
        release.setDaemon(true);
        release.start();
      }
      throw new AssertionError(what + ": still blocked after " + WATCHDOG_MS / 1000 + " s");
    }
    if (failed.get() != null) throw new AssertionError(what + ": " + failed.get(), failed.get());
    return out.get();
  }
}
