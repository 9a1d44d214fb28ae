#pragma once
// Paths inside an instance, reached without following a link. The instance's own folder may
// itself be a link the player made (an instance kept on another disk); nothing below it is
// followed: every command that reads, writes, renames or deletes inside an instance gets its path
// here, and a link on the way is refused by name, so nothing outside the instance is read,
// changed or removed through one.
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// "The <folder> folder of this instance is a link to another place: Quillmora does not follow it"
[[nodiscard]] std::string linked_folder_text(std::string_view folder);
// "The <folder> folder of this instance is a file, not a folder: Quillmora does not replace it"
[[nodiscard]] std::string not_a_folder_text(std::string_view folder);
// "<name> is a link to another place: Quillmora does not follow it"
[[nodiscard]] std::string linked_entry_text(std::string_view name);
// "<name> is not a plain file (a pipe or device): Quillmora does not use it" (a socket too)
[[nodiscard]] std::string special_file_text(std::string_view name);

// The folder `folder` of an instance: one or more of the program's own names separated by "/"
// ("mods", "saves"); empty is the instance's own folder. A step that is a link is refused with
// linked_folder_text naming it. A missing step is no failure (a listing is empty, a writer makes it).
[[nodiscard]] fs::path instance_folder(const fs::path& instance, std::string_view folder);
[[nodiscard]] fs::path instance_folder_of(std::string_view instance_id, std::string_view folder);

// The same, with the missing steps made (the instance's own folder too) and checked again once made.
// A step that is there but is no folder (a file, a pipe) is refused with not_a_folder_text naming it.
[[nodiscard]] fs::path make_instance_folder(const fs::path& instance, std::string_view folder);
[[nodiscard]] fs::path make_instance_folder_of(std::string_view instance_id, std::string_view folder);

// The entry `name` (one name, already checked) in the folder `folder` of an instance: the folder
// as instance_folder checks it, and the entry itself no link (refused with linked_entry_text). A
// missing entry is no failure.
[[nodiscard]] fs::path instance_entry(const fs::path& instance, std::string_view folder, std::string_view name);
[[nodiscard]] fs::path instance_entry_of(std::string_view instance_id, std::string_view folder, std::string_view name);

// Whether the entry of an instance's folder is a link (decided by the platform layer).
[[nodiscard]] bool is_link_entry(const fs::path& p);

class Error;
// Errors name an instance's file as the player knows it ("mods/quillmora-badge.jar"), never by the
// data folder's path: throws `shown`, ": " and the failure's own text, the file's full path taken
// off its front.
[[noreturn]] void rethrow_in_instance(const Error& e, const fs::path& file, std::string_view shown);
// The text with every path below the folder `instance` named from there ("mods/a.jar" in place of
// the data folder's whole path), "\" turned into "/" in those names.
[[nodiscard]] std::string named_inside(std::string text, const fs::path& instance);

}  // namespace qm
