package com.quillmora.badge;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.UUID;

/** The request to "/api/lookup" and the reading of its reply. */
public final class Lookup {
  public static final String AGENT = "QuillmoraBadge/1.0";
  public static final int CONNECT_MS = 5000;
  /** The whole request, however slowly the reply comes. */
  public static final int DEADLINE_MS = 8000;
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

  /** The ids that one lookup asks about: the first 100 in the game's order. */
  public static Set<UUID> requested(List<UUID> ids) {
    Set<UUID> out = new HashSet<>();
    int n = 0;
    for (UUID id : ids) {
      if (n++ >= MAX_IDS) break;
      out.add(id);
    }
    return out;
  }

  public static String url(String base, String listText) {
    return base + "/api/lookup?uuids=" + Http.enc(listText);
  }

  /** A 32-digit key with dashes after 8, 12, 16 and 20 digits; null when it is no UUID. */
  public static UUID uuidOf(String key) {
    return Users.uuidOf(key);
  }

  /** Reads a reply: each user's colour, white without a rank or a well-formed colour. A reply without "users" throws. */
  public static Map<UUID, Integer> parse(String body) {
    Map<UUID, Integer> out = new HashMap<>();
    for (Map.Entry<UUID, Users.User> e : Users.parse(body).entrySet()) out.put(e.getKey(), e.getValue().color);
    return out;
  }

  /** Sends the lookup; anything but a 200 reply of at most 500,000 bytes with "users" throws. */
  public static Map<UUID, Integer> fetch(String base, String listText) throws IOException {
    Http.Reply r = Http.get(url(base, listText), AGENT, CONNECT_MS, DEADLINE_MS, MAX_BYTES);
    if (r.status != 200) throw new IOException("status " + r.status);
    return parse(new String(r.body, StandardCharsets.UTF_8));
  }
}
