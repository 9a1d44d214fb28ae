/*
 * Reads a command's JSON arguments as typed values and throws qm::Error when one is missing or of
 * the wrong kind. The value readers look a key up through required() or optional(), which tell the
 * observer first, and then check the type themselves or in a decode_ helper shared by the required
 * and optional forms. Nothing is cached or changed, so arguments may be read in any order; the
 * first bad one read decides the error.
 */
#include "core/args.hpp"

#include <atomic>

#include "core/error.hpp"
#include "core/utf8_text.hpp"

namespace qm {

namespace {

std::atomic<ArgsObserver> g_observer{nullptr};

// The pointer is loaded once into a local, so a switch to nullptr on another thread between the
// test and the call cannot make this call a null pointer. The acquire load pairs with the release
// store in set_args_observer, so what the setter wrote before it is visible to the observer.
void observe(std::string_view command, std::string_view key, std::string_view kind) {
  if (const ArgsObserver o = g_observer.load(std::memory_order_acquire)) o(command, key, kind);
}

// Arguments that the commands take as whole file or folder paths.
bool is_path_key(std::string_view key) {
  for (const std::string_view k : {"path", "src", "dest", "javaPath", "file", "target", "source"}) {
    if (key == k) return true;
  }
  return false;
}

// The relay's "path" is a web address path that the relay checks itself, with its own texts.
bool names_web_path(std::string_view command) { return command == "net_api" || command == "net_file"; }

// Commands whose own check refuses a path holding a NUL, with the text of their own refusal (the
// import source check, the archive preview).
bool checks_nul_itself(std::string_view command) {
  for (const std::string_view c :
       {"source_sizes", "list_source_worlds", "import_folder", "read_instance_file", "extract_instance_file"}) {
    if (command == c) return true;
  }
  return false;
}

// Words the found value for type_mismatch: true becomes "boolean `true`" and -3 becomes "integer
// `-3`", while lists and objects give only their kind.
std::string unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      // Quoted as JSON, cut as every repeated outside text is.
      return "string " + Json(shown_text(v.get_ref<const std::string&>())).dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

void set_args_observer(ArgsObserver observer) { g_observer.store(observer, std::memory_order_release); }

std::string Args::type_mismatch(const Json& found, std::string_view expected) {
  return "invalid type: " + unexpected(found) + ", expected " + std::string(expected);
}

void Args::invalid(std::string_view key, std::string_view description) const {
  throw Error("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
              "`: " + std::string(description));
}

// A key present with null counts as found, so its refusal comes from the caller's type check as
// "invalid type: null, ...". Arguments that are not an object read as a missing key. The reference
// points into args_ and is valid only as long as that JSON lives.
const Json& Args::required(std::string_view key, std::string_view kind) const {
  observe(command_, key, kind);
  if (args_.is_object()) {
    const auto it = args_.find(key);
    if (it != args_.end()) return *it;
  }
  throw Error("command " + std::string(command_) + " missing required key " + std::string(key));
}

const Json* Args::optional(std::string_view key, std::string_view kind) const {
  observe(command_, key, kind);
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string Args::decode_text(std::string_view key, const Json& v) const {
  if (!v.is_string()) invalid(key, type_mismatch(v, "a string"));
  std::string text = v.get<std::string>();
  // A file path with a NUL would be cut short there by the system and name another file.
  if (is_path_key(key) && !names_web_path(command_) && !checks_nul_itself(command_) &&
      text.find('\0') != std::string::npos) {
    throw Error("invalid path");
  }
  return text;
}

// The parser stores non-negative integers as unsigned, and is_number_integer() is true for both
// signs, so the unsigned test must come first. Then -1 gets the "invalid value" text, while 5.0 is
// a float and falls through to "invalid type", even though its value is whole.
std::uint64_t Args::decode_whole(std::string_view key, const Json& v) const {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    invalid(key, "invalid value: integer `" + std::to_string(v.get<std::int64_t>()) + "`, expected u64");
  }
  invalid(key, type_mismatch(v, "u64"));
}

// One item that is not a string refuses the whole list, and the text names the argument but not
// the item's position. An empty list is accepted.
std::vector<std::string> Args::decode_texts(std::string_view key, const Json& v) const {
  if (!v.is_array()) invalid(key, type_mismatch(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) invalid(key, type_mismatch(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string Args::text(std::string_view key) const { return decode_text(key, required(key, "text")); }

bool Args::flag(std::string_view key) const {
  const Json& v = required(key, "switch");
  if (!v.is_boolean()) invalid(key, type_mismatch(v, "a boolean"));
  return v.get<bool>();
}

// Integers are accepted too and converted, so those beyond 2^53 may lose their last digits;
// whole() keeps them exact.
double Args::number(std::string_view key) const {
  const Json& v = required(key, "number");
  if (!v.is_number()) invalid(key, type_mismatch(v, "f64"));
  return v.get<double>();
}

std::uint64_t Args::whole(std::string_view key) const { return decode_whole(key, required(key, "whole number")); }

std::optional<std::string> Args::opt_text(std::string_view key) const {
  const Json* v = optional(key, "optional text");
  if (v == nullptr) return std::nullopt;
  return decode_text(key, *v);
}

// Only absence and null mean false; a value of another type, such as 0 or "true", still throws.
bool Args::opt_flag(std::string_view key) const {
  const Json* v = optional(key, "optional switch");
  if (v == nullptr) return false;
  if (!v->is_boolean()) invalid(key, type_mismatch(*v, "a boolean"));
  return v->get<bool>();
}

std::optional<std::uint64_t> Args::opt_whole(std::string_view key) const {
  const Json* v = optional(key, "optional whole number");
  if (v == nullptr) return std::nullopt;
  return decode_whole(key, *v);
}

std::vector<std::string> Args::texts(std::string_view key) const { return decode_texts(key, required(key, "list of texts")); }

// An absent list gives nullopt and a present empty one gives an empty vector, so the caller can
// tell them apart.
std::optional<std::vector<std::string>> Args::opt_texts(std::string_view key) const {
  const Json* v = optional(key, "optional list of texts");
  if (v == nullptr) return std::nullopt;
  return decode_texts(key, *v);
}

std::vector<std::string> Args::duplicate_members(std::string_view key) const {
  return duplicates_under(Json::json_pointer() / std::string(key));
}

std::vector<std::string> Args::duplicate_members(std::string_view key, std::size_t index) const {
  return duplicates_under(Json::json_pointer() / std::string(key) / index);
}

// Keeps the pointers exactly one level below `parent`: for "/params", "/params/name" yields
// "name", while "/params/a/b" is passed over because its parent is "/params/a". The empty pointer
// names the whole document and has no last member, so it is tested before back(), which would
// throw. Without a list from the constructor the answer is empty.
std::vector<std::string> Args::duplicates_under(const Json::json_pointer& parent) const {
  std::vector<std::string> out;
  if (duplicate_keys_ == nullptr) return out;
  for (const auto& text : *duplicate_keys_) {
    const Json::json_pointer at(text);
    if (!at.empty() && at.parent_pointer() == parent) out.push_back(at.back());
  }
  return out;
}

// Only the outer form is checked here. `kind` serves both as the observer's kind and as the
// expected type in the refusal.
const Json& Args::structure(std::string_view key, std::string_view kind) const {
  const Json& v = required(key, kind);
  if (!v.is_object() && !v.is_array()) invalid(key, type_mismatch(v, kind));
  return v;
}

}  // namespace qm
