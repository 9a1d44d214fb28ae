#include "instances/options.hpp"

#include <array>
#include <optional>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

constexpr std::string_view kOptionsFile = "options.txt";
constexpr std::array<std::string_view, 3> kOptionsFiles = {"options.txt", "optionsof.txt", "optionsshaders.txt"};

}  // namespace

std::string read_options(std::string_view instance_id, bool strict) {
  // An options file that is a link is refused by name.
  const fs::path file = instance_entry_of(instance_id, "", kOptionsFile);
  std::optional<std::string> text = read_file_bounded_opt(file, kMaxOptionsBytes, Links::never);
  if (text && is_utf8(*text)) return std::move(*text);
  // The editor asks to be told when a file is there but cannot be read as text, so that it does
  // not read as "never started".
  if (strict && platform::entry_info(file)) throw Error("options.txt could not be read as text");
  return "";
}

void write_options(std::string_view instance_id, std::string_view text) {
  if (text.size() > kMaxOptionsBytes) throw Error("options.txt is too big");
  const fs::path dir = instance_dir(instance_id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  throw_if(ec);

  const fs::path file = instance_entry(dir, "", kOptionsFile);
  const auto info = platform::entry_info(file);
  if (info && !info->is_dir) {
    const std::optional<std::string> old = read_file_bounded_opt(file, kMaxOptionsBytes, Links::never);
    if (!old || !is_utf8(*old)) throw Error("options.txt could not be read as text, so it was left unchanged");
    // A copy that cannot be made fails the write before the options are touched.
    keep_old_copy(file);
  }
  write_file_replacing(file, text);
}

std::uint64_t copy_options(std::string_view from_id, std::string_view to_id) {
  validate_name(from_id);
  validate_name(to_id);
  if (from_id == to_id) throw Error("Pick a different instance");
  const fs::path from = instance_dir(from_id);
  const fs::path to = instance_dir(to_id);
  std::error_code ec;
  fs::create_directories(to, ec);
  throw_if(ec);

  std::uint64_t copied = 0;
  for (const std::string_view name : kOptionsFiles) {
    // A link is not followed: it may lead out of the instance.
    const std::optional<std::string> content =
        read_file_bounded_opt(instance_entry(from, "", name), kMaxOptionsBytes, Links::never);
    if (!content) continue;
    // A write that fails (a full disk) is the failure reported, naming the file.
    write_file_replacing(instance_entry(to, "", name), *content);
    ++copied;
  }
  if (copied == 0) throw Error("The source instance has no saved options yet. Start it once first");
  return copied;
}

}  // namespace qm
