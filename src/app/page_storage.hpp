#pragma once
// Whether the web view's own storage database holds what the pages wrote. The engine takes a
// page's write into its memory at once and puts it into its database a moment later; when that
// write fails (a full disk) the page is never told and the change is gone at the next start. The
// pages ask here after a burst of writes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

// A value as the page holds it: its key and the SHA-1 (lower-case hex) of its UTF-16LE code
// units, which is how the engine keeps a value in its database.
struct PageValue {
  std::string key;
  std::string digest;
};

// The largest write made to see whether the storage's folder takes one.
inline constexpr std::uint64_t kLargestWriteCheck = 64ull << 20;

// {"missing": the keys whose value the database does not hold as the page does, "refused": null,
// or the system's text of a write of `bytes` bytes (at least one block, at most kLargestWriteCheck)
// into the database's folder that failed}. A missing key with "refused" null is a write still on
// its way (a slow disk); with a text, it is a write the disk refused. A database that cannot be
// read holds nothing.
[[nodiscard]] Json check_page_storage(const fs::path& database, const std::vector<PageValue>& values,
                                      std::uint64_t bytes);

}  // namespace qm
