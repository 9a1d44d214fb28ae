package com.quillmora.master;

/** The module categories and their labels; FAV and NEW are only views of the menu. */
public enum Category {
  FAV("Favorites"), NEW("New"), HUD("HUD"), UTILITY("Utility"), VISUAL("Visual"), PERFORMANCE("Performance"),
  HYPIXEL("Hypixel"), SKYBLOCK("SkyBlock");

  public final String label;

  Category(String label) {
    this.label = label;
  }
}
