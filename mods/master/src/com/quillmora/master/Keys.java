package com.quillmora.master;

/** The client's key bindings: name, default key, code (USB HID usage ids of game version 26.3). */
public final class Keys {
  private Keys() {}

  public static final String CATEGORY = "master";
  public static final String[][] BINDINGS = {
    {"key.quillmoramaster.openmenu", "Right Shift", "229"},
    {"key.quillmoramaster.zoom", "C", "6"},
    {"key.quillmoramaster.lobby", "F6", "63"},
    {"key.quillmoramaster.partychat", "F7", "64"},
    {"key.quillmoramaster.allchat", "F8", "65"},
    {"key.quillmoramaster.freelook", "Left Alt", "226"},
  };

  /** The command each quick key sends. */
  public static String quickCommand(String binding) {
    switch (binding) {
      case "key.quillmoramaster.lobby": return "lobby";
      case "key.quillmoramaster.partychat": return "chat party";
      case "key.quillmoramaster.allchat": return "chat all";
      default: return null;
    }
  }
}
