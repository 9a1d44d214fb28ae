// A fixture for the source_rules check (not built): each line bypasses the platform layer.
#include <fstream>
std::ifstream in(file);
FILE* f = fopen(name.c_str(), "rb");
const char* home = std::getenv("HOME");
std::system(command.c_str());
const std::string text = path.filename().string();
fs::remove_all(natives, ec);
// Not bypasses: the archive library's entry reader, a member named system and a helper named like one.
zip_file_t* z = zip_fopen_index(za, 0, 0);
info.system();
remove_all_quietly(tmp);
