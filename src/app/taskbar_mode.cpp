/*
 * Turns a small settings file into one of two fixed mode names.
 */
#include "app/taskbar_mode.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"

namespace qm {

std::string read_taskbar_mode() {
  fs::path file;
  // run_startup calls this outside any try block, so data_dir()'s Error must end here.
  try {
    file = data_dir() / "taskbar-mode.txt";
  } catch (const Error&) {
    return "together";
  }
  const auto text = read_file(file, Links::follow);
  if (!text) return "together";
  return trim_ascii_space(*text) == "separate" ? "separate" : "together";
}

}  // namespace qm
