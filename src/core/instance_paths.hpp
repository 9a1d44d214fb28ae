#pragma once
// Paths inside an instance. A link there is the player's (a mods or saves folder shared between
// instances, backups on another drive, a world moved elsewhere; the instance's own folder may be
// one too): every command gets its paths inside an instance here and says what it does with them.
// A folder the player linked is where that folder now lives: what the player asks for in it (list,
// read, add, switch, rename or remove the entry picked) is done there. Never through a link: the
// linked folder or file as a whole is not removed or replaced (an entry that is itself a link is
// renamed or removed as the link), and no file that is a link is written through. The program's
// own jobs that write there on their own (a modpack's files, a companion mod, a copy of another
// instance) refuse a link on the way by name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace qm {

namespace fs = std::filesystem;

// What a command does with a path inside an instance.
enum class Access {
  read,    // lists, reads, hashes or copies from it: the player's links are read through
  add,     // puts an entry the player asked for into the folder (an installed mod, a backup, a
           // restored world, an imported file, the launch log): the folders the player linked are
           // followed (one that leads nowhere, or to a file, is refused by name); an entry that is a
           // link is refused by name (nothing is written through it, nor is it replaced)
  rename,  // switches, renames or removes the entry the player picked: the folders the player
           // linked are followed; an entry that is a link is acted on as the link
  write,   // the program's own job writes into it: a link on the way, or as the entry, is refused
           // by name
};

// "The <folder> folder of this instance is a link to another place: Quillmora does not follow it"
[[nodiscard]] std::string linked_folder_text(std::string_view folder);
// "The <folder> folder of this instance is a file, not a folder: Quillmora does not replace it"
[[nodiscard]] std::string not_a_folder_text(std::string_view folder);
// "The <folder> folder of this instance is a link to a place that is not there: Quillmora cannot
// put anything into it"
[[nodiscard]] std::string unreachable_folder_text(std::string_view folder);
// "<name> is a link to another place: Quillmora does not follow it"
[[nodiscard]] std::string linked_entry_text(std::string_view name);
// "<name> is not a plain file (a pipe or device): Quillmora does not use it" (a socket too)
[[nodiscard]] std::string special_file_text(std::string_view name);
// "<name> is a folder, not a file: Quillmora does not replace it"
[[nodiscard]] std::string folder_not_file_text(std::string_view name);

// The folder `folder` of an instance: one or more of the program's own names separated by "/"
// ("mods", "saves"); empty is the instance's own folder. To read or rename, links on the way are
// followed; to add, too, but a step that is a link to nothing is refused with
// unreachable_folder_text and one to a file with not_a_folder_text; to write, a step that is a link
// is refused with linked_folder_text naming it. A missing step is no failure (a listing is empty, a
// writer makes it).
[[nodiscard]] fs::path instance_folder(const fs::path& instance, std::string_view folder,
                                       Access access = Access::write);
[[nodiscard]] fs::path instance_folder_of(std::string_view instance_id, std::string_view folder,
                                          Access access = Access::write);

// The same, with the missing steps made (the instance's own folder too) and checked again once made.
// A step that is there but is no folder (a file, a pipe; to add, a link to one) is refused with
// not_a_folder_text naming it. `access` is write or add (read and rename count as add).
[[nodiscard]] fs::path make_instance_folder(const fs::path& instance, std::string_view folder,
                                            Access access = Access::write);
[[nodiscard]] fs::path make_instance_folder_of(std::string_view instance_id, std::string_view folder,
                                               Access access = Access::write);

// The entry `name` (one name, already checked) in the folder `folder` of an instance. The folder is
// checked as instance_folder checks it; to read, the entry's link is followed; to rename, the entry
// may be a link (acted on as the link); to add or write, the entry is no link (refused with
// linked_entry_text). A missing entry is no failure.
[[nodiscard]] fs::path instance_entry(const fs::path& instance, std::string_view folder, std::string_view name,
                                      Access access = Access::write);
[[nodiscard]] fs::path instance_entry_of(std::string_view instance_id, std::string_view folder, std::string_view name,
                                         Access access = Access::write);

// Whether the entry of an instance's folder is a link (decided by the platform layer).
[[nodiscard]] bool is_link_entry(const fs::path& p);
// Whether the entry is a link that leads to nothing (what it named is gone, or its drive is not
// there, or it leads back to itself).
[[nodiscard]] bool leads_nowhere(const fs::path& p);
// Whether a path is a folder, or a link that leads to one.
[[nodiscard]] bool is_folder_through_links(const fs::path& p);
// The size of the regular file a path is or leads to through links; nullopt for anything else.
[[nodiscard]] std::optional<std::uint64_t> file_size_through_links(const fs::path& p);

// What the pages show or open of an instance at a place the player may have linked elsewhere.
enum class Shown {
  picture,  // a screenshot, or a world's icon
  log,      // a log or crash report (".log", ".txt")
  folder,   // an instance's screenshots, logs, crash-reports or saves folder, or a world (to reveal)
};

// What the absolute path `p`, as the pages name a file of an instance (the data folder or its
// resolved path, then "instances", the instance's id, its folder and the entry's name), is at its
// place, when it is reached through no link but the player's own there: the instance's folder, its
// "screenshots", "logs", "crash-reports" or "saves" folder, and a picture, log or world in that
// folder may each be a link the player made; a link found inside a folder the player linked (an
// entry of a linked "screenshots", anything below a world) is never followed. Only what the pages
// show there counts: pictures ("png") in "screenshots" and at the top of a world, logs and texts
// in "logs" and "crash-reports", the folders themselves and the worlds. No step may be "." or "..".
// Where it leads is the caller's to check; nullopt for anything else.
[[nodiscard]] std::optional<Shown> shown_through_instance_links(const fs::path& p);

// Errors name an instance's file as the player knows it ("mods/quillmora-badge.jar"), never by the
// data folder's path: throws `shown`, ": " and the failure's own text, the file's full path taken
// off its front.
[[noreturn]] void rethrow_in_instance(const Error& e, const fs::path& file, std::string_view shown);
// The text with every path below the folder `instance` named from there ("mods/a.jar" in place of
// the data folder's whole path), "\" turned into "/" in those names.
[[nodiscard]] std::string named_inside(std::string text, const fs::path& instance);

// Runs `work` (an install, an import) on the files of the instance folder `instance`; an Error it
// throws names them as the player knows them ("mods/x.jar: Is a directory"), never by the data
// folder's path (named_inside).
template <class Work>
decltype(auto) naming_inside(const fs::path& instance, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const Error& e) {
    throw Error(named_inside(e.text(), instance));
  }
}

}  // namespace qm
