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
  // Read through an options file the player linked (shared between instances).
  const fs::path file = instance_entry_of(instance_id, "", kOptionsFile, Access::read);
  std::optional<std::string> text = read_file_bounded_opt(file, kMaxOptionsBytes, Links::follow);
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

OptionsCopy copy_options(std::string_view from_id, std::string_view to_id) {
  validate_name(from_id);
  validate_name(to_id);
  if (from_id == to_id) throw Error("Pick a different instance");
  const fs::path from = instance_dir(from_id);
  const fs::path to = instance_dir(to_id);
  std::error_code ec;
  fs::create_directories(to, ec);
  throw_if(ec);

  OptionsCopy out;
  for (const std::string_view name : kOptionsFiles) {
    // Read through a link the player made; a pipe or device under the name is refused by name,
    // never taken for a file that is not there.
    const fs::path source = instance_entry(from, "", name, Access::read);
    const auto info = platform::entry_info(source);
    if (!info || info->is_dir) continue;
    if (info->is_link) {
      if (is_folder_through_links(source)) continue;
    } else if (!info->is_file) {
      throw Error(special_file_text(name));
    }
    std::string content;
    try {
      content = read_file_bounded(source, kMaxOptionsBytes, info->is_link ? Links::follow : Links::never);
    } catch (const Error& e) {
      rethrow_in_instance(e, source, name);
    }
    // Nothing is written through a link of the target: that file is skipped, named, and the
    // others go on. A write that fails otherwise (a full disk, a folder in the file's place) is
    // the failure reported, naming the file.
    if (is_link_entry(to / utf8_path(name))) {
      out.skipped.push_back(linked_entry_text(name));
      continue;
    }
    const fs::path target = instance_entry(to, "", name);
    try {
      write_file_replacing(target, content);
    } catch (const Error& e) {
      rethrow_in_instance(e, target, name);
    }
    ++out.copied;
  }
  if (out.copied == 0 && !out.skipped.empty()) throw Error(out.skipped.front());
  if (out.copied == 0) throw Error("The source instance has no saved options yet. Start it once first");
  return out;
}

}  // namespace qm
