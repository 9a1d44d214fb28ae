#pragma once
// Decoding of a command's arguments by key and kind, with the exact refusal texts:
// "command {} missing required key {}" and "invalid args `{}` for command `{}`: {}".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm {

// Told of every argument a command reads, with its key and kind ("text", "switch", "number",
// "whole number", "optional text", "optional switch", "optional whole number", "list of texts",
// "optional list of texts" or a structure's kind), before it is decoded; from any thread. The test
// host learns from it which arguments each command takes. nullptr (the default) tells no one.
using ArgsObserver = void (*)(std::string_view command, std::string_view key, std::string_view kind);
void set_args_observer(ArgsObserver observer);

class Args {
 public:
  Args(std::string_view command, const Json& args) : command_(command), args_(args) {}
  // With the member names that the request's text gave twice (JSON pointers, see parse_json).
  Args(std::string_view command, const Json& args, const std::vector<std::string>& duplicate_keys)
      : command_(command), args_(args), duplicate_keys_(&duplicate_keys) {}

  [[nodiscard]] std::string text(std::string_view key) const;
  [[nodiscard]] bool flag(std::string_view key) const;  // a "switch"
  [[nodiscard]] double number(std::string_view key) const;
  [[nodiscard]] std::uint64_t whole(std::string_view key) const;
  [[nodiscard]] std::optional<std::string> opt_text(std::string_view key) const;
  [[nodiscard]] std::optional<std::uint64_t> opt_whole(std::string_view key) const;
  [[nodiscard]] bool opt_flag(std::string_view key) const;  // an "optional switch": false when absent or null
  [[nodiscard]] std::vector<std::string> texts(std::string_view key) const;
  [[nodiscard]] std::optional<std::vector<std::string>> opt_texts(std::string_view key) const;

  // A structured argument: the value must be present and an object (or an array of its fields in
  // order, which the caller may also accept); `kind` reads like "struct LaunchParams".
  // Returns the raw value; the caller decodes its fields and reports with `invalid`.
  [[nodiscard]] const Json& structure(std::string_view key, std::string_view kind) const;

  [[nodiscard]] std::string_view command() const { return command_; }

  // The member names that the request's text gave twice directly inside the object of argument
  // `key`, in the order met. The parsed value keeps only one of each, so a structured argument
  // that must refuse repeats asks here.
  [[nodiscard]] std::vector<std::string> duplicate_members(std::string_view key) const;
  // The same for the object at `index` of the list under `key`.
  [[nodiscard]] std::vector<std::string> duplicate_members(std::string_view key, std::size_t index) const;

  // Throws the "invalid args" text for `key` with the reader's description.
  [[noreturn]] void invalid(std::string_view key, std::string_view description) const;

  // The description of a mismatch: "invalid type: string \"x\", expected a string".
  [[nodiscard]] static std::string type_mismatch(const Json& found, std::string_view expected);

 private:
  // The value of a required key; throws the missing-key text when absent.
  [[nodiscard]] const Json& required(std::string_view key, std::string_view kind) const;
  // The value of an optional key; nullptr when absent or null.
  [[nodiscard]] const Json* optional(std::string_view key, std::string_view kind) const;
  [[nodiscard]] std::string decode_text(std::string_view key, const Json& v) const;
  [[nodiscard]] std::uint64_t decode_whole(std::string_view key, const Json& v) const;
  [[nodiscard]] std::vector<std::string> decode_texts(std::string_view key, const Json& v) const;

  std::string_view command_;
  const Json& args_;
  const std::vector<std::string>* duplicate_keys_ = nullptr;
  [[nodiscard]] std::vector<std::string> duplicates_under(const Json::json_pointer& parent) const;
};

}  // namespace qm
