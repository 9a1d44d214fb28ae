#pragma once
#include <string_view>

namespace qm {

// Appends one line "[<unix seconds>] <message>" to "ui.log" in the data folder. The message loses
// its control characters and its secrets (mask_secrets) and is cut to 300 characters; a file past 200,000 bytes starts
// afresh. Only a regular file is appended to (never through a link, never waiting on a pipe); when the name holds
// anything else, or the write fails, the line is dropped and nothing is thrown.
void ui_log(std::string_view message);

}  // namespace qm
