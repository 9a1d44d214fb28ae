package com.quillmora.badge;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Map;

/** "config/quillmora-badge.json": `enabled` and `colors`, re-read every second by the lookup thread. */
public final class BadgeConfig {
  public static final String FILE = "quillmora-badge.json";
  /** A configuration is a few dozen bytes; a file over this is taken as damaged. */
  public static final int MAX_BYTES = 64 * 1024;
  public static final String DEFAULT_TEXT = "{\n  \"enabled\": true,\n  \"colors\": true\n}\n";

  private final Path file;
  public volatile boolean enabled = true;
  public volatile boolean colors = true;

  public BadgeConfig(Path configDir) {
    this.file = configDir.resolve(FILE);
  }

  public Path file() {
    return file;
  }

  /**
   * Reads the file, creating it with the default text when it is missing. A damaged or unreadable
   * file keeps the current values and is left as it is; so does anything but a plain file (a pipe
   * would block the reader) and a file larger than a configuration can be.
   */
  public void reload() {
    try {
      if (!Files.exists(file, LinkOption.NOFOLLOW_LINKS)) {
        Files.createDirectories(file.getParent());
        try {
          Files.write(file, DEFAULT_TEXT.getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE_NEW,
              StandardOpenOption.WRITE);
        } catch (java.nio.file.FileAlreadyExistsException raced) {
          // Another writer made it first: read theirs.
        }
      }
      byte[] bytes = SmallFile.read(file, MAX_BYTES);
      if (bytes == null) return;
      Map<String, Object> m = Json.obj(Json.parse(new String(bytes, StandardCharsets.UTF_8)));
      if (m == null) return;
      boolean e = Json.bool(m.get("enabled"), true);
      boolean c = Json.bool(m.get("colors"), true);
      enabled = e;
      colors = c;
    } catch (IOException | RuntimeException | StackOverflowError e) {
      // Keep the last values.
    }
  }
}
