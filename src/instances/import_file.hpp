#pragma once
// Copying an outside file (one dropped onto the window) into a content folder of an instance.
#include <string>
#include <string_view>

namespace qm {

// The name under which the file now lies in the folder. A file of the same name is replaced; the
// file itself (already in the folder) is left as it is.
[[nodiscard]] std::string import_file(std::string_view instance_id, std::string_view folder, std::string_view path);

}  // namespace qm
