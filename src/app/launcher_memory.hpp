#pragma once
// The launcher's own memory use, measured by the script "memory.ps1": the working set of this
// process and of the WebView2 processes it started.
#include <string_view>

#include "core/json.hpp"

namespace qm {

// Writes "memory.ps1" into the data folder, runs it with QM_PID and replies its reading
// {app, web, procs} as printed. Blocking. Fails with the data folder's or the OS text, the
// runner's text, or "Could not read the memory use" when the output is not JSON.
[[nodiscard]] Json launcher_memory();

// The script's standard output as JSON: decoded as UTF-8 (bad sequences become U+FFFD), white
// space trimmed, leading byte-order marks dropped. "Could not read the memory use" otherwise.
[[nodiscard]] Json parse_memory_output(std::string_view output);

}  // namespace qm
