/*
 * Deletes one entry from an instance's content folder; the filename and folder pass their checks
 * before the path is looked up or removed.
 */
#include "core/instance_files.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/platform.hpp"

namespace qm {

void remove_mod(std::string_view instance_id, std::string_view folder, std::string_view filename) {
  validate_name(filename);
  const fs::path dir = instance_dir(instance_id);
  const fs::path file = dir / std::string(check_content_folder(folder)) / std::string(filename);
  if (!platform::entry_info(file)) return;
  throw_if(platform::remove_file(file));
}

}  // namespace qm
