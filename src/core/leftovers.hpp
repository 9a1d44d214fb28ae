#pragma once
// What a writer that died leaves behind, and its removal at start-up.
//
// Each copy of the program holds "locks/writer-<tag>.lock" in the data folder for its whole life
// (taken with its first temporary name). A temporary file or folder, or a new instance folder
// still marked as new, whose writer no longer holds its lock is a leftover; one of a live second
// copy is left alone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// The mark inside a folder that is being made (a new instance): it holds the writer's tag.
inline constexpr std::string_view kNewFolderMark = ".quillmora-new";

// Takes this process's writer lock in the data folder (once; later calls do nothing).
void hold_writer_lock();

// Whether the writer with that tag is this process or another live copy of the program.
[[nodiscard]] bool writer_alive(const fs::path& data, std::string_view tag);

// Whether `dir` is a folder still being made (it holds the mark).
[[nodiscard]] bool is_marked_new(const fs::path& dir);

// Removes the leftovers of dead writers below the data folder: temporary files and folders and
// marked new folders; also such temporary files at the top of the Downloads folder (exports).
// Never follows a link. Returns how many entries were removed.
std::uint64_t clean_leftovers(const fs::path& data);

// A new folder made in steps (an instance being installed, imported, copied or unpacked): it is
// marked from creation until done(); dropped before done() it is removed again. A folder that
// existed before is left as it is (neither marked nor removed).
class NewFolder {
 public:
  explicit NewFolder(fs::path dir);
  ~NewFolder();
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;

  // The folder is whole: the mark goes.
  void done();
  [[nodiscard]] bool created() const { return created_; }

 private:
  fs::path dir_;
  bool created_ = false;
  bool done_ = false;
};

}  // namespace qm
