#pragma once
// The desktop shell's scripts: each job is a fixed PowerShell script carried in the program,
// written to a file of its own for every run and run hidden with its inputs only in QM_
// variables; where PowerShell is not the system's shell the platform does the same job natively.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/powershell.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace fs = std::filesystem;

// Runs the script `name` ("make-shortcut.ps1", ...) with `inputs`. In PowerShell the script is
// written into `folder` (created when missing) under a name no other run shares, run, and removed
// again. Throws qm::Error with the system's text when the script cannot be written or the
// interpreter cannot be started.
[[nodiscard]] ScriptResult run_shell_script(std::string_view name, const fs::path& folder, const ScriptInputs& inputs);

// The helpers every shell script uses (LnkAumid and Set-QmAumid, Get-QmAumid, Get-QmLinks), kept
// once and put before each script's own text.
inline constexpr std::string_view kScriptPrelude = "qm-prelude.ps1";

// The text of the script `name` as it is written and run: the prelude, then the script's own text.
[[nodiscard]] std::string shell_script_text(std::string_view name);

// Output decoded as UTF-8 (invalid bytes replaced), split into lines, each trimmed, empty ones dropped.
[[nodiscard]] std::vector<std::string> collect_output_lines(std::string_view output);

// Why a script failed: its standard error decoded as UTF-8 and trimmed; when that is empty, its
// standard output the same way; when both are empty, its exit code. Cut as cut_error_text does.
[[nodiscard]] std::string error_text_of(const ScriptResult& r);

// The longest text of a script's failure that a reply repeats, in characters.
inline constexpr std::size_t kErrorTextChars = 1000;
// The text (valid UTF-8) cut to `max_chars` characters, the last an ellipsis when cut.
[[nodiscard]] std::string cut_error_text(std::string_view text, std::size_t max_chars = kErrorTextChars);

// What a job made, told from what an earlier run left: the versions of the files it is to make,
// read before it runs (nullopt where there is none yet).
[[nodiscard]] std::vector<std::optional<platform::FileVersion>> file_versions(const std::vector<fs::path>& files);
// Whether `file` is there as a plain file (no link) that the run since `before` made: new, or
// written anew. A file left as it was, printed again or not, was not made by this run.
[[nodiscard]] bool made_since(const fs::path& file, const std::optional<platform::FileVersion>& before);

}  // namespace qm
