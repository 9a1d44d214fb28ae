#pragma once
#include <string_view>

namespace qm {

// Appends one line "[<unix seconds>] <message>" to "ui.log" in the data folder. The message loses
// its control characters and is cut to 300 characters; a file past 200,000 bytes starts afresh.
void ui_log(std::string_view message);

}  // namespace qm
