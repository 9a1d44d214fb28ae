package com.quillmora.modtest;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Objects;

/**
 * A small test runner: every public static void method named test* of the given classes runs once;
 * a thrown AssertionError or exception fails it. Starts the fake product web service (node) first.
 * Arguments: the fake service's script, then the test class names.
 */
public final class Runner {
  static String fakeUrl;
  private static Process fake;

  public static void main(String[] args) throws Exception {
    startFake(args[0]);
    int failed = 0;
    int run = 0;
    try {
      for (String cls : Arrays.copyOfRange(args, 1, args.length)) {
        Method[] ms = Class.forName(cls).getDeclaredMethods();
        Arrays.sort(ms, Comparator.comparing(Method::getName));
        for (Method m : ms) {
          if (!m.getName().startsWith("test") || !Modifier.isStatic(m.getModifiers())) continue;
          run++;
          long t0 = System.nanoTime();
          try {
            resetFake();
            m.invoke(null);
            System.out.printf("ok   %s.%s (%d ms)%n", cls, m.getName(), (System.nanoTime() - t0) / 1_000_000);
          } catch (InvocationTargetException e) {
            failed++;
            System.out.printf("FAIL %s.%s%n", cls, m.getName());
            e.getCause().printStackTrace(System.out);
          }
        }
      }
    } finally {
      fake.getOutputStream().close();
      fake.destroy();
    }
    System.out.printf("%d of %d tests passed%n", run - failed, run);
    System.exit(failed == 0 && run > 0 ? 0 : 1);
  }

  private static void startFake(String script) throws Exception {
    fake = new ProcessBuilder("node", script).redirectError(ProcessBuilder.Redirect.INHERIT).start();
    BufferedReader r = new BufferedReader(new InputStreamReader(fake.getInputStream(), StandardCharsets.UTF_8));
    String line = r.readLine();
    if (line == null || !line.startsWith("fake-network ")) throw new IllegalStateException("the fake service did not start: " + line);
    fakeUrl = line.substring("fake-network ".length()).trim();
  }

  /** Merges `json` into the fake service's state. */
  static void setFake(String json) throws Exception {
    HttpURLConnection c = (HttpURLConnection) new URL(fakeUrl + "/__fake/set").openConnection();
    c.setRequestMethod("POST");
    c.setDoOutput(true);
    try (OutputStream o = c.getOutputStream()) {
      o.write(json.getBytes(StandardCharsets.UTF_8));
    }
    if (c.getResponseCode() != 200) throw new IllegalStateException("fake set failed");
    c.getInputStream().readAllBytes();
  }

  private static void resetFake() throws Exception {
    setFake("{\"users\":{},\"cosmetics\":[],\"lookupFailure\":null,\"cosmeticFailure\":null}");
    seenMark = seenAll().size();
  }

  private static int seenMark;

  /** The requests the fake saw, as JSON text items (method, path, query, agent). */
  static List<String> seenAll() throws Exception {
    HttpURLConnection c = (HttpURLConnection) new URL(fakeUrl + "/__fake/seen").openConnection();
    String body = new String(c.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    List<String> out = new ArrayList<>();
    Object parsed = com.quillmora.master.Json.parse(body);
    for (Object o : com.quillmora.master.Json.arr(parsed)) out.add(com.quillmora.master.Json.write(o));
    return out;
  }

  /** The requests to `path` since the test began. */
  static List<java.util.Map<String, Object>> seen(String path) throws Exception {
    List<java.util.Map<String, Object>> out = new ArrayList<>();
    List<String> all = seenAll();
    for (String s : all.subList(seenMark, all.size())) {
      java.util.Map<String, Object> m = com.quillmora.master.Json.obj(com.quillmora.master.Json.parse(s));
      if (path.equals(m.get("path"))) out.add(m);
    }
    return out;
  }

  static void check(boolean cond, String what) {
    if (!cond) throw new AssertionError(what);
  }

  static void eq(Object want, Object got, String what) {
    if (!Objects.equals(want, got)) throw new AssertionError(what + ": wanted <" + want + "> got <" + got + ">");
  }

  /** Waits up to `ms` for `cond`. */
  static boolean waitFor(long ms, java.util.function.BooleanSupplier cond) throws InterruptedException {
    long end = System.currentTimeMillis() + ms;
    while (System.currentTimeMillis() < end) {
      if (cond.getAsBoolean()) return true;
      Thread.sleep(20);
    }
    return cond.getAsBoolean();
  }
}
