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
  if (info && !info->is_dir && !info->is_file) throw Error(special_file_text(kOptionsFile));
  if (info && info->is_file) {
    const std::optional<std::string> old = read_file_bounded_opt(file, kMaxOptionsBytes, Links::never);
    if (!old || !is_utf8(*old)) throw Error("options.txt could not be read as text, so it was left unchanged");
  }
  // Errors name the file in the instance, never the data folder's path.
  try {
    // A copy that cannot be made fails the write before the options are touched.
    if (info && info->is_file) keep_old_copy(file);
    write_file_replacing(file, text);
  } catch (const Error& e) {
    rethrow_in_instance(e, file, kOptionsFile);
  }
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
    // A link is not followed (it may lead out of the instance) and is refused by name, as is a
    // pipe or device under the name: neither is taken for a file that is not there.
    const fs::path source = instance_entry(from, "", name);
    const auto info = platform::entry_info(source);
    if (!info || info->is_dir) continue;
    if (!info->is_file) throw Error(special_file_text(name));
    std::string content;
    try {
      content = read_file_bounded(source, kMaxOptionsBytes, Links::never);
    } catch (const Error& e) {
      rethrow_in_instance(e, source, name);
    }
    // A write that fails (a full disk, a folder in the file's place) is the failure reported,
    // naming the file.
    const fs::path target = instance_entry(to, "", name);
    try {
      write_file_replacing(target, content);
    } catch (const Error& e) {
      rethrow_in_instance(e, target, name);
    }
    ++copied;
  }
  if (copied == 0) throw Error("The source instance has no saved options yet. Start it once first");
  return copied;
}

}  // namespace qm
