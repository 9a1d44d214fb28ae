#pragma once
// Paths inside an instance. A link there is the player's (a mods or saves folder shared between
// instances, a world moved to another disk; the instance's own folder may be one too): every
// command gets its paths inside an instance here and says what it does with them. What stays on
// this machine is read through a link; nothing is written, renamed or deleted through one (a link
// on the way is refused by name); an entry that is itself a link is renamed or removed as the
// link, never what it leads to.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// What a command does with a path inside an instance.
enum class Access {
  read,    // lists, reads, hashes or copies from it: the player's links are read through
  write,   // writes into it: a link on the way, or as the entry, is refused by name
  rename,  // renames or removes the entry itself: no link on the way; an entry that is a link is
           // acted on as the link
};

// "The <folder> folder of this instance is a link to another place: Quillmora does not follow it"
[[nodiscard]] std::string linked_folder_text(std::string_view folder);
// "The <folder> folder of this instance is a file, not a folder: Quillmora does not replace it"
[[nodiscard]] std::string not_a_folder_text(std::string_view folder);
// "<name> is a link to another place: Quillmora does not follow it"
[[nodiscard]] std::string linked_entry_text(std::string_view name);
// "<name> is not a plain file (a pipe or device): Quillmora does not use it" (a socket too)
[[nodiscard]] std::string special_file_text(std::string_view name);
// "<name> is a folder, not a file: Quillmora does not replace it"
[[nodiscard]] std::string folder_not_file_text(std::string_view name);

// The folder `folder` of an instance: one or more of the program's own names separated by "/"
// ("mods", "saves"); empty is the instance's own folder. To read, links on the way are followed;
// otherwise a step that is a link is refused with linked_folder_text naming it. A missing step is
// no failure (a listing is empty, a writer makes it).
[[nodiscard]] fs::path instance_folder(const fs::path& instance, std::string_view folder,
                                       Access access = Access::write);
[[nodiscard]] fs::path instance_folder_of(std::string_view instance_id, std::string_view folder,
                                          Access access = Access::write);

// The same, with the missing steps made (the instance's own folder too) and checked again once made.
// A step that is there but is no folder (a file, a pipe) is refused with not_a_folder_text naming it.
[[nodiscard]] fs::path make_instance_folder(const fs::path& instance, std::string_view folder);
[[nodiscard]] fs::path make_instance_folder_of(std::string_view instance_id, std::string_view folder);

// The entry `name` (one name, already checked) in the folder `folder` of an instance. To read,
// links are followed; to rename, the folder is checked as instance_folder checks it and the entry
// may be a link; to write, the entry is no link either (refused with linked_entry_text). A missing
// entry is no failure.
[[nodiscard]] fs::path instance_entry(const fs::path& instance, std::string_view folder, std::string_view name,
                                      Access access = Access::write);
[[nodiscard]] fs::path instance_entry_of(std::string_view instance_id, std::string_view folder, std::string_view name,
                                         Access access = Access::write);

// Whether the entry of an instance's folder is a link (decided by the platform layer).
[[nodiscard]] bool is_link_entry(const fs::path& p);
// Whether a path is a folder, or a link that leads to one.
[[nodiscard]] bool is_folder_through_links(const fs::path& p);
// The size of the regular file a path is or leads to through links; nullopt for anything else.
[[nodiscard]] std::optional<std::uint64_t> file_size_through_links(const fs::path& p);

class Error;
// Errors name an instance's file as the player knows it ("mods/quillmora-badge.jar"), never by the
// data folder's path: throws `shown`, ": " and the failure's own text, the file's full path taken
// off its front.
[[noreturn]] void rethrow_in_instance(const Error& e, const fs::path& file, std::string_view shown);
// The text with every path below the folder `instance` named from there ("mods/a.jar" in place of
// the data folder's whole path), "\" turned into "/" in those names.
[[nodiscard]] std::string named_inside(std::string text, const fs::path& instance);

}  // namespace qm
