#include "core/instance_files.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/platform.hpp"

namespace qm {

void copy_instance_files(std::string_view from_id, std::string_view to_id) {
  const fs::path from = instance_dir(from_id);
  if (!platform::entry_info(from)) return;
  const fs::path to = instance_dir(to_id);
  if (from_id == to_id) throw Error("An instance cannot be copied onto itself");
  copy_dir_recursive(from, to);
}

void delete_instance_files(std::string_view instance_id) {
  const fs::path dir = instance_dir(instance_id);
  if (!platform::entry_info(dir)) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
  throw_if(ec);
}

void remove_mod(std::string_view instance_id, std::string_view folder, std::string_view filename) {
  validate_name(filename);
  const fs::path dir = instance_dir(instance_id);
  const fs::path file = dir / std::string(check_content_folder(folder)) / std::string(filename);
  if (!platform::entry_info(file)) return;
  throw_if(platform::remove_file(file));
}

}  // namespace qm
