#include "instances/instance_folder.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/leftovers.hpp"
#include "platform/platform.hpp"

namespace qm {

void copy_instance_files(std::string_view from_id, std::string_view to_id) {
  const fs::path from = instance_dir(from_id);
  if (!platform::entry_info(from)) return;
  const fs::path to = instance_dir(to_id);
  if (from_id == to_id) throw Error("An instance cannot be copied onto itself");
  // A new copy is marked until whole; a copy over an existing folder replaces file by file, each
  // through a temporary name, so no file there is ever cut short.
  NewFolder folder(to);
  copy_dir_recursive(from, to, {}, folder.fresh());
  folder.done();
}

void delete_instance_files(const Running& running, std::string_view instance_id) {
  const fs::path dir = instance_dir(instance_id);
  if (running.contains(instance_id)) throw Error("The instance is running");
  if (!platform::entry_info(dir)) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
  throw_if(ec);
}

std::vector<std::string> list_instance_folders(const std::filesystem::path& data) {
  std::vector<std::string> out;
  wait_for_leftover_cleanup();
  std::error_code ec;
  std::filesystem::directory_iterator it(data / "instances", ec);
  if (ec) return out;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(path_to_string(it->path().filename()));
  }
  return out;
}

}  // namespace qm
