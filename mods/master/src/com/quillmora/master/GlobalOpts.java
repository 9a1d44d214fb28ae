package com.quillmora.master;

/** The options of the whole client in the config's `globals`; a switch is on at 0.5 and above. */
public final class GlobalOpts {
  private final Config config;

  public GlobalOpts(Config config) {
    this.config = config;
  }

  public double hudScale() {
    return config.global("hudScale", 1);
  }

  public boolean shadow() {
    return config.global("shadow", 1) >= 0.5;
  }

  public boolean menuSounds() {
    return config.global("menuSounds", 1) >= 0.5;
  }

  public boolean menuAnim() {
    return config.global("menuAnim", 1) >= 0.5;
  }

  public double glass() {
    return config.global("glass", 0.7);
  }

  public boolean safe() {
    return config.global("safe", 0) >= 0.5;
  }

  public int deathsTotal() {
    return (int) config.global("deathsTotal", 0);
  }

  /** Animations run only when both the launcher's theme and the client's option allow them. */
  public boolean animate(Theme theme) {
    return theme.anim && menuAnim();
  }
}
