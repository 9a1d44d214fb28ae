#pragma once
// Reading the command line at start-up: the special start modes and the process's taskbar
// identity. Argument values and the archive path follow the launch-argument rules.
#include <functional>
#include <string>
#include <string_view>

#include "app/launch_args.hpp"

namespace qm {

// "--selftest" counts only as the first argument after the program path.
[[nodiscard]] bool is_selftest_start(const CommandLine& argv);

// True when the start takes part in the single-instance check: every start but the self-test and
// uninstall mode (which runs beside the copy that holds the lock); with an archive path always.
[[nodiscard]] bool uses_single_instance(const CommandLine& argv);

// An id usable in the taskbar identity: non-empty, ASCII letters and digits only (any length).
[[nodiscard]] bool is_identity_id(std::string_view id);

inline constexpr std::string_view kDefaultIdentity = "Quillmora.Launcher";

// "Quillmora.Launcher", "Quillmora.{launch}" or, in separate mode with a valid account,
// "Quillmora.{launch}.{account}". `taskbar_mode` is asked only when the launch id is valid.
[[nodiscard]] std::string taskbar_identity(const CommandLine& argv, const std::function<std::string()>& taskbar_mode);

}  // namespace qm
