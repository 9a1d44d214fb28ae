package com.quillmora.modtest;

import java.nio.file.Path;

/**
 * Writes a client's module catalog into a config folder as the client does at its start, for the
 * browser tests of the launcher's settings editor: "master DIR" or "legacy DIR".
 */
public final class CatalogDump {
  private CatalogDump() {}

  public static void main(String[] args) throws Exception {
    Path dir = Path.of(args[1]);
    Path scratch = java.nio.file.Files.createTempDirectory("qm-dump");
    if ("master".equals(args[0])) {
      com.quillmora.master.Config c = new com.quillmora.master.Config(scratch);
      c.load();
      com.quillmora.master.Modules m = new com.quillmora.master.Modules(c);
      m.register();
      m.writeCatalog(dir);
    } else {
      com.quillmora.legacy.Cfg c = new com.quillmora.legacy.Cfg(scratch);
      c.load();
      com.quillmora.legacy.Mods m = new com.quillmora.legacy.Mods(c);
      m.register();
      m.writeCatalog(dir);
    }
    try (java.util.stream.Stream<Path> files = java.nio.file.Files.list(scratch)) {
      for (Path f : (Iterable<Path>) files::iterator) java.nio.file.Files.delete(f);
    }
    java.nio.file.Files.delete(scratch);
  }
}
