#pragma once
// JSON with declared member order kept, and the two verbs for reading it:
// require_* fails with a clear text, get_*_or gives a default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm {

using Json = nlohmann::ordered_json;

// Parses exactly one JSON value (nesting up to 128 levels, only white space after it).
// Failure text: the reader's message, " at line ", line, " column ", column.
[[nodiscard]] Json parse_json(std::string_view text);

// As parse_json, into members sorted by name rather than kept in order: each insertion and
// lookup is logarithmic instead of linear, for large documents that are only read (asset indexes
// with thousands of members).
[[nodiscard]] nlohmann::json parse_json_unordered(std::string_view text);

// As parse_json, and also notes every member name given more than once inside one object, as a
// JSON pointer to that member ("/params/loader"), in the order the repeats appear. The value
// keeps the last of the repeated members. Hosts parse requests with this, so that a command can
// refuse a key given twice (Args::duplicate_members), which the parsed value alone cannot show.
[[nodiscard]] Json parse_json(std::string_view text, std::vector<std::string>& duplicate_keys);

// An HTTP reply body as JSON: "Failed to read JSON: {}" on a parse failure.
[[nodiscard]] Json read_json_body(std::string_view body);

// Members of an object. `what` names the document in the error text.
[[nodiscard]] const Json& require_member(const Json& obj, std::string_view key, std::string_view what);
[[nodiscard]] std::string require_string(const Json& obj, std::string_view key, std::string_view what);
[[nodiscard]] std::string get_string_or(const Json& obj, std::string_view key, std::string_view fallback);
[[nodiscard]] std::optional<std::string> get_string(const Json& obj, std::string_view key);
[[nodiscard]] std::optional<std::uint64_t> get_u64(const Json& obj, std::string_view key);
[[nodiscard]] bool get_bool_or(const Json& obj, std::string_view key, bool fallback);

}  // namespace qm
