#pragma once
// Reading the command line at start-up: argument values, the special start modes and the
// process's taskbar identity.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// The argument right after the first argument equal to `name` (exact match; the program path
// is searched too). nullopt when the name is absent or the last argument.
[[nodiscard]] std::optional<std::string> arg_value(std::span<const std::string> args, std::string_view name);

// "--selftest" counts only as the first argument after the program path.
[[nodiscard]] bool is_selftest_start(std::span<const std::string> args);

// The first argument after the program path whose lower-case form ends with ".qminst".
[[nodiscard]] std::optional<std::string> archive_arg(std::span<const std::string> args);

// True when the start takes part in the single-instance check: the program path alone, or any
// start with an archive path.
[[nodiscard]] bool uses_single_instance(std::span<const std::string> args);

// An id usable in the taskbar identity: non-empty, ASCII letters and digits only.
[[nodiscard]] bool is_identity_id(std::string_view id);

inline constexpr std::string_view kDefaultIdentity = "Quillmora.Launcher";

// "Quillmora.Launcher", "Quillmora.{launch}" or, in separate mode with a valid account,
// "Quillmora.{launch}.{account}". `taskbar_mode` is asked only when the launch id is valid.
[[nodiscard]] std::string taskbar_identity(std::span<const std::string> args,
                                           const std::function<std::string()>& taskbar_mode);

}  // namespace qm
