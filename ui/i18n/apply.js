// Loading ends by painting the page once more with every block's settings.
applySettings();
