#include "desktop/self_install.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "desktop/registration.hpp"
#include "desktop/scripts.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::string_view kVersionFile = "quillmora.version";

std::vector<unsigned long> version_parts(std::string_view v) {
  std::vector<unsigned long> parts;
  std::istringstream in{std::string(trim_ascii_space(v))};
  for (std::string p; std::getline(in, p, '.');) {
    try {
      parts.push_back(std::stoul(p));
    } catch (const std::exception&) {
      parts.push_back(0);
    }
  }
  return parts;
}

// The version the copy in the install folder says it is, when that is newer than this program;
// a version file without the program beside it names nothing installed.
std::optional<std::string> newer_version_in(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_regular_file(folder / std::string(platform::installed_program_name()), ec)) return std::nullopt;
  const auto text = read_file(folder / std::string(kVersionFile), Links::follow);
  if (!text || version_parts(*text) <= version_parts(kProgramVersion)) return std::nullopt;
  return std::string(trim_ascii_space(*text)).substr(0, 40);
}

// What this start found: a newer installed version it left alone.
std::mutex& offer_mutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::optional<std::string>& offer_slot() {
  static auto* v = new std::optional<std::string>();
  return *v;
}

// Whether the running program is the installed one. The system gives the running program's path
// resolved (links followed, no "//" or "/./"), while the install path is built from the
// environment as written: both are compared as the system resolves them, as one file when the
// installed one exists, and on Windows also without regard to letter case.
bool same_place(const fs::path& program, const fs::path& installed) {
  std::error_code ec;
  if (fs::equivalent(program, installed, ec)) return true;
  const auto text = [](const fs::path& p) {
    std::error_code e;
    const fs::path r = fs::weakly_canonical(p, e);
    const std::string t = path_to_string(without_long_path_prefix(e ? p.lexically_normal() : r));
    return platform::windows_file_names() ? unicode_lower(t) : t;
  };
  return text(program) == text(installed);
}

}  // namespace

fs::path installed_version_file(const fs::path& local_app_data) {
  return installed_program(local_app_data).parent_path() / std::string(kVersionFile);
}

fs::path installed_program(const fs::path& local_app_data) {
  return local_app_data / "Programs" / "Quillmora" / std::string(platform::installed_program_name());
}

bool self_install(const fs::path& program, const std::optional<fs::path>& local_app_data, bool over_newer,
                  bool in_place) {
  if (!local_app_data) return false;
  const fs::path installed = installed_program(*local_app_data);
  if (same_place(program, installed)) return false;
  const fs::path folder = installed.parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;
  if (!over_newer) {
    if (auto newer = newer_version_in(folder)) {
      const std::lock_guard lock(offer_mutex());
      offer_slot() = std::move(newer);
      return false;
    }
  }

  platform::stop_installed_copies(installed);

  // Written beside and renamed over, so a copy cut short never leaves a broken program.
  bool copied = false;
  for (int attempt = 0; attempt < 8 && !copied; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    try {
      // Copied as a file, not read whole: the program is larger than any file the readers take.
      copy_file_safely(program, installed, Links::follow);
      copied = !platform::mark_executable(installed);
    } catch (const Error&) {
    }
  }
  if (!copied) return false;
  try {
    write_file_replacing(folder / std::string(kVersionFile), kProgramVersion, writer_part_suffix());
  } catch (const Error&) {
  }

  try {
    (void)run_shell_script("repoint.ps1", folder, {{"QM_EXE", path_to_string(installed)}});
  } catch (const Error&) {
    // no links changed
  }

  // A first start hands over in place where the system can (Linux), so whatever started it keeps
  // waiting for the window and gets its exit code. Either way the installed copy runs in the
  // install folder, so the folder it was started from (a USB stick) is not held.
  const std::map<std::string, std::string> takes_over{{kTakesOverVariable, "1"}};
  if (in_place) platform::hand_over_in_place(installed, folder, takes_over);
  try {
    platform::SpawnOptions o;
    o.program = installed;
    o.cwd = folder;
    o.discard_output = false;
    o.env = takes_over;
    (void)platform::spawn(o);
  } catch (const Error&) {
    return false;
  }
  return true;
}

bool first_start_install() {
  const auto exe = platform::current_exe();
  if (!exe) return false;
  return self_install(*exe, platform::local_app_data(), false, true);
}

std::optional<std::string> newer_installed() {
  const std::lock_guard lock(offer_mutex());
  return offer_slot();
}

bool install_over_newer() {
  if (!newer_installed()) throw Error("No newer version of Quillmora is installed");
  const auto exe = platform::current_exe();
  if (!exe) throw Error("Could not find this program's file");
  if (!self_install(*exe, platform::local_app_data(), true)) {
    throw Error("Could not replace the installed Quillmora. Close it and try again");
  }
  const std::lock_guard lock(offer_mutex());
  offer_slot().reset();
  return true;
}

}  // namespace qm
