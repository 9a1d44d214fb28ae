#pragma once
// What a writer that died leaves behind, and its removal at start-up.
//
// Each copy of the program holds "locks/writer-<tag>.lock" in the data folder for its whole life
// (taken with its first temporary name) and lists in "locks/writer-<tag>.dirs" every folder it
// puts a temporary name or a mark into, before it does. A temporary file or folder, or a new
// folder still marked as new, whose writer no longer holds its lock is a leftover; one of a live
// second copy is left alone. Only names and marks carrying a tag that this program made count:
// the tag has its lock file, the mark holds exactly the tag, and the clean-up looks only in the
// folders its writer listed (and at the top of "instances"). Content from outside never carries
// these names (see is_reserved_name), and a world or config folder is never walked.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

// The mark inside a folder that is being made (a new instance): it holds the writer's tag.
inline constexpr std::string_view kNewFolderMark = ".quillmora-new";

// Whether a file or folder name is one of the program's own: the new-folder mark or a temporary
// name of any writer. Unpacking, pack installs, imports and copies leave such entries out, so
// nothing from outside is ever taken for the program's leftovers.
[[nodiscard]] bool is_reserved_name(std::string_view name);
// Whether any segment of a relative path ("/" or "\\" separated) is a reserved name.
[[nodiscard]] bool holds_reserved_name(std::string_view relative_path);
// Why an archive entry that carries a reserved name is not unpacked, as the end of a sentence.
inline constexpr std::string_view kReservedNameFault = "has a name Quillmora keeps for its own temporary files";

// Lists `dir` in this writer's folder list, before a temporary name or mark is made in it.
// Best effort: a list that cannot be written only leaves a leftover for longer.
void note_writer_folder(const fs::path& dir);

// Takes this process's writer lock in the data folder (once; later calls do nothing).
void hold_writer_lock();

// Whether the writer with that tag is this process or another live copy of the program.
[[nodiscard]] bool writer_alive(const fs::path& data, std::string_view tag);

// Whether `dir` is a folder still being made (it holds the mark).
[[nodiscard]] bool is_marked_new(const fs::path& dir);

// Removes the leftovers of dead writers: their temporary files and folders and their marked new
// folders, in the folders they listed (the data folder, its instances, the Downloads folder of
// exports), and their marked folders at the top of "instances". A marked folder is first moved
// out of its place (into "locks/removing" of the data folder) and deleted there, or, when it
// cannot be moved, deleted with its mark last: no look ever takes a half-deleted folder for a
// whole one. Once every leftover is out of the way the instance gate opens (see below); the
// deleting goes on after. Returns how many entries were removed.
std::uint64_t clean_leftovers(const fs::path& data);

// Deletes a folder inside the data folder so that no look ever finds it half deleted: it is first
// moved out of its place (into "locks/removing" of the data folder, or, where it cannot go there
// - another disk - to a temporary name beside it) and deleted there. A delete cut short at any
// moment leaves the folder whole in its place or out of sight, where the start-up clean-up
// finishes it. A link loses the link only. Returns the system's error when the folder could not be
// moved (nothing is deleted then); a missing folder is no error, and what fails to delete once
// moved is left to the next start.
std::error_code remove_folder_aside(const fs::path& dir);

// The instance gate: closed by the start-up before its clean-up of dead writers runs, opened by
// clean_leftovers once the leftovers are out of "instances". Every command that uses an
// instance's folder, and every look over the instances, waits for it, so none works in or offers
// a folder the clean-up is taking away. Open unless a clean-up was announced.
void announce_leftover_cleanup();
// Opens the gate of a clean-up that will not run after all.
void cancel_leftover_cleanup();
// Waits until the gate is open; throws qm::Error when the clean-up takes over a minute.
void wait_for_leftover_cleanup();

// The text of a failure with the temporary name `temporary` (and the rest of that path, up to
// ": ") named as `shown`, the place the player knows: a full disk names the folder or file that
// was being made, never the hidden name it was made under.
[[nodiscard]] std::string named_as(std::string text, const fs::path& temporary, const fs::path& shown);

// A new folder made in steps (an instance being installed, imported, copied or unpacked): it is
// marked from creation until done(); dropped before done() it is removed again. A folder that
// existed before is left as it is (neither marked nor removed). The folder is made under a
// temporary name with its mark inside and then renamed to its name, so it never stands there
// unmarked, even when the program is killed in between.
class NewFolder {
 public:
  explicit NewFolder(fs::path dir);
  ~NewFolder();
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;

  // The folder is whole: everything in it is put on the disk, then the mark goes.
  void done();
  // Whether the folder was made here and is still marked: a file in it replaces nothing of the
  // player's and may be written straight to its name (see write_fresh_file).
  [[nodiscard]] bool fresh() const { return created_ && !done_; }
  [[nodiscard]] bool created() const { return created_; }

 private:
  fs::path dir_;
  bool created_ = false;
  bool done_ = false;
};

}  // namespace qm
