package com.quillmora.badge;

import java.util.function.LongSupplier;

/** Warnings share one limit: one is written only when more than 60 seconds passed since the last. */
public final class Warnings {
  public static final long GAP_MS = 60_000;
  private final LongSupplier clock;
  private long last = Long.MIN_VALUE;

  public Warnings(LongSupplier clock) {
    this.clock = clock;
  }

  /** Returns whether the warning was written. */
  public synchronized boolean warn(String text) {
    long now = clock.getAsLong();
    if (last != Long.MIN_VALUE && now - last <= GAP_MS) return false;
    last = now;
    Log.warn(text);
    return true;
  }
}
