#pragma once
// The one check of an archive entry's name before it becomes a path below the folder it is
// unpacked into (instance archives, modpack overrides and file lists, and what an export writes).
// Every segment is read the way Windows reads it, on every system, since an archive made here may
// be opened there: Windows drops trailing dots and blanks (".. " is ".."), and some names open a
// device.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct EntryNameFault {
  bool outside;      // the name leads out of the folder (or carries a root, drive or stream)
  std::string what;  // what is wrong, as the end of a sentence: "points outside the instance folder"
};

// What is wrong with a relative name separated by "/" (a "\" counts as a character Windows does
// not allow); nullopt when it can be written as it is.
[[nodiscard]] std::optional<EntryNameFault> entry_name_fault(std::string_view name);

// "The archive entry {entry} {what}", with control characters and bad UTF-8 made visible.
[[nodiscard]] std::string entry_refusal(std::string_view entry, std::string_view what);

// The files one unpack writes: refuses an archive that names one file twice, or puts a file where
// another entry needs a folder. Names are compared as the system compares them (without letter
// case on Windows).
class UnpackedNames {
 public:
  // Throws qm::Error naming `entry` when its `target` (relative, "/"-separated) clashes.
  void add(std::string_view entry, std::string_view target);

 private:
  std::map<std::string, std::string> files_;    // compared name -> the entry that writes it
  std::map<std::string, std::string> folders_;  // compared name -> the first entry below it
};

}  // namespace qm
