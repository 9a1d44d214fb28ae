package com.quillmora.badge;

import java.util.List;
import java.util.UUID;

/** What the lookup thread asks of the game; the per-build hook code answers it. */
public interface GameView {
  /** Whether the client is connected to a server. */
  boolean connected();

  /** The UUIDs of the player-list entries in the game's order. */
  List<UUID> players();
}
