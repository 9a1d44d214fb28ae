#pragma once
// Downloads of mods and modpacks from the allowed address prefixes: the first address and every
// redirect must begin with one of them, and the body streams into "<target>.part" beside its
// target while its digests are computed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "net/http.hpp"

namespace qm {

// The Modrinth CDN prefix (scheme, host, "/"): the one address setting that mod installs,
// modpack installs and modpack exports compare addresses with.
[[nodiscard]] std::string modrinth_cdn_prefix();

// Byte comparison, case-sensitive: `url` is at least as long as the prefix and begins with it,
// and nothing after the prefix can lead the request elsewhere: no "." or ".." path segment (also
// spelt "%2e"), which the HTTP client folds away before sending, no backslash (also spelt "%5c"),
// no control character or blank.
[[nodiscard]] bool url_has_prefix(std::string_view url, std::string_view prefix);
[[nodiscard]] bool url_has_any_prefix(std::string_view url, const std::vector<std::string>& prefixes);

// A prefix that a modpack's files may be listed under, with the prefixes (scheme, host, "/") of
// the hosts its service really sends its downloads on to (GitHub's release files live on its
// file hosts, behind a redirect with a signed address).
struct PackPrefix {
  std::string prefix;
  std::vector<std::string> redirect_hosts;
};
// The four pack prefixes in the order they are tested: Modrinth's CDN, GitHub's site, GitHub's
// raw-content host and GitLab's site, each with its redirect hosts (all service addresses).
[[nodiscard]] std::vector<PackPrefix> pack_file_prefixes();
[[nodiscard]] std::vector<std::string> prefixes_of(const std::vector<PackPrefix>& prefixes);
// Where a redirect of `url` may lead: under any of the pack prefixes, or under the redirect hosts
// of the prefix that `url` itself lies under.
[[nodiscard]] std::vector<std::string> redirect_targets(std::string_view url, const std::vector<PackPrefix>& prefixes);

// A redirect's Location resolved against the address that answered it. A Location with a scheme
// of its own (any scheme) is taken as it stands, so "ftp:" or "file:" is never read as a path.
[[nodiscard]] std::string resolve_location(std::string_view base, std::string_view location);

// A download that asking again would not change: a redirect to an address that is not allowed,
// or too many redirects.
class DownloadRefused : public Error {
 public:
  using Error::Error;
};

// A download whose server stopped answering within the read time-out.
class DownloadTimedOut : public Error {
 public:
  using Error::Error;
};

struct FetchedFile {
  std::string sha512;  // 128 lower-case hex digits of the body
  std::string sha1;    // 40 lower-case hex digits of the body
  std::uint64_t size = 0;
};

// Sees each chunk of a body before it is written; false stops the transfer.
using ChunkGate = std::function<bool(std::size_t n)>;

// GETs `url` into "<target>.part", following redirects by hand (at most `settings.max_redirects`)
// and only to addresses under `allowed`, never from https to another scheme. `accept(got)` decides before the ".part"
// file is renamed over `target` (returning an error text refuses and removes it). Failures of the request are "Download
// failed: {}" (a DownloadTimedOut when the server stopped answering); a write failure is the system's text.
// `check_target` runs first, while this download holds its turn on `target` (a failure it throws ends the call before
// any request): a look at the target then never meets another download's rename onto it.
// Without `replace` the file is put in place only where nothing is: a target already there throws
// TargetExists (nothing of it is touched), even one that came while the body was fetched.
void fetch_to_file(const HttpSettings& settings, std::string_view url, const std::vector<std::string>& allowed,
                   const std::filesystem::path& target,
                   const std::function<std::optional<std::string>(const FetchedFile&)>& accept,
                   const ChunkGate& gate = nullptr, const std::function<void()>& check_target = nullptr,
                   bool replace = true);

}  // namespace qm
