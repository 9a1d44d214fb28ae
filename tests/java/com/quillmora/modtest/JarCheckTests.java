package com.quillmora.modtest;

import static com.quillmora.modtest.Runner.check;
import static com.quillmora.modtest.Runner.eq;

import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Set;
import java.util.jar.Attributes;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;

/** The jar check finds each way a jar would stop the game it is installed into. */
public final class JarCheckTests {
  private JarCheckTests() {}

  /** A class file's head: magic and version; the rest is not read by the check. */
  static byte[] classOf(int major) {
    return new byte[] {(byte) 0xCA, (byte) 0xFE, (byte) 0xBA, (byte) 0xBE, 0, 0, (byte) (major >> 8), (byte) major};
  }

  /** A jar of `files` (name, then content: a String or bytes) for game `game`. */
  static Path jar(String game, Object... files) throws Exception {
    Path p = Files.createTempFile("qm-jarcheck", ".jar");
    Manifest mf = new Manifest();
    mf.getMainAttributes().put(Attributes.Name.MANIFEST_VERSION, "1.0");
    mf.getMainAttributes().putValue("Quillmora-Game", game);
    try (OutputStream o = Files.newOutputStream(p); JarOutputStream j = new JarOutputStream(o, mf)) {
      for (int k = 0; k < files.length; k += 2) {
        j.putNextEntry(new JarEntry((String) files[k]));
        Object v = files[k + 1];
        j.write(v instanceof String ? ((String) v).getBytes(StandardCharsets.UTF_8) : (byte[]) v);
        j.closeEntry();
      }
    }
    return p;
  }

  static final String GOOD_META = "{\"schemaVersion\":1,\"id\":\"quillmorabadge\",\"entrypoints\":{\"client\":[\"a.Entry\","
      + "{\"value\":\"a.Other::INSTANCE\"}]},\"mixins\":[\"a.mixins.json\"],\"icon\":\"icon.png\","
      + "\"depends\":{\"fabricloader\":\">=0.14.0\",\"minecraft\":\"*\",\"java\":\">=8\",\"quillmoramaster\":\"*\"}}";
  static final String GOOD_MIXINS = "{\"package\":\"a.mixin\",\"client\":[\"TabMixin\"],\"mixins\":[\"CommonMixin\"]}";

  static List<String> problems(Path jar, int release) throws Exception {
    return JarCheck.problems(jar, release, Set.of("quillmorabadge", "quillmoramaster"));
  }

  public static void testAJarWhoseMetadataNamesOnlyWhatItHoldsPasses() throws Exception {
    Path ok = jar("1.16.5", "fabric.mod.json", GOOD_META, "a.mixins.json", GOOD_MIXINS, "icon.png", "png",
        "a/Entry.class", classOf(52), "a/Other.class", classOf(52), "a/mixin/TabMixin.class", classOf(52),
        "a/mixin/CommonMixin.class", classOf(52));
    eq(List.of(), problems(ok, 8), "problems");
  }

  public static void testEveryMissingOrForeignNameIsFound() throws Exception {
    // Metadata naming an entry point, mixins and an icon that are not there, and Fabric API.
    String meta = "{\"id\":\"quillmoramaster\",\"entrypoints\":{\"client\":[\"com.x.Master\"]},"
        + "\"mixins\":[\"gone.mixins.json\",{\"config\":\"a.mixins.json\"}],\"icon\":{\"16\":\"gone.png\"},"
        + "\"depends\":{\"fabricloader\":\"*\",\"fabric-api\":\"*\",\"minecraft\":\">=26.3\"}}";
    Path bad = jar("26.3", "fabric.mod.json", meta, "a.mixins.json", GOOD_MIXINS, "a/mixin/CommonMixin.class", classOf(61));
    List<String> p = problems(bad, 17);
    eq(List.of("the client entry point com.x.Master is not in the jar",
        "the mixin configuration gone.mixins.json is not in the jar",
        "the mixin a.mixin.TabMixin of a.mixins.json is not in the jar",
        "the icon file gone.png is not in the jar",
        "depends on fabric-api, which the launcher does not install"), p, "problems");
  }

  public static void testClassVersionsMatchTheBuildAndItsGame() throws Exception {
    String meta = "{\"id\":\"quillmorabadge\",\"depends\":{\"fabricloader\":\">=0.14.0\"}}";
    // Java 17 classes in a build for Java 8 (the 1.16 badge as it was).
    Path old = jar("1.16.5", "fabric.mod.json", meta, "a/B.class", classOf(61), "a/C.class", classOf(52));
    eq(List.of("a/B.class has class version 61, not 52 (Java 8)"), problems(old, 8), "mixed versions");
    // A build declared for a newer Java than its game runs on.
    Path newer = jar("1.16.5", "fabric.mod.json", meta, "a/B.class", classOf(61));
    eq(List.of("built for Java 17, but game 1.16.5 runs on Java 8"), problems(newer, 17), "game's Java");
    Path none = jar("1.19.4", "fabric.mod.json", meta);
    eq(List.of("no classes"), problems(none, 17), "empty");
    eq(8, JarCheck.javaOfGame("1.16.5"), "1.16.5");
    eq(16, JarCheck.javaOfGame("1.17.1"), "1.17.1");
    eq(17, JarCheck.javaOfGame("1.20.4"), "1.20.4");
    eq(21, JarCheck.javaOfGame("1.20.5"), "1.20.5");
    eq(21, JarCheck.javaOfGame("1.21.11"), "1.21.11");
    eq(21, JarCheck.javaOfGame("26.3"), "26.3");
    eq(0, JarCheck.javaOfGame("b1.7"), "unknown");
    check(!problems(jar("b1.7", "fabric.mod.json", meta, "a/B.class", classOf(52)), 8).isEmpty(), "unknown game");
  }
}
