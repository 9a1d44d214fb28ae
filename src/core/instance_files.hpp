#pragma once
// Copying and deleting whole instance folders, and removing one content file.
#include <string_view>

namespace qm {

// Copies the folder of `from_id` over that of `to_id`. A source without a folder copies nothing.
// Equal ids are refused: a folder copied onto itself would be destroyed.
void copy_instance_files(std::string_view from_id, std::string_view to_id);

// Removes the folder of an instance; a missing folder is no failure.
void delete_instance_files(std::string_view instance_id);

// Removes one file from a content folder; a missing file is no failure.
void remove_mod(std::string_view instance_id, std::string_view folder, std::string_view filename);

}  // namespace qm
