#pragma once
// Exclusive creation of a file whose data need not wait for the disk when it is closed: a new
// name that replaces nothing (a copy into a new folder) risks no earlier data on a power cut.
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/platform.hpp"

namespace qm::platform {

// As create_file_exclusive; finish() closes without waiting for the disk.
[[nodiscard]] std::unique_ptr<NewFile> create_file_exclusive_unsynced(const fs::path& p, std::error_code& ec);

}  // namespace qm::platform
