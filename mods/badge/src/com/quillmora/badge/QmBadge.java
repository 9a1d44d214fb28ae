package com.quillmora.badge;

import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.UUID;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.LongSupplier;

/** The badge's cache and the lookup thread that fills it. */
public final class QmBadge {
  public static final String WARNING = "The Quillmora website did not answer the lookup (is it online? is the internet on?)";
  public static final long TICK_MS = 1000;
  public static final long CHANGED_GAP_MS = 3000;
  public static final long SAME_GAP_MS = 20_000;
  public static final long PENALTY_MS = 10_000;

  private static volatile QmBadge instance;

  private final GameView game;
  private final BadgeConfig config;
  private final String base;
  private final LongSupplier clock;
  private final Warnings warnings;
  private final Map<UUID, Integer> cache = new ConcurrentHashMap<>();
  private String lastList = "";
  private long lastLookup = 0;
  private boolean connected = false;
  private volatile boolean hookLogged = false;
  private Thread thread;

  public QmBadge(GameView game, Path configDir, String base, LongSupplier clock) {
    this.game = game;
    this.config = new BadgeConfig(configDir);
    this.base = base;
    this.clock = clock;
    this.warnings = new Warnings(clock);
  }

  /** Starts the one lookup thread of the game; later calls return the running one. */
  public static synchronized QmBadge start(GameView game, Path configDir) {
    if (instance != null) return instance;
    QmBadge b = new QmBadge(game, configDir, Http.base(), System::currentTimeMillis);
    b.startThread();
    instance = b;
    return b;
  }

  public static QmBadge get() {
    return instance;
  }

  public BadgeConfig config() {
    return config;
  }

  public Map<UUID, Integer> cache() {
    return cache;
  }

  public synchronized void startThread() {
    if (thread != null) return;
    Log.info("Quillmora Badge started (it asks " + base + " which TAB players use Quillmora)");
    thread = new Thread(this::loop, "Quillmora-Badge");
    thread.setDaemon(true);
    thread.start();
  }

  public synchronized void stopThread() {
    if (thread != null) thread.interrupt();
  }

  private void loop() {
    while (true) {
      try {
        Thread.sleep(TICK_MS);
      } catch (InterruptedException e) {
        return;
      }
      if (Thread.currentThread().isInterrupted()) return;
      try {
        config.reload();
        round();
      } catch (Exception | Error e) {
        warnings.warn("Quillmora Badge lookup problem: " + e);
      }
    }
  }

  /** One round after the second's sleep and the configuration's re-read. Returns whether it looked up. */
  public boolean round() {
    if (!game.connected() || !config.enabled) {
      if (connected) cache.clear();
      connected = false;
      lastList = "";
      return false;
    }
    connected = true;
    List<UUID> ids = game.players();
    if (ids == null || ids.isEmpty()) return false;
    String list = Lookup.listText(ids);
    boolean changed = !list.equals(lastList);
    long now = clock.getAsLong();
    boolean due = (changed && now - lastLookup >= CHANGED_GAP_MS) || now - lastLookup >= SAME_GAP_MS;
    if (!due) return false;
    lastLookup = now;
    Map<UUID, Integer> fresh;
    try {
      fresh = Lookup.fetch(base, list);
    } catch (Exception e) {
      warnings.warn(WARNING);
      lastLookup = now + PENALTY_MS;
      return true;
    }
    lastList = list;
    // Only the players asked about: a reply naming others must not badge them or swell the count.
    fresh.keySet().retainAll(Lookup.requested(ids));
    cache.keySet().retainAll(fresh.keySet());
    cache.putAll(fresh);
    if (changed) {
      int listed = list.isEmpty() ? 0 : list.split(",").length;
      Log.info(fresh.size() + " of the " + listed + " players in the TAB list use Quillmora");
    }
    return true;
  }

  /** The badge colour of a listed player, or null when the game's own name is kept. */
  public Integer decorate(UUID player) {
    if (!config.enabled || player == null) return null;
    Integer c = cache.get(player);
    if (c == null) return null;
    if (!hookLogged) {
      hookLogged = true;
      Log.info("The TAB list hook works: the logo is drawn next to Quillmora players");
    }
    return config.colors ? c : 0xFFFFFF;
  }
}
