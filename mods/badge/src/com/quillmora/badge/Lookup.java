package com.quillmora.badge;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.UUID;

/** The request to "/api/lookup" and the reading of its reply. */
public final class Lookup {
  public static final String AGENT = "QuillmoraBadge/1.0";
  public static final int CONNECT_MS = 5000;
  public static final int READ_MS = 8000;
  public static final int MAX_BYTES = 500_000;
  public static final int MAX_IDS = 100;

  private Lookup() {}

  /** 32 lower-case hex digits without dashes. */
  public static String plain(UUID id) {
    return id.toString().replace("-", "").toLowerCase();
  }

  /** The first 100 ids in the game's order, as plain texts sorted and joined by ",". */
  public static String listText(List<UUID> ids) {
    List<String> out = new ArrayList<>();
    for (UUID id : ids) {
      if (out.size() >= MAX_IDS) break;
      out.add(plain(id));
    }
    Collections.sort(out);
    return String.join(",", out);
  }

  public static String url(String base, String listText) {
    return base + "/api/lookup?uuids=" + Http.enc(listText);
  }

  /** A 32-digit key with dashes after 8, 12, 16 and 20 digits; null when it is no UUID. */
  public static UUID uuidOf(String key) {
    if (key == null || !key.matches("[0-9a-fA-F]{32}")) return null;
    return UUID.fromString(key.substring(0, 8) + "-" + key.substring(8, 12) + "-" + key.substring(12, 16) + "-"
        + key.substring(16, 20) + "-" + key.substring(20));
  }

  /** Reads a reply: each user's colour, white without a rank object. A reply without "users" throws. */
  public static Map<UUID, Integer> parse(String body) {
    Map<String, Object> root = Json.obj(Json.parse(body));
    Map<String, Object> users = root == null ? null : Json.obj(root.get("users"));
    if (users == null) throw new IllegalArgumentException("the reply has no users");
    Map<UUID, Integer> out = new HashMap<>();
    for (Map.Entry<String, Object> e : users.entrySet()) {
      UUID id = uuidOf(e.getKey());
      if (id == null) continue;
      out.put(id, colourOf(Json.obj(e.getValue())));
    }
    return out;
  }

  static int colourOf(Map<String, Object> user) {
    Map<String, Object> rank = user == null ? null : Json.obj(user.get("rank"));
    if (rank == null) return 0xFFFFFF;
    String c = Json.str(rank.get("color"), null);
    if (c == null || c.length() < 2) return 0xFFFFFF;
    try {
      return Integer.parseInt(c.substring(1), 16) & 0xFFFFFF;
    } catch (NumberFormatException e) {
      return 0xFFFFFF;
    }
  }

  /** Sends the lookup; anything but a 200 reply of at most 500,000 bytes with "users" throws. */
  public static Map<UUID, Integer> fetch(String base, String listText) throws IOException {
    Http.Reply r = Http.get(url(base, listText), AGENT, CONNECT_MS, READ_MS, MAX_BYTES);
    if (r.status != 200) throw new IOException("status " + r.status);
    return parse(new String(r.body, StandardCharsets.UTF_8));
  }
}
