#pragma once
// Unpacking the native code of a launch into the instance's flat natives folder.
#include <filesystem>
#include <vector>

#include "launch/libraries.hpp"

namespace qm {

namespace fs = std::filesystem;

// Deletes and refills `natives_dir` from the jars, in order: every file entry lands under its last
// name component (a later one replaces an earlier one), except folders, entries under "META-INF",
// entries that start with one of the jar's exclusions, and names that are absolute, carry a drive,
// or climb out with "..". Stops at the first failure with the system's or the zip reader's text.
void extract_natives(const std::vector<NativeJar>& jars, const fs::path& natives_dir);

// The natives step of a launch: extract_natives when there are jars; otherwise only makes sure the
// folder exists and leaves what it holds.
void prepare_natives(const std::vector<NativeJar>& jars, const fs::path& natives_dir);

}  // namespace qm
