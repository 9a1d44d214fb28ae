#include "instances/import_file.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/utf8_text.hpp"
#include "platform/paths.hpp"

namespace qm {

std::string import_file(std::string_view instance_id, std::string_view folder, std::string_view path) {
  const std::string_view content = check_content_folder(folder);
  refuse_nul(path);
  const fs::path source = utf8_path(path);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) throw Error("Not a file");
  const std::string name = platform::path_bytes(source.filename());
  if (name.empty() || !is_utf8(name)) throw Error("Bad file name");
  validate_name(name);

  const fs::path inst = instance_dir(instance_id);
  naming_inside(inst, [&] {
    // A content folder the player linked is where the file goes; a file there that is a link is
    // refused by name (not replaced, not written through).
    (void)make_instance_folder(inst, content, Access::add);
    const fs::path target = instance_entry(inst, content, name, Access::add);
    // Copying a file onto itself would truncate it first.
    if (fs::equivalent(source, target, ec)) return;
    // Written beside under a private name and renamed, so a cut copy never stands under the real
    // name and a planted link is replaced, never written through.
    copy_file_safely(source, target, Links::follow);
  });
  return name;
}

}  // namespace qm
