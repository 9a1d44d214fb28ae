#pragma once
// `SkinData`: a skin lookup answer and the content of a skin cache file.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qm {

struct SkinData {
  std::string name;
  std::string skin;          // PNG bytes as padded standard Base64
  std::optional<bool> slim;  // unknown for a fallback answer
  std::optional<std::string> cape;
  std::string source;  // "mojang", "cache" or "backup"
};

// {name, skin, slim, cape, source} in that order.
[[nodiscard]] Json skin_data_json(const SkinData& data);
// The compact JSON text of `data`, as the cache file holds it.
[[nodiscard]] std::string write_skin_data(const SkinData& data);

// A cache file's text as SkinData: exactly one object with text name, skin and source, slim
// true/false/null and cape text/null when present; unknown members are ignored, a member
// given twice or anything but white space after the object makes it unusable (nullopt).
[[nodiscard]] std::optional<SkinData> read_skin_data(std::string_view text);

}  // namespace qm
