#pragma once
// Pictures of the game's items and blocks, read from a downloaded client jar in the shared folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

struct ClientJar {
  std::string version;
  fs::path jar;
};

// The jar of `version` when it is a valid name with a downloaded jar; otherwise the downloaded
// version whose folder name sorts last in byte order. Fails with "No Minecraft version is
// downloaded yet. Press Play on any instance once, then try again" when there is none.
[[nodiscard]] ClientJar locate_client_jar(const fs::path& data, const std::optional<std::string>& version);

// One picture as Base64 text: `kind` "item" or "block", `name` of a to z, 0 to 9 and "_".
[[nodiscard]] std::string item_icon(const std::optional<std::string>& version, std::string_view kind,
                                    std::string_view name);

// The reply {version, total, items: [{n, png}]} of one page of texture names that contain the
// query, in byte order; at most 200 per page, pictures of 40,000 bytes or more left out.
[[nodiscard]] Json list_item_textures(const std::optional<std::string>& version, std::string_view kind,
                                      std::string_view query, std::uint64_t offset, std::uint64_t limit);

}  // namespace qm
