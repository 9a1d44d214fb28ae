#include "app/taskbar_mode.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"

namespace qm {

std::string read_taskbar_mode() {
  fs::path file;
  try {
    file = data_dir() / "taskbar-mode.txt";
  } catch (const Error&) {
    return "together";
  }
  const auto text = read_file(file);
  if (!text) return "together";
  const auto first = text->find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "together";
  const auto last = text->find_last_not_of(" \t\r\n\f\v");
  return text->substr(first, last - first + 1) == "separate" ? "separate" : "together";
}

}  // namespace qm
