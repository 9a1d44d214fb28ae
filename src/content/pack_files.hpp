#pragma once
// The files a Modrinth modpack lists: each with its download addresses in the pack's order (only
// those under the allowed prefixes), fetched in parallel, every redirect checked, each file
// verified by its SHA-1 and written beside its target before it is renamed into place.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/cdn.hpp"
#include "net/http.hpp"

namespace qm {

struct PackFile {
  std::string path;                   // relative to the instance folder, as the pack names it
  std::filesystem::path target;       // the instance folder joined with `path`
  std::vector<std::string> urls;      // the allowed addresses, in the pack's order
  std::string sha1;                   // 40 hex digits
  std::optional<std::uint64_t> size;  // the size the pack claims
};

// Makes every file present: a file already there with the claimed size (or any file there when
// no size is claimed) is kept; otherwise the addresses are tried in order, three rounds, and the
// first that answers with the right content wins; a host that once ran into the read time-out is
// asked last for the rest of the batch; a redirect is followed only as far as redirect_targets
// allows for the address asked. At most `max_bytes` are written in all (a transfer that would
// pass it stops). Fails with "Could not download {path} ({why})", where {why} is the one
// address's last failure or each address's, "; " between them; or with "The pack's files are
// larger than they claim". `progress(done, total)` is called with 0
// first, then after every 20th finished file and after the last one.
void download_pack_files(const HttpSettings& settings, const std::vector<PackFile>& files,
                         const std::vector<PackPrefix>& allowed, std::uint64_t max_bytes,
                         const std::function<void(std::uint64_t done, std::uint64_t total)>& progress);

}  // namespace qm
