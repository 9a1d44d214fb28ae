#pragma once
// SHA-1 checks of what the launcher downloads and runs (runtime manifests, loader installers).
#include <filesystem>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace qm::loader_checksum {

// 40 lower-case hex digits.
[[nodiscard]] std::string sha1_hex(std::string_view data);
// The SHA-1 of a file's content; throws qm::Error with the system's text.
[[nodiscard]] std::string file_sha1_hex(const std::filesystem::path& file);

// The checksum a Maven repository publishes beside a file ("<url>.sha1"): its first word,
// which must be 40 hex digits. Throws "Download failed ({}): {}" as a JSON fetch does, or
// "Bad checksum file {}" when the reply holds no SHA-1.
[[nodiscard]] std::string fetch_published_sha1(HttpClient& client, std::string_view file_url);

}  // namespace qm::loader_checksum
