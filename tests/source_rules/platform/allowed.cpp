// A fixture for the source_rules check (not built): the platform layer may call the system.
FILE* f = fopen(name, "rb");
