#pragma once
// The one way the program runs a PowerShell script: a script file the caller has written, run
// hidden, with its inputs only in "QM_" environment variables (never spliced into script text).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

// One script input: a name beginning with "QM_" and its value.
using ScriptInputs = std::vector<std::pair<std::string, std::string>>;

// The bytes of each stream a script run keeps; the rest is read and dropped.
inline constexpr std::size_t kScriptOutputKept = 1u << 20;

struct ScriptResult {
  std::optional<int> status;  // nullopt when the interpreter ended without one (killed)
  std::string output;         // standard output bytes (the first kScriptOutputKept)
  std::string error_output;   // standard error bytes (the first kScriptOutputKept)
};

// Runs `script` with "-NoProfile -NonInteractive -ExecutionPolicy Bypass -File <script>" and waits
// for it. The status is not judged here. Fails with "program not found" when the interpreter is
// missing, else with the operating system's text when it cannot be started. Blocking: call it
// from the blocking pool in asynchronous commands.
[[nodiscard]] ScriptResult run_powershell_script(const fs::path& script, const ScriptInputs& inputs);

}  // namespace qm
