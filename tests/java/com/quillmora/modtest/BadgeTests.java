package com.quillmora.modtest;

import static com.quillmora.modtest.Runner.check;
import static com.quillmora.modtest.Runner.eq;

import com.quillmora.badge.BadgeConfig;
import com.quillmora.badge.GameView;
import com.quillmora.badge.Http;
import com.quillmora.badge.Log;
import com.quillmora.badge.Lookup;
import com.quillmora.badge.QmBadge;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.UUID;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

/** The badge mod's configuration, lookup, cache, timing and warnings against the fake service. */
public final class BadgeTests {
  private BadgeTests() {}

  static final class FakeGame implements GameView {
    volatile boolean connected = true;
    volatile List<UUID> players = new ArrayList<>();

    @Override
    public boolean connected() {
      return connected;
    }

    @Override
    public List<UUID> players() {
      return players;
    }
  }

  static final class Clock {
    long now = 1_000_000;
  }

  static UUID id(int n) {
    return UUID.fromString(String.format("%08x-0000-4000-8000-%012x", n * 7919, n));
  }

  static String plain(UUID u) {
    return u.toString().replace("-", "");
  }

  static List<String> warnings = new CopyOnWriteArrayList<>();
  static List<String> infos = new CopyOnWriteArrayList<>();

  static void captureLog() {
    warnings.clear();
    infos.clear();
    Log.setSink((level, text) -> ("WARN".equals(level) ? warnings : infos).add(text));
  }

  static Path tempDir() throws Exception {
    return Files.createTempDirectory("qm-badge");
  }

  public static void testConfigCreatedReReadAndDamagedKept() throws Exception {
    Path dir = tempDir().resolve("config");
    BadgeConfig c = new BadgeConfig(dir);
    c.reload();
    eq("{\n  \"enabled\": true,\n  \"colors\": true\n}\n", Files.readString(c.file()), "created text");
    check(c.enabled && c.colors, "defaults");
    Files.writeString(c.file(), "{\"enabled\": true, \"colors\": false}");
    c.reload();
    check(c.enabled && !c.colors, "re-read");
    // A damaged file keeps the last values and is not rewritten.
    Files.writeString(c.file(), "{\"enabled\": fal");
    c.reload();
    check(c.enabled && !c.colors, "damaged keeps values");
    eq("{\"enabled\": fal", Files.readString(c.file()), "damaged file kept");
    Files.writeString(c.file(), "[1]");
    c.reload();
    check(c.enabled && !c.colors, "not an object keeps values");
  }

  /** A file larger than a configuration can be, or one that is not a plain file, keeps the values. */
  public static void testHugeOrSpecialConfigKeepsTheValues() throws Exception {
    Path dir = tempDir().resolve("config");
    BadgeConfig c = new BadgeConfig(dir);
    Files.createDirectories(dir);
    Files.writeString(c.file(), "{\"enabled\": true, \"colors\": false}");
    c.reload();
    check(c.enabled && !c.colors, "read");
    StringBuilder huge = new StringBuilder("{\"enabled\": false, \"colors\": true, \"pad\": \"");
    while (huge.length() <= BadgeConfig.MAX_BYTES) huge.append("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    huge.append("\"}");
    Files.writeString(c.file(), huge);
    c.reload();
    check(c.enabled && !c.colors, "a file over the limit is not taken");
    Files.delete(c.file());
    Files.createDirectory(c.file());
    c.reload();
    check(c.enabled && !c.colors, "a folder by that name keeps the values");
  }

  /** A pipe in place of the configuration file blocks no reader: the thread goes on looking up. */
  public static void testAPipeForAConfigDoesNotStopTheThread() throws Exception {
    Runner.setFake("{\"users\":{\"" + plain(id(8)) + "\":{\"uuid\":\"" + plain(id(8)) + "\",\"name\":\"P\"}}}");
    FakeGame g = new FakeGame();
    g.players = List.of(id(8));
    Path dir = tempDir();
    Process mk = new ProcessBuilder("mkfifo", dir.resolve(BadgeConfig.FILE).toString()).inheritIO().start();
    eq(0, mk.waitFor(), "mkfifo");
    QmBadge b = new QmBadge(g, dir, Runner.fakeUrl, System::currentTimeMillis);
    b.startThread();
    try {
      check(Runner.waitFor(5000, () -> b.decorate(id(8)) != null), "looked up despite the pipe");
      check(b.config().enabled && b.config().colors, "defaults kept");
    } finally {
      b.stopThread();
    }
  }

  public static void testListTextAndReplyParsing() {
    List<UUID> many = new ArrayList<>();
    for (int i = 150; i > 0; i--) many.add(id(i));
    String text = Lookup.listText(many);
    String[] parts = text.split(",");
    eq(100, parts.length, "at most 100");
    List<String> want = new ArrayList<>();
    for (int i = 0; i < 100; i++) want.add(plain(many.get(i)));
    Collections.sort(want);
    eq(String.join(",", want), text, "the first 100 in the game's order, sorted");
    check(text.matches("[0-9a-f,]+"), "lower-case hex");

    Map<UUID, Integer> m = Lookup.parse("{\"users\":{\"" + plain(id(1)) + "\":{\"rank\":{\"color\":\"#12AB34\"}},\""
        + plain(id(2)) + "\":{\"rank\":null},\"" + plain(id(3)) + "\":{},\"" + plain(id(4)) + "\":{\"rank\":\"gold\"},"
        + "\"not-a-uuid\":{}},\"other\":1}");
    eq(0x12AB34, m.get(id(1)), "rank colour");
    eq(0xFFFFFF, m.get(id(2)), "rank null is white");
    eq(0xFFFFFF, m.get(id(3)), "no rank is white");
    eq(0xFFFFFF, m.get(id(4)), "rank that is no object is white");
    eq(4, m.size(), "bad keys skipped");
    for (String bad : new String[] {"{}", "{\"users\":[]}", "[]", "nope"}) {
      try {
        Lookup.parse(bad);
        throw new AssertionError("parsed " + bad);
      } catch (IllegalArgumentException expected) {
        // A lookup problem.
      }
    }
  }

  static QmBadge badge(FakeGame g, Clock clk) throws Exception {
    QmBadge b = new QmBadge(g, tempDir(), Runner.fakeUrl, () -> clk.now);
    b.config().reload();
    return b;
  }

  public static void testLookupTimingAndCache() throws Exception {
    captureLog();
    Runner.setFake("{\"users\":{\"" + plain(id(1)) + "\":{\"uuid\":\"" + plain(id(1))
        + "\",\"name\":\"A\",\"rank\":{\"name\":\"VIP\",\"color\":\"#ff8800\"}},\"" + plain(id(2)) + "\":{\"uuid\":\""
        + plain(id(2)) + "\",\"name\":\"B\"}}}");
    FakeGame g = new FakeGame();
    Clock clk = new Clock();
    QmBadge b = badge(g, clk);
    g.connected = false;
    check(!b.round(), "no server: no lookup");
    g.connected = true;
    check(!b.round(), "nobody listed: no lookup");
    g.players = List.of(id(3), id(2), id(1));
    check(b.round(), "first lookup");
    List<Map<String, Object>> seen = Runner.seen("/api/lookup");
    eq(1, seen.size(), "one request");
    List<String> sorted = new ArrayList<>(List.of(plain(id(3)), plain(id(2)), plain(id(1))));
    Collections.sort(sorted);
    eq("?uuids=" + String.join("%2C", sorted), seen.get(0).get("query"), "query");
    eq("QuillmoraBadge/1.0", seen.get(0).get("agent"), "agent");
    eq(0xFF8800, b.decorate(id(1)), "rank colour");
    eq(0xFFFFFF, b.decorate(id(2)), "no rank: white");
    eq(null, b.decorate(id(3)), "not a user");
    check(infos.contains("2 of the 3 players in the TAB list use Quillmora"), "count logged: " + infos);
    check(infos.contains("The TAB list hook works: the logo is drawn next to Quillmora players"), "hook logged");

    // The same list: again only after 20 s.
    clk.now += 19_999;
    check(!b.round(), "same list within 20 s");
    clk.now += 1;
    check(b.round(), "same list after 20 s");
    // A changed list: after 3 s.
    g.players = List.of(id(1), id(2));
    clk.now += 2_999;
    check(!b.round(), "changed list within 3 s");
    clk.now += 1;
    check(b.round(), "changed list after 3 s");
    eq(3, Runner.seen("/api/lookup").size(), "three requests in all");

    // colors off: white at once, no new lookup.
    Files.writeString(b.config().file(), "{\"enabled\": true, \"colors\": false}");
    b.config().reload();
    eq(0xFFFFFF, b.decorate(id(1)), "colors off");
    // enabled off: no badge, the cache is cleared.
    Files.writeString(b.config().file(), "{\"enabled\": false, \"colors\": true}");
    b.config().reload();
    eq(null, b.decorate(id(1)), "disabled");
    check(!b.round(), "disabled: no lookup");
    check(b.cache().isEmpty(), "disabled clears the cache");
  }

  public static void testLeavingTheServerClearsBadges() throws Exception {
    Runner.setFake("{\"users\":{\"" + plain(id(5)) + "\":{\"uuid\":\"" + plain(id(5)) + "\",\"name\":\"E\"}}}");
    FakeGame g = new FakeGame();
    Clock clk = new Clock();
    QmBadge b = badge(g, clk);
    g.players = List.of(id(5));
    b.round();
    check(b.decorate(id(5)) != null, "badge while connected");
    g.connected = false;
    b.round();
    check(b.cache().isEmpty(), "cache cleared on leaving");
    // Back on a server, the same list is looked up again at once (the last list was forgotten).
    g.connected = true;
    clk.now += 3000;
    check(b.round(), "looked up again");
  }

  public static void testFailuresWaitLongerAndWarnOncePerMinute() throws Exception {
    captureLog();
    String users = "{\"users\":{\"" + plain(id(1)) + "\":{\"uuid\":\"" + plain(id(1)) + "\",\"name\":\"A\"}}}";
    for (String mode : new String[] {"status", "huge", "nousers", "garbage"}) {
      for (boolean changed : new boolean[] {true, false}) {
        String what = mode + (changed ? " changed" : " same");
        Runner.setFake(users);
        Runner.setFake("{\"lookupFailure\":null}");
        FakeGame g = new FakeGame();
        Clock clk = new Clock();
        QmBadge b = badge(g, clk);
        g.players = List.of(id(1));
        check(b.round(), what + ": first lookup");
        check(b.decorate(id(1)) != null, what + ": cached");
        Runner.setFake("{\"lookupFailure\":\"" + mode + "\"}");
        if (changed) g.players = List.of(id(1), id(2));
        clk.now += changed ? 3000 : 20_000;
        check(b.round(), what + ": tried");
        eq(0xFFFFFF, b.decorate(id(1)), what + ": the cache is left as it was");
        long wait = changed ? 13_000 : 30_000;
        clk.now += wait - 1;
        check(!b.round(), what + ": not before " + wait + " ms");
        clk.now += 1;
        check(b.round(), what + ": retried after " + wait + " ms");
      }
    }
    check(warnings.contains(QmBadge.WARNING), "warned");
    // Failures less than a minute apart give one warning.
    warnings.clear();
    Runner.setFake("{\"lookupFailure\":\"status\"}");
    FakeGame g = new FakeGame();
    Clock clk = new Clock();
    QmBadge b = badge(g, clk);
    g.players = List.of(id(1));
    clk.now += 120_000;
    b.round();
    clk.now += 30_000;
    check(b.round(), "second failure");
    eq(1L, warnings.stream().filter(QmBadge.WARNING::equals).count(), "one warning per minute");
    clk.now += 30_001;
    check(b.round(), "third failure");
    eq(2L, warnings.stream().filter(QmBadge.WARNING::equals).count(), "again after a minute");
  }

  public static void testTheThreadLooksUpWithinSeconds() throws Exception {
    Runner.setFake("{\"users\":{\"" + plain(id(9)) + "\":{\"uuid\":\"" + plain(id(9)) + "\",\"name\":\"I\",\"rank\":{\"name\":\"R\",\"color\":\"#00ff00\"}}}}");
    FakeGame g = new FakeGame();
    g.players = List.of(id(9));
    Path dir = tempDir();
    QmBadge b = new QmBadge(g, dir, Runner.fakeUrl, System::currentTimeMillis);
    long t0 = System.currentTimeMillis();
    b.startThread();
    try {
      check(Runner.waitFor(3000, () -> b.decorate(id(9)) != null), "badge within 3 s");
      long took = System.currentTimeMillis() - t0;
      check(took >= 900, "not before the first second: " + took);
      check(Files.exists(dir.resolve("quillmora-badge.json")), "config created by the thread");
      // Turning colours off in the file shows within a second or two, without a lookup.
      int before = Runner.seen("/api/lookup").size();
      Files.writeString(dir.resolve("quillmora-badge.json"), "{\"enabled\": true, \"colors\": false}");
      check(Runner.waitFor(2500, () -> Integer.valueOf(0xFFFFFF).equals(b.decorate(id(9)))), "white within a second");
      eq(before, Runner.seen("/api/lookup").size(), "no new lookup");
    } finally {
      b.stopThread();
    }
    eq(0x00FF00, b.cache().get(id(9)), "cached colour");
    eq(StandardCharsets.UTF_8.name(), "UTF-8", "charset");
  }

  /** The rank colour: "#" and six hex digits only; anything else is white (no rank, no colour). */
  static final Object[][] COLOURS = {
    {"\"#12AB34\"", 0x12AB34}, {"\"#ff8800\"", 0xFF8800}, {"\" #00ff00 \"", 0x00FF00}, {"\"red\"", 0xFFFFFF},
    {"\"#-1\"", 0xFFFFFF}, {"\"#12AB3\"", 0xFFFFFF}, {"\"#12AB345\"", 0xFFFFFF}, {"\"12AB34\"", 0xFFFFFF},
    {"\"#+12AB3\"", 0xFFFFFF}, {"\"#\"", 0xFFFFFF}, {"\"\"", 0xFFFFFF}, {"1193012", 0xFFFFFF}, {"null", 0xFFFFFF},
  };

  static String oneUser(UUID u, String colourJson) {
    return "{\"users\":{\"" + plain(u) + "\":{\"rank\":{\"name\":\"R\",\"color\":" + colourJson + "}}}}";
  }

  public static void testBadgeColoursTakeOnlyHashAndSixHexDigits() {
    for (Object[] c : COLOURS) {
      String body = oneUser(id(1), (String) c[0]);
      eq(c[1], Lookup.parse(body).get(id(1)), "badge colour of " + c[0]);
      // The clients read the same reply with the same code.
      eq(c[1], com.quillmora.master.QmNet.parse(body).get(id(1)).color, "client colour of " + c[0]);
      eq(c[1], com.quillmora.legacy.QmNet.parse(body).get(id(1)).color, "1.21 client colour of " + c[0]);
    }
  }

  public static void testOneDeadlineForTheWholeRequest() throws Exception {
    // Each byte comes well within any per-read time-out, but the whole reply would take about
    // 100 s: the request ends at its deadline, in the head or in the body.
    String body = "{\"users\":{}}" + " ".repeat(300);
    String[] replies = {
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + body.length() + "\r\n\r\n" + body,
      "HTTP/1.1 200 OK\r\nContent-Length: " + body.length() + "\r\n\r\n",
    };
    for (int k = 0; k < replies.length; k++) {
      AtomicBoolean closed = new AtomicBoolean();
      AtomicInteger sent = new AtomicInteger();
      byte[] reply = (k == 1 ? replies[1] + body : replies[0]).getBytes(StandardCharsets.ISO_8859_1);
      // The second sends its head at once and trickles the body.
      int port = trickle(reply, k == 1 ? replies[1].length() : 0, 250, closed, sent);
      try {
        Http.get("http://127.0.0.1:" + port + "/api/lookup?uuids=x", "T", 5000, 1200, 500_000);
        throw new AssertionError("a trickled reply was taken (" + k + ")");
      } catch (SocketTimeoutException expected) {
        check(expected.getMessage().contains("1200 ms"), "names the deadline: " + expected.getMessage());
      }
      check(Runner.waitFor(5000, closed::get), "the connection was dropped (" + k + ")");
      check(sent.get() < reply.length, "not all was sent (" + k + ")");
    }
  }

  public static void testTheNameLookupCountsInTheDeadline() throws Exception {
    // A lookup that hangs: the request still ends at its deadline. Were the lookup outside it, the
    // request would wait for the lookup and then get its reply from the server below.
    String users = "{\"users\":{}}";
    String reply = "HTTP/1.1 200 OK\r\nContent-Length: " + users.length() + "\r\n\r\n" + users;
    int port = trickle(reply.getBytes(StandardCharsets.ISO_8859_1), 0, 0, new AtomicBoolean(), new AtomicInteger());
    java.util.concurrent.CountDownLatch release = new java.util.concurrent.CountDownLatch(1);
    Http.Resolver hanging = host -> {
      try {
        release.await(20, java.util.concurrent.TimeUnit.SECONDS);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
      return InetAddress.getLoopbackAddress();
    };
    try {
      Http.get("http://qm-lookup.test:" + port + "/api/lookup?uuids=x", "T", 5000, 1200, 500_000, hanging);
      throw new AssertionError("the reply came after a hanging name lookup");
    } catch (SocketTimeoutException expected) {
      check(expected.getMessage().contains("1200 ms"), "names the deadline: " + expected.getMessage());
    } finally {
      release.countDown();
    }
    // A lookup that answers is used, and one that fails is the request's failure.
    eq(200, Http.get("http://qm-lookup.test:" + port + "/", "T", 5000, 5000, 500_000, host -> InetAddress.getLoopbackAddress()).status,
        "looked up by the resolver");
    try {
      Http.get("http://qm-lookup.test:1/", "T", 5000, 5000, 500_000, host -> {
        throw new java.net.UnknownHostException(host);
      });
      throw new AssertionError("an unknown host was reached");
    } catch (java.net.UnknownHostException expected) {
      eq("qm-lookup.test", expected.getMessage(), "the lookup's own failure");
    }
  }

  public static void testOnlyThePlayersAskedAboutAreKept() throws Exception {
    captureLog();
    // The service names a player the request did not ask about.
    Runner.setFake("{\"users\":{\"" + plain(id(1)) + "\":{\"uuid\":\"" + plain(id(1)) + "\",\"name\":\"A\"},\"" + plain(id(2))
        + "\":{\"uuid\":\"" + plain(id(2)) + "\",\"name\":\"B\"}},\"lookupFailure\":\"extra\"}");
    FakeGame g = new FakeGame();
    g.players = List.of(id(1));
    QmBadge b = badge(g, new Clock());
    check(b.round(), "looked up");
    eq(java.util.Set.of(id(1)), b.cache().keySet(), "badge cache");
    eq(null, b.decorate(id(2)), "no badge for a player not asked about");
    check(infos.contains("1 of the 1 players in the TAB list use Quillmora"), "count: " + infos);
    // The clients' lookup keeps only the asked ones too.
    com.quillmora.master.QmNet net = new com.quillmora.master.QmNet(new com.quillmora.master.QmNet.GameView() {
      @Override
      public boolean connected() {
        return true;
      }

      @Override
      public List<UUID> players() {
        return List.of(id(1));
      }
    }, Runner.fakeUrl, () -> true, () -> true);
    eq(com.quillmora.master.QmNet.ROUND_MS, net.round(), "client round");
    eq(java.util.Set.of(id(1)), net.cache().keySet(), "client cache");
  }

  /**
   * A one-connection server on loopback that answers `reply`: its first `fast` bytes at once, then
   * one byte every `gapMs`. `closed` is set when the client hung up before all was sent.
   */
  static int trickle(byte[] reply, int fast, long gapMs, AtomicBoolean closed, AtomicInteger sent) throws IOException {
    ServerSocket ss = new ServerSocket(0, 1, InetAddress.getLoopbackAddress());
    Thread t = new Thread(() -> {
      try (ServerSocket server = ss; Socket s = server.accept()) {
        InputStream in = s.getInputStream();
        byte[] head = new byte[4096];
        int n = 0;
        while (n < 4 || !new String(head, n - 4, 4, StandardCharsets.ISO_8859_1).equals("\r\n\r\n")) {
          if (in.read(head, n++, 1) < 0) return;
        }
        OutputStream out = s.getOutputStream();
        out.write(reply, 0, fast);
        out.flush();
        sent.addAndGet(fast);
        for (int i = fast; i < reply.length; i++) {
          out.write(reply[i]);
          out.flush();
          sent.incrementAndGet();
          if (gapMs > 0) Thread.sleep(gapMs);
        }
      } catch (IOException e) {
        closed.set(true);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    }, "trickle");
    t.setDaemon(true);
    t.start();
    return ss.getLocalPort();
  }

  public static void testRepliesInPiecesAndWithoutLength() throws Exception {
    String users = "{\"users\":{\"" + plain(id(3)) + "\":{\"rank\":{\"color\":\"#0000ff\"}}}}";
    String[] replies = {
      // Chunked, in two pieces with an extension and a trailer.
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Integer.toHexString(10) + ";x=1\r\n" + users.substring(0, 10)
          + "\r\n" + Integer.toHexString(users.length() - 10) + "\r\n" + users.substring(10) + "\r\n0\r\nX-T: 1\r\n\r\n",
      // No length: the body runs to the end of the connection.
      "HTTP/1.0 200 OK\r\n\r\n" + users,
    };
    for (String r : replies) {
      AtomicBoolean closed = new AtomicBoolean();
      int port = trickle(r.getBytes(StandardCharsets.ISO_8859_1), 0, 0, closed, new AtomicInteger());
      eq(0x0000FF, Lookup.fetch("http://127.0.0.1:" + port, plain(id(3))).get(id(3)), "read: " + r.substring(0, 30));
    }
    // Cut short and oversized replies fail, and so do lengths that leave the body's end unclear
    // (negative, signed, repeated, not a number), though the body would read to the end.
    String[] bad = {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{}", "HTTP/1.1 200 OK\r\nContent-Length: 600000\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "garbage\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n" + users,
      "HTTP/1.1 200 OK\r\nContent-Length: +" + users.length() + "\r\n\r\n" + users,
      "HTTP/1.1 200 OK\r\nContent-Length: " + users.length() + "\r\nContent-Length: " + users.length() + "\r\n\r\n" + users,
      "HTTP/1.1 200 OK\r\nContent-Length: 1" + "0".repeat(30) + "\r\n\r\n" + users,
      "HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n" + users};
    for (String r : bad) {
      int port = trickle(r.getBytes(StandardCharsets.ISO_8859_1), 0, 0, new AtomicBoolean(), new AtomicInteger());
      try {
        Lookup.fetch("http://127.0.0.1:" + port, plain(id(3)));
        throw new AssertionError("took " + r);
      } catch (IOException expected) {
        // A lookup problem.
      }
    }
  }
}
