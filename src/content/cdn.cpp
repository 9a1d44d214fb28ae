/*
 * Checks addresses against prefixes and downloads one file under those checks. A caller builds a
 * list of allowed prefixes, and fetch_to_file requests the address, resolves each redirect with
 * resolve_location and tests the result with url_has_any_prefix before following it. The first
 * address is not tested here, so callers check it beforehand, as install_mod does with
 * url_has_prefix. The body is hashed while it is written, and the target changes only at the final
 * commit, after `accept` has agreed.
 */
#include "content/cdn.hpp"

#include <optional>

#include "core/error.hpp"
#include "download/download_sink.hpp"
#include "download/download_target_lock.hpp"
#include "download/sha1.hpp"
#include "net/endpoints.hpp"
#include "net/url_path.hpp"

namespace qm {

std::string modrinth_cdn_prefix() { return endpoint("modrinthCdn"); }

namespace {

// Only a letter may come first and the characters before the colon must fit a scheme, so "a/b:c"
// has none: the slash ends the scan.
bool has_scheme(std::string_view location) {
  const auto colon = location.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = location[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

}  // namespace

bool url_has_prefix(std::string_view url, std::string_view prefix) {
  // An empty prefix matches nothing; otherwise one blank setting would allow every address.
  if (prefix.empty() || url.size() < prefix.size() || url.substr(0, prefix.size()) != prefix) return false;
  // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and fail the 0x20
  // test.
  for (const unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  }
  // A backslash spelt "%5c": some servers and clients read it as a path separator.
  for (std::size_t at = url.find('%'); at != std::string_view::npos; at = url.find('%', at + 1)) {
    if (url.size() - at >= 3 && url[at + 1] == '5' && (url[at + 2] == 'c' || url[at + 2] == 'C')) return false;
  }
  return !has_dot_segment(url);
}

bool url_has_any_prefix(std::string_view url, const std::vector<std::string>& prefixes) {
  for (const auto& p : prefixes) {
    if (url_has_prefix(url, p)) return true;
  }
  return false;
}

std::vector<PackPrefix> pack_file_prefixes() {
  return {
      {modrinth_cdn_prefix(), {}},
      {endpoint("packGithub"),
       {endpoint("packGithubFiles"), endpoint("packGithubReleaseFiles"), endpoint("packGithubArchives")}},
      {endpoint("packGithubRaw"), {}},
      {endpoint("packGitlab"), {}},
  };
}

std::vector<std::string> prefixes_of(const std::vector<PackPrefix>& prefixes) {
  std::vector<std::string> out;
  for (const auto& p : prefixes) out.push_back(p.prefix);
  return out;
}

// An address under the packGithub prefix gets the four pack prefixes plus its three redirect
// hosts, seven in all; one under no prefix gets just the four.
std::vector<std::string> redirect_targets(std::string_view url, const std::vector<PackPrefix>& prefixes) {
  std::vector<std::string> out = prefixes_of(prefixes);
  for (const auto& p : prefixes) {
    if (!url_has_prefix(url, p.prefix)) continue;
    out.insert(out.end(), p.redirect_hosts.begin(), p.redirect_hosts.end());
    break;
  }
  return out;
}

std::string resolve_location(std::string_view base, std::string_view location) {
  if (has_scheme(location)) return std::string(location);
  const auto scheme_end = base.find("://");
  if (scheme_end == std::string_view::npos) return std::string(location);
  // Keeps the base's scheme with its colon, since the location brings its own "//".
  if (location.starts_with("//")) return std::string(base.substr(0, scheme_end + 1)) + std::string(location);
  const auto path_start = base.find('/', scheme_end + 3);
  // With no slash after the host, path_start is npos and the whole base is the origin.
  const std::string_view origin = base.substr(0, path_start);
  if (location.starts_with("/")) return std::string(origin) + std::string(location);
  // Relative to the folder of the base address (its query left out).
  std::string_view path = path_start == std::string_view::npos ? "/" : base.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  // For a base path "/a/b?x=1" and location "c", the query is cut, "/a/" is kept and the result
  // ends in "/a/c".
  return std::string(origin) + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(location);
}

void fetch_to_file(const HttpSettings& settings, std::string_view url, const std::vector<std::string>& allowed,
                   const std::filesystem::path& target,
                   const std::function<std::optional<std::string>(const FetchedFile&)>& accept, const ChunkGate& gate,
                   const std::function<void()>& check_target, bool replace) {
  HttpSettings one_hop = settings;
  // Redirects must come back to the loop below, which tests each one before anything is sent to
  // it.
  one_hop.max_redirects = 0;
  HttpClient client(one_hop);
  // Two downloads of one file in this process take turns on its ".part" file.
  const TargetLock lock(target);
  if (check_target) check_target();
  std::string current(url);
  for (long hop = 0;; ++hop) {
    // The sink, digest and size start anew on each hop, so a redirect's own body never counts
    // towards the file.
    DownloadSink sink(target);
    Sha512 sha512;
    std::uint64_t size = 0;
    HttpResponse resp;
    try {
      resp = client.send(HttpRequest{.url = current}, [&](std::string_view chunk) {
        sha512.update(chunk.data(), chunk.size());
        if (gate && !gate(chunk.size())) return false;
        size += chunk.size();
        return sink.write(chunk);
      });
    } catch (const HttpError& e) {
      sink.discard();
      // Asked first, so that a failed write is reported in its own words and not as a failed
      // request.
      if (sink.write_error()) throw Error(*sink.write_error());
      if (e.timed_out()) throw DownloadTimedOut(std::string("Download failed: ") + e.what());
      throw Error(std::string("Download failed: ") + e.what());
    }
    if (resp.status >= 300 && resp.status < 400) {
      sink.discard();
      const auto location = resp.headers.find("location");
      if (location == resp.headers.end()) throw Error("Download failed: " + resp.status_text());
      // With max_redirects 2, hops 0 and 1 are followed and a redirect answered on hop 2 throws:
      // three requests at most.
      if (hop >= settings.max_redirects) throw DownloadRefused("Download failed: " + current + ": Too Many Redirects");
      const std::string next = resolve_location(current, location->second);
      const bool downgraded = current.starts_with("https://") && !next.starts_with("https://");
      if (downgraded || !url_has_any_prefix(next, allowed)) {
        throw DownloadRefused("Download failed: " + current + ": redirected to an address that is not allowed");
      }
      current = next;
      continue;
    }
    if (resp.status >= 400) {
      sink.discard();
      HttpResponse shown = resp;
      // Each hop was a separate request to the client, so the starting address and the redirect
      // flag are filled in here for the error text.
      shown.first_url = std::string(url);
      shown.redirected = hop > 0;
      throw Error("Download failed: " + shown.status_text());
    }
    const FetchedFile fetched{sha512.hex(), sink.sha1_hex(), size};
    if (auto refusal = accept(fetched)) {
      sink.discard();
      throw Error(*refusal);
    }
    try {
      sink.commit(replace);
    } catch (const Error&) {
      sink.discard();
      // A bare rethrow keeps the exception's own type, which install_mod needs to catch
      // TargetExists.
      throw;
    }
    return;
  }
}

}  // namespace qm
