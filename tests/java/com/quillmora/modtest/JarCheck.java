package com.quillmora.modtest;

import com.quillmora.master.Json;
import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.jar.JarFile;
import java.util.jar.Manifest;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.zip.ZipEntry;

/**
 * Holds each companion jar to what a mod loader checks before the game starts, and to the Java the
 * game runs on: every class that fabric.mod.json names (entry points, the mixin configurations and
 * the classes they list) and every file it names is in the jar; every dependency is the loader, the
 * game, Java or one of the launcher's own mods; every class is compiled for its build's Java release,
 * which is no newer than the Java the launcher runs the build's game on.
 * Arguments: "<jar>=<Java release>" for every jar the build makes.
 */
public final class JarCheck {
  /** Dependencies that need no mod besides the launcher's own. */
  static final Set<String> PLATFORM = Set.of("fabricloader", "minecraft", "java");

  private JarCheck() {}

  public static void main(String[] args) throws Exception {
    List<Path> jars = new ArrayList<>();
    List<Integer> releases = new ArrayList<>();
    for (String a : args) {
      int eq = a.lastIndexOf('=');
      jars.add(Paths.get(a.substring(0, eq)));
      releases.add(Integer.parseInt(a.substring(eq + 1)));
    }
    // The launcher's own mods: each may depend on another.
    Set<String> ours = new LinkedHashSet<>();
    for (Path j : jars) {
      try (JarFile f = new JarFile(j.toFile())) {
        Object id = Json.obj(Json.parse(text(f, "fabric.mod.json"))).get("id");
        if (id instanceof String) ours.add((String) id);
      }
    }
    int failed = 0;
    for (int k = 0; k < jars.size(); k++) {
      List<String> problems = problems(jars.get(k), releases.get(k), ours);
      if (problems.isEmpty()) {
        System.out.println("ok   " + jars.get(k).getFileName());
      } else {
        failed++;
        System.out.println("FAIL " + jars.get(k).getFileName());
        for (String p : problems) System.out.println("     " + p);
      }
    }
    System.out.printf("%d passed, %d failed%n", jars.size() - failed, failed);
    System.exit(failed == 0 && !jars.isEmpty() ? 0 : 1);
  }

  /** What is wrong with one jar; empty when it loads. */
  static List<String> problems(Path jar, int release, Set<String> ours) throws IOException {
    List<String> out = new ArrayList<>();
    try (JarFile f = new JarFile(jar.toFile())) {
      Manifest mf = f.getManifest();
      String game = mf == null ? null : mf.getMainAttributes().getValue("Quillmora-Game");
      int gameJava = javaOfGame(game);
      if (gameJava == 0) out.add("the manifest names no known game version: " + game);
      else if (release > gameJava) out.add("built for Java " + release + ", but game " + game + " runs on Java " + gameJava);

      String metaText = text(f, "fabric.mod.json");
      Map<String, Object> meta = metaText == null ? null : Json.obj(Json.parse(metaText));
      if (meta == null) {
        out.add("no fabric.mod.json object");
        return out;
      }
      Map<String, Object> entry = Json.obj(meta.get("entrypoints"));
      if (entry != null) {
        for (Map.Entry<String, Object> e : entry.entrySet()) {
          for (Object v : listOf(e.getValue())) {
            Object name = v instanceof Map ? ((Map<?, ?>) v).get("value") : v;
            String cls = String.valueOf(name);
            int member = cls.indexOf("::");
            if (member >= 0) cls = cls.substring(0, member);
            if (!hasClass(f, cls)) out.add("the " + e.getKey() + " entry point " + cls + " is not in the jar");
          }
        }
      }
      for (Object m : listOf(meta.get("mixins"))) {
        Object name = m instanceof Map ? ((Map<?, ?>) m).get("config") : m;
        String cfgText = text(f, String.valueOf(name));
        Map<String, Object> cfg = cfgText == null ? null : Json.obj(Json.parse(cfgText));
        if (cfg == null) {
          out.add("the mixin configuration " + name + " is not in the jar");
          continue;
        }
        String pkg = Json.str(cfg.get("package"), "");
        for (String side : new String[] {"mixins", "client", "server"}) {
          for (Object c : listOf(cfg.get(side))) {
            String cls = pkg.isEmpty() ? String.valueOf(c) : pkg + "." + c;
            if (!hasClass(f, cls)) out.add("the mixin " + cls + " of " + name + " is not in the jar");
          }
        }
      }
      for (String key : new String[] {"accessWidener", "icon"}) {
        Object v = meta.get(key);
        List<Object> files = v instanceof Map ? new ArrayList<>(((Map<?, ?>) v).values()) : listOf(v);
        for (Object file : files) {
          if (f.getEntry(String.valueOf(file)) == null) out.add("the " + key + " file " + file + " is not in the jar");
        }
      }
      for (Object nested : listOf(meta.get("jars"))) {
        Object file = nested instanceof Map ? ((Map<?, ?>) nested).get("file") : nested;
        if (f.getEntry(String.valueOf(file)) == null) out.add("the nested jar " + file + " is not in the jar");
      }
      Map<String, Object> deps = Json.obj(meta.get("depends"));
      if (deps != null) {
        for (String d : deps.keySet()) {
          if (!PLATFORM.contains(d) && !ours.contains(d)) out.add("depends on " + d + ", which the launcher does not install");
        }
      }

      int want = release + 44;
      int classes = 0;
      for (Enumeration<? extends ZipEntry> en = f.entries(); en.hasMoreElements();) {
        ZipEntry e = en.nextElement();
        if (!e.getName().endsWith(".class")) continue;
        classes++;
        try (DataInputStream in = new DataInputStream(f.getInputStream(e))) {
          int magic = in.readInt();
          in.readUnsignedShort();
          int major = in.readUnsignedShort();
          if (magic != 0xCAFEBABE) out.add(e.getName() + " is no class file");
          else if (major != want) out.add(e.getName() + " has class version " + major + ", not " + want + " (Java " + release + ")");
        }
      }
      if (classes == 0) out.add("no classes");
    }
    return out;
  }

  /**
   * The Java the launcher runs a game version on (the version manifest's runtime): up to 1.16
   * Java 8, 1.17 Java 16, 1.18 to 1.20.4 Java 17, 1.20.5 and later Java 21; 0 when unknown.
   */
  static int javaOfGame(String version) {
    if (version == null) return 0;
    Matcher m = Pattern.compile("1\\.(\\d+)(?:\\.(\\d+))?").matcher(version);
    if (m.matches()) {
      int minor = Integer.parseInt(m.group(1));
      int patch = m.group(2) == null ? 0 : Integer.parseInt(m.group(2));
      if (minor <= 16) return 8;
      if (minor == 17) return 16;
      if (minor < 20 || (minor == 20 && patch <= 4)) return 17;
      return 21;
    }
    // The year-numbered versions (26.x) need at least Java 21.
    return version.matches("\\d{2}\\.\\d+(\\.\\d+)?") ? 21 : 0;
  }

  private static boolean hasClass(JarFile f, String cls) {
    return !cls.isEmpty() && f.getEntry(cls.replace('.', '/') + ".class") != null;
  }

  private static List<Object> listOf(Object v) {
    List<Object> a = Json.arr(v);
    if (a != null) return a;
    List<Object> one = new ArrayList<>();
    if (v != null) one.add(v);
    return one;
  }

  private static String text(JarFile f, String name) throws IOException {
    ZipEntry e = f.getEntry(name);
    if (e == null) return null;
    try (InputStream in = f.getInputStream(e)) {
      return new String(in.readAllBytes(), StandardCharsets.UTF_8);
    }
  }
}
