/*
 * Converts skin answers to and from JSON text. Reading is strict: the text must parse, be an
 * object without repeated top-level members and hold the expected types, or the whole record is
 * refused.
 */
#include "auth/skin_data.hpp"

#include <set>

#include "core/error.hpp"

namespace qm {
namespace {

// True when the top-level object names one member twice (the JSON reader keeps the last).
bool has_repeated_member(std::string_view text) {
  bool repeated = false;
  // Holds one set per open object, so a size of 1 means the top level. In {"a":{"x":1},"x":2} the
  // inner x is not recorded and nothing repeats, while {"a":1,"a":2} fails the second insert.
  std::vector<std::set<std::string>> seen;
  const nlohmann::json::parser_callback_t cb = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& value) {
    switch (event) {
      case nlohmann::json::parse_event_t::object_start:
        seen.emplace_back();
        break;
      case nlohmann::json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case nlohmann::json::parse_event_t::key:
        if (seen.size() == 1 && !seen.back().insert(value.get<std::string>()).second) repeated = true;
        break;
      default:
        break;
    }
    return true;
  };
  // The false turns off parse exceptions; only the callback's finding matters here.
  const auto parsed = nlohmann::json::parse(text, cb, false);
  (void)parsed;
  return repeated;
}

}  // namespace

Json skin_data_json(const SkinData& data) {
  Json j = Json::object();
  j["name"] = data.name;
  j["skin"] = data.skin;
  j["slim"] = data.slim ? Json(*data.slim) : Json(nullptr);
  j["cape"] = data.cape ? Json(*data.cape) : Json(nullptr);
  j["source"] = data.source;
  return j;
}

std::string write_skin_data(const SkinData& data) { return skin_data_json(data).dump(); }

std::optional<SkinData> read_skin_data(std::string_view text) {
  Json j;
  try {
    j = parse_json(text);
  } catch (const Error&) {
    return std::nullopt;
  }
  if (!j.is_object() || has_repeated_member(text)) return std::nullopt;
  SkinData d;
  // Each key is paired with the field it fills, and one missing or non-text member refuses the
  // record.
  for (const auto& [key, out] : {std::pair{"name", &d.name}, {"skin", &d.skin}, {"source", &d.source}}) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    *out = it->get<std::string>();
  }
  // An absent slim and a null one both stay unknown; a value of another type refuses the record.
  if (const auto it = j.find("slim"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    d.slim = it->get<bool>();
  }
  if (const auto it = j.find("cape"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    d.cape = it->get<std::string>();
  }
  return d;
}

}  // namespace qm
