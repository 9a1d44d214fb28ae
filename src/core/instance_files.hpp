#pragma once
// Removing one content file of an instance.
#include <string_view>

namespace qm {

// Removes one file from a content folder; a missing file is no failure.
void remove_mod(std::string_view instance_id, std::string_view folder, std::string_view filename);

}  // namespace qm
