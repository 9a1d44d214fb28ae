/*
 * Turns the launch request into a LaunchParams, from either an object with named fields or an
 * array with the values in fixed order. One table drives both forms: each row holds a key, whether
 * it is required, and a function that reads the value through a FieldReader into its member. The
 * reader reports a refusal through the Args it was given, so the first bad value ends the
 * decoding.
 */
#include "launch/launch_params.hpp"

#include <array>
#include <functional>
#include <limits>

namespace qm {
namespace {

// Reads one field's value; the description of a refusal is thrown through `args.invalid`.
class FieldReader {
 public:
  // Keeps a reference and a view, so the reader must not outlive the arguments or the key text.
  FieldReader(const Args& args, std::string_view key) : args_(args), key_(key) {}

  [[nodiscard]] std::string text(const Json& v) const {
    if (!v.is_string()) fail(Args::type_mismatch(v, "a string"));
    return v.get<std::string>();
  }
  [[nodiscard]] std::uint32_t u32(const Json& v) const {
    // Unsigned values are tested first because only they can fit: 4294967295 passes and 4294967296
    // is refused. A negative integer such as -1 reaches the second test, and 2.5 or a text ends as
    // a type mismatch.
    if (v.is_number_unsigned()) {
      const std::uint64_t n = v.get<std::uint64_t>();
      if (n > std::numeric_limits<std::uint32_t>::max()) {
        fail("invalid value: integer `" + std::to_string(n) + "`, expected u32");
      }
      return static_cast<std::uint32_t>(n);
    }
    if (v.is_number_integer())
      fail("invalid value: integer `" + std::to_string(v.get<std::int64_t>()) + "`, expected u32");
    fail(Args::type_mismatch(v, "u32"));
  }
  [[nodiscard]] bool boolean(const Json& v) const {
    if (!v.is_boolean()) fail(Args::type_mismatch(v, "a boolean"));
    return v.get<bool>();
  }
  [[nodiscard]] std::optional<std::string> opt_text(const Json& v) const {
    if (v.is_null()) return std::nullopt;
    return text(v);
  }
  // A command line goes whole to the system shell, which would take a NUL for its end and run only
  // what comes before it: one holding a NUL is refused, as a name holding one is.
  [[nodiscard]] std::optional<std::string> opt_command(const Json& v, std::string_view field) const {
    std::optional<std::string> line = opt_text(v);
    if (line && line->find('\0') != std::string::npos) {
      fail("invalid value: a NUL character in `" + std::string(field) + "`, expected a command line without one");
    }
    return line;
  }
  [[nodiscard]] std::optional<std::uint32_t> opt_u32(const Json& v) const {
    if (v.is_null()) return std::nullopt;
    return u32(v);
  }
  // The readers above have no return after calling this, so `args_.invalid` has to throw.
  [[noreturn]] void fail(std::string_view description) const { args_.invalid(key_, description); }

 private:
  const Args& args_;
  std::string_view key_;
};

struct Field {
  std::string_view key;
  bool required;
  // Stores the value in its member, or refuses it through the reader.
  std::function<void(LaunchParams&, const FieldReader&, const Json&)> read;
};

// The fields in their declared order (the order of an array form too).
const std::array<Field, 16>& fields() {
  // Built once and kept for the program's life, so the pointers that `field_named` hands out stay
  // valid. Row order is part of the request format: moving a row changes what an array form means.
  // A new row also needs the array size here and the "16 elements" text in `decode_array` changed.
  static const std::array<Field, 16> table{{
      {"instanceId", true, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.instance_id = r.text(v); }},
      {"mcVersion", true, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.mc_version = r.text(v); }},
      {"loader", true, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.loader = r.text(v); }},
      {"ramMb", true, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.ram_mb = r.u32(v); }},
      {"javaPath", false, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.java_path = r.opt_text(v); }},
      {"jvmArgs", false, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.jvm_args = r.opt_text(v); }},
      {"username", true, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.username = r.text(v); }},
      {"uuid", false, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.uuid = r.opt_text(v); }},
      {"accessToken", false,
       [](LaunchParams& p, const FieldReader& r, const Json& v) { p.access_token = r.opt_text(v); }},
      {"userType", false, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.user_type = r.opt_text(v); }},
      {"width", false, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.width = r.opt_u32(v); }},
      {"height", false, [](LaunchParams& p, const FieldReader& r, const Json& v) { p.height = r.opt_u32(v); }},
      {"fullscreen", false,
       [](LaunchParams& p, const FieldReader& r, const Json& v) { p.fullscreen = !v.is_null() && r.boolean(v); }},
      // The empty text joins no server.
      {"join", false,
       [](LaunchParams& p, const FieldReader& r, const Json& v) {
         // With the empty text reset here, later code needs to test only whether `join` is set.
         p.join = r.opt_text(v);
         if (p.join && p.join->empty()) p.join.reset();
       }},
      {"preCmd", false,
       [](LaunchParams& p, const FieldReader& r, const Json& v) { p.pre_cmd = r.opt_command(v, "preCmd"); }},
      {"postCmd", false,
       [](LaunchParams& p, const FieldReader& r, const Json& v) { p.post_cmd = r.opt_command(v, "postCmd"); }},
  }};
  return table;
}

const Field* field_named(std::string_view key) {
  for (const auto& f : fields()) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

LaunchParams decode_object(const Args& args, std::string_view key, const Json& obj) {
  const FieldReader reader(args, key);
  // A field given twice; other keys, repeated or not, are ignored like any unknown key.
  for (const auto& repeated : args.duplicate_members(key)) {
    // Repeats are looked for before any value is read, so a duplicate is reported ahead of a wrong
    // type or a missing field.
    if (field_named(repeated) != nullptr) reader.fail("duplicate field `" + repeated + "`");
  }
  LaunchParams p;
  for (const auto& [name, value] : obj.items()) {
    // A required field given as null is refused by its reader, while an optional one ends up as if
    // it had been left out.
    if (const Field* f = field_named(name)) f->read(p, reader, value);
  }
  // Comes after the reading, so a wrong type is reported before a missing field; of several
  // missing fields, the first in table order is named.
  for (const auto& f : fields()) {
    if (f.required && !obj.contains(f.key)) reader.fail("missing field `" + std::string(f.key) + "`");
  }
  return p;
}

// Each row needs its element, optional ones included: an unused `javaPath` is sent as null in the
// fifth place, not left out.
LaunchParams decode_array(const Args& args, std::string_view key, const Json& arr) {
  const FieldReader reader(args, key);
  const auto& table = fields();
  if (arr.size() < table.size()) {
    reader.fail("invalid length " + std::to_string(arr.size()) + ", expected struct LaunchParams with 16 elements");
  }
  if (arr.size() > table.size()) {
    reader.fail("invalid length " + std::to_string(arr.size()) + ", expected fewer elements in array");
  }
  LaunchParams p;
  // The length checks above make `arr[i]` valid for each row.
  for (std::size_t i = 0; i < table.size(); ++i) table[i].read(p, reader, arr[i]);
  return p;
}

}  // namespace

LaunchParams decode_launch_params(const Args& args, std::string_view key) {
  const Json& v = args.structure(key, "struct LaunchParams");
  // Whatever is not an object is read as an array, so `args.structure` has to let through only
  // these two.
  return v.is_object() ? decode_object(args, key, v) : decode_array(args, key, v);
}

}  // namespace qm
