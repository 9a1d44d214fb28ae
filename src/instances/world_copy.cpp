#include "instances/world_copy.hpp"

#include <array>
#include <cstdio>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "instances/unique_child_name.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

// A name no other copy (in this process or another) picks at the same time.
std::string temporary_name() {
  std::array<std::uint8_t, 8> bytes{};
  platform::os_random(bytes);
  std::string name = ".";
  char hex[3];
  for (const std::uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    name += hex;
  }
  return name + std::string(kPartialSuffix);
}

void remove_quietly(const fs::path& p) {
  std::error_code ignored;
  fs::remove_all(p, ignored);
}

}  // namespace

bool is_partial_name(std::string_view name) { return name.ends_with(kPartialSuffix); }

std::string copy_dir_as_new(const fs::path& from, const fs::path& folder, const NameCandidates& candidate) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  throw_if(ec);
  // Start at the first name that is free now; the rename below settles a later clash.
  std::uint64_t i = 0;
  for (std::string name = candidate(i); !name.empty() && names_something(folder / name); name = candidate(++i)) {
  }
  if (candidate(i).empty()) return "";

  const fs::path tmp = folder / temporary_name();
  try {
    copy_dir_recursive(from, tmp);
  } catch (const Error&) {
    remove_quietly(tmp);
    throw;
  }
  for (;; ++i) {
    const std::string name = candidate(i);
    if (name.empty()) break;
    ec = platform::rename_no_replace(tmp, folder / name);
    if (!ec) return name;
    if (ec != std::errc::file_exists && ec != std::errc::directory_not_empty) {
      remove_quietly(tmp);
      throw_if(ec);
    }
  }
  remove_quietly(tmp);
  return "";
}

}  // namespace qm
