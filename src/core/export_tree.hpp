#pragma once
// The one walk of an instance's folder trees for what an export writes (the instance archive and
// the modpack): a link is never followed (it may loop or lead out of the instance), and a pipe,
// socket or device never read; each is left out and named by its place in the instance. The
// program's own temporary files are passed over. What the walk takes is the caller's to add.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/zip.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace fs = std::filesystem;

// What an export leaves out, each named by its place in the instance ("mods/a.jar"): entries the
// receiving side would refuse (with why), links, and files that are no regular files.
struct ExportLeftOut {
  std::vector<std::string> refusals;
  std::vector<std::string> links;
  std::vector<std::string> special;
  [[nodiscard]] bool empty() const { return refusals.empty() && links.empty() && special.empty(); }
};

// An entry name below `hidden` ("files/", "overrides/") as the player knows it: its place in the
// instance, control characters shown as "?".
[[nodiscard]] std::string shown_export_path(std::string_view entry, std::string_view hidden);

// The bytes of an export's entries, counted as the side that takes the file back counts them: a
// file over the per-file cap, or files over the cap of all together, throw qm::Error naming the
// file by its place in the instance (its entry name below `hidden`). `a_kind` and `one_kind` name
// what is written: "an instance file" and "one instance file", "a modpack" and "one modpack".
class ExportBytes {
 public:
  ExportBytes(const UnpackLimits& limits, std::string_view hidden, std::string_view a_kind, std::string_view one_kind)
      : limits_(limits), hidden_(hidden), a_kind_(a_kind), one_kind_(one_kind) {}
  void add(std::string_view entry, std::uint64_t size);

 private:
  UnpackLimits limits_;
  std::string hidden_;
  std::string a_kind_;
  std::string one_kind_;
  std::uint64_t used_ = 0;
};

// One entry the walk met that is a real folder or a regular file.
struct ExportTreeEntry {
  const fs::path& path;
  const std::string& child;  // its name in its folder
  const std::string& name;   // the entry name: the folder's prefix, "/", `child`
  const platform::EntryInfo& info;
  // Another name of the same folder that Windows takes for this one (they differ only in letter
  // case) and that comes first in byte order; null when there is none.
  const std::string* case_twin;
};

// Whether the entry is taken: a folder is then walked, a file the visitor has added itself.
using ExportTreeVisitor = std::function<bool(const ExportTreeEntry&)>;

// Whether a folder of the tree that cannot be listed fails the walk ("Could not read <folder>: "
// and the system's text) or adds nothing.
enum class Unlisted { fails, adds_nothing };

// Walks `folder` in listing order, entries named `prefix` + "/" + their name; links and special
// files are added to `left_out` (shown below `hidden`), the rest given to `visit`.
void walk_export_tree(const fs::path& folder, const std::string& prefix, std::string_view hidden,
                      const ExportTreeVisitor& visit, ExportLeftOut& left_out, Unlisted unlisted);

// The last progress text of an export that left something out: "Left out {n} file(s) that could
// not be unpacked again: " and the refusals, separated by "; "; then, for links, "Left out {n}
// link(s) to other places, which Quillmora does not follow: " and their places; then, for the
// rest, "Left out {n} file(s) that are no regular files (pipes, sockets or devices): " and their
// places. The parts are joined by ". "; links are listed in name order.
[[nodiscard]] std::string export_left_out_text(const ExportLeftOut& left_out);

}  // namespace qm
