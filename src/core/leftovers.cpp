#include "core/leftovers.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::string_view kLockPrefix = "writer-";
constexpr std::string_view kLockEnd = ".lock";
constexpr std::string_view kFolderListEnd = ".dirs";
constexpr std::uint64_t kFolderListCap = 64ull << 20;

fs::path writer_lock_path(const fs::path& data, std::string_view tag) {
  return data / "locks" / (std::string(kLockPrefix) + std::string(tag) + std::string(kLockEnd));
}

fs::path folder_list_path(const fs::path& data, std::string_view tag) {
  return data / "locks" / (std::string(kLockPrefix) + std::string(tag) + std::string(kFolderListEnd));
}

// "<pid digits>-<8 lower-case hex digits>", as writer_tag() makes them.
bool is_writer_tag(std::string_view tag) {
  const std::size_t dash = tag.find('-');
  if (dash == 0 || dash == std::string_view::npos || tag.size() != dash + 9) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    const char c = tag[i];
    const bool ok = i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!ok) return false;
  }
  return true;
}

void remove_all_quietly(const fs::path& p) {
  // Through the platform: at any path length, and never into a link.
  (void)platform::remove_tree(p);
}

// Where folders go before they are deleted.
fs::path removing_folder(const fs::path& data) { return data / "locks" / "removing"; }

// The writer that moved an entry into the removing folder ("<tag>-<n>"), or empty.
std::string removing_writer(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || name.size() < dash + 11 || name[dash + 9] != '-') return "";
  const std::string_view tag = name.substr(0, dash + 9);
  return is_writer_tag(tag) ? std::string(tag) : std::string();
}

// Moves `dir` into the removing folder under this writer's tag: `away` is where it went.
std::error_code move_into_removing(const fs::path& data, const fs::path& dir, fs::path& away) {
  static std::atomic<std::uint64_t> counter{0};
  const fs::path removing = removing_folder(data);
  std::error_code ec;
  fs::create_directories(removing, ec);
  if (ec) return ec;
  away = removing / (writer_tag() + "-" + std::to_string(counter++));
  return platform::rename_no_replace(dir, away);
}

// A marked folder that cannot be moved is deleted where it stands with its mark last, so it stays
// marked until nothing of it is left.
void delete_marked_in_place(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : platform::list_folder_entries(dir, ec)) {
    if (entry.name != fs::path(std::string(kNewFolderMark))) remove_all_quietly(dir / entry.name);
  }
  fs::remove(dir / std::string(kNewFolderMark), ec);
  fs::remove(dir, ec);
}

// The instance gate (see announce_leftover_cleanup).
std::mutex gate_mutex;
std::condition_variable gate_opened;
bool gate_closed = false;

void open_gate() {
  {
    const std::lock_guard lock(gate_mutex);
    gate_closed = false;
  }
  gate_opened.notify_all();
}

struct OpenGateAtEnd {
  OpenGateAtEnd() = default;
  OpenGateAtEnd(const OpenGateAtEnd&) = delete;
  OpenGateAtEnd& operator=(const OpenGateAtEnd&) = delete;
  ~OpenGateAtEnd() { open_gate(); }
};

// The tag a mark names, or empty when the mark is not one this program wrote.
std::string mark_writer(const fs::path& dir) {
  const auto text = read_file_bounded_opt(dir / std::string(kNewFolderMark), 64, Links::never);
  return text && is_writer_tag(*text) ? *text : std::string();
}

bool is_real_folder(const fs::path& p) {
  const auto info = platform::entry_info(p);
  return info && info->is_dir && !info->is_link;
}

class Cleaner {
 public:
  explicit Cleaner(fs::path data) : data_(std::move(data)) {}

  // Writers whose lock file is there but held by no one: they died.
  std::vector<std::string> dead_writers() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : platform::list_folder_entries(data_ / "locks", ec)) {
      const std::string name = path_to_string(entry.name);
      if (!name.starts_with(kLockPrefix) || !name.ends_with(kLockEnd)) continue;
      const std::string tag = name.substr(kLockPrefix.size(), name.size() - kLockPrefix.size() - kLockEnd.size());
      if (is_writer_tag(tag) && !alive(tag)) out.push_back(tag);
    }
    return out;
  }

  // The folders a dead writer listed: its temporary names there, and the folder itself when it
  // still holds the writer's mark.
  void clean_listed(const std::string& tag) {
    const auto list = read_file_bounded_opt(folder_list_path(data_, tag), kFolderListCap, Links::never);
    if (!list) return;
    std::size_t at = 0;
    while (at < list->size()) {
      std::size_t end = list->find('\0', at);
      if (end == std::string::npos) end = list->size();
      const std::string_view entry = std::string_view(*list).substr(at, end - at);
      at = end + 1;
      if (entry.empty()) continue;
      const fs::path dir = utf8_path(entry);
      if (!dir.is_absolute()) continue;
      if (is_real_folder(dir) && mark_writer(dir) == tag) {
        remove_marked(dir);
        continue;
      }
      clean_folder(dir, tag);
    }
  }

  // Marked folders at the top of "instances" whose writer made its tag here and died.
  void clean_instances() {
    std::error_code ec;
    for (const auto& entry : platform::list_folder_entries(data_ / "instances", ec)) {
      const fs::path p = data_ / "instances" / entry.name;
      if (!is_real_folder(p) || !is_marked_new(p)) continue;
      const std::string owner = mark_writer(p);
      if (owner.empty() || !platform::entry_info(writer_lock_path(data_, owner))) continue;
      if (!alive(owner)) remove_marked(p);
    }
  }

  // Deletes what was moved out of the way, and what an earlier clean-up that was cut short left
  // in the removing folder.
  void delete_moved() {
    for (const fs::path& p : later_) remove_all_quietly(p);
    later_.clear();
    std::error_code ec;
    const fs::path removing = removing_folder(data_);
    for (const auto& entry : platform::list_folder_entries(removing, ec)) {
      // What a live copy (this one too) moved there, it is deleting itself at this moment.
      const std::string writer = removing_writer(path_to_string(entry.name));
      if (!writer.empty() && alive(writer)) continue;
      remove_all_quietly(removing / entry.name);
    }
  }

  void forget_dead_locks() {
    for (const auto& [tag, live] : alive_) {
      if (!live) {
        std::error_code ignored;
        fs::remove(folder_list_path(data_, tag), ignored);
        fs::remove(writer_lock_path(data_, tag), ignored);
      }
    }
  }

  std::uint64_t removed = 0;

 private:
  // A dead writer's temporary names are no one's: they are deleted with the moved folders.
  void clean_folder(const fs::path& dir, const std::string& tag) {
    std::error_code ec;
    for (const auto& entry : platform::list_folder_entries(dir, ec)) {
      if (temporary_name_writer(path_to_string(entry.name)) == tag) {
        later_.push_back(dir / entry.name);
        ++removed;
      }
    }
  }

  bool alive(const std::string& tag) {
    const auto it = alive_.find(tag);
    if (it != alive_.end()) return it->second;
    return alive_[tag] = writer_alive(data_, tag);
  }

  // A marked folder of a dead writer: moved out of its place first, so it vanishes from there at
  // once and whole. One that cannot be moved is deleted in place with its mark last, so it stays
  // marked until nothing of it is left.
  void remove_marked(const fs::path& dir) {
    ++removed;
    fs::path away;
    if (!move_into_removing(data_, dir, away)) {
      later_.push_back(away);
      return;
    }
    delete_marked_in_place(dir);
  }

  fs::path data_;
  std::map<std::string, bool> alive_;
  std::vector<fs::path> later_;
};

}  // namespace

void hold_writer_lock() {
  static std::once_flag once;
  static std::unique_ptr<platform::FileLock> held;
  std::call_once(once, [] {
    try {
      const fs::path data = data_dir();
      std::error_code ec;
      fs::create_directories(data / "locks", ec);
      if (!ec) held = platform::try_lock_file(writer_lock_path(data, writer_tag()), ec);
    } catch (const std::exception&) {
      // Without a data folder there is nothing to clean up either.
    }
  });
}

bool writer_alive(const fs::path& data, std::string_view tag) {
  if (tag == writer_tag()) return true;
  return platform::lock_file_held(writer_lock_path(data, tag));
}

bool is_reserved_name(std::string_view name) { return name == kNewFolderMark || is_temporary_name(name); }

bool holds_reserved_name(std::string_view relative_path) {
  std::size_t at = 0;
  while (at <= relative_path.size()) {
    std::size_t end = relative_path.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = relative_path.size();
    if (is_reserved_name(relative_path.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

void note_writer_folder(const fs::path& dir) {
  static std::mutex lock;
  static std::set<std::string> noted;
  try {
    const fs::path data = data_dir();
    std::error_code ec;
    const fs::path absolute = fs::absolute(dir, ec);
    if (ec) return;
    const fs::path list = folder_list_path(data, writer_tag());
    const std::string entry = platform::path_bytes(absolute);
    const std::lock_guard guard(lock);
    if (noted.contains(platform::path_bytes(list) + '\0' + entry)) return;
    // Written before the name it announces exists: a writer killed at any moment is found.
    if (platform::append_to_regular_file(list, entry + '\0')) {
      fs::create_directories(list.parent_path(), ec);
      if (ec || platform::append_to_regular_file(list, entry + '\0')) return;
    }
    noted.insert(platform::path_bytes(list) + '\0' + entry);
  } catch (const std::exception&) {
    // Without a data folder there is no list either.
  }
}

bool is_marked_new(const fs::path& dir) {
  const auto info = platform::entry_info(dir / std::string(kNewFolderMark));
  return info && !info->is_dir && !info->is_link;
}

void announce_leftover_cleanup() {
  const std::lock_guard lock(gate_mutex);
  gate_closed = true;
}

void cancel_leftover_cleanup() { open_gate(); }

void wait_for_leftover_cleanup() {
  std::unique_lock lock(gate_mutex);
  if (!gate_opened.wait_for(lock, std::chrono::minutes(1), [] { return !gate_closed; })) {
    throw Error("Quillmora is still cleaning up after its last run; try again in a moment");
  }
}

std::error_code remove_folder_aside(const fs::path& dir) {
  const auto info = platform::entry_info(dir);
  if (!info) return {};
  // A link (an instance folder kept elsewhere) goes as the link; what it leads to stays.
  if (!info->is_dir || info->is_link) return platform::remove_tree(dir);
  hold_writer_lock();
  fs::path away;
  std::error_code moved = std::make_error_code(std::errc::no_such_file_or_directory);
  try {
    moved = move_into_removing(data_dir(), dir, away);
  } catch (const std::exception&) {
    // Without the data folder it goes beside.
  }
  if (moved) {
    // Another disk (an instance folder that is a link to one): a temporary name beside it, which
    // the clean-up of a writer that died takes too.
    away = temporary_path_for(dir);
    if (const auto beside = platform::rename_no_replace(dir, away)) return beside;
  }
  (void)platform::remove_tree(away);
  return {};
}

std::uint64_t clean_leftovers(const fs::path& data) {
  Cleaner cleaner(data);
  {
    // Every leftover is out of the instances' way before a command may use them.
    const OpenGateAtEnd open;
    for (const auto& tag : cleaner.dead_writers()) cleaner.clean_listed(tag);
    cleaner.clean_instances();
  }
  cleaner.delete_moved();
  cleaner.forget_dead_locks();
  return cleaner.removed;
}

std::string named_as(std::string text, const fs::path& temporary, const fs::path& shown) {
  const std::string hidden = path_to_string(temporary);
  const std::string name = path_to_string(shown);
  if (hidden.empty()) return text;
  for (std::size_t at = text.find(hidden); at != std::string::npos; at = text.find(hidden, at + name.size())) {
    const std::size_t end = text.find(": ", at + hidden.size());
    text.replace(at, (end == std::string::npos ? text.size() : end) - at, name);
  }
  return text;
}

NewFolder::NewFolder(fs::path dir) : dir_(std::move(dir)) {
  hold_writer_lock();
  std::error_code ec;
  // Anything under the name, a link included, is no new folder (asked of the platform: the
  // Windows build of std::filesystem answers for what a link leads to).
  if (platform::entry_info(dir_)) return;
  if (dir_.has_parent_path()) fs::create_directories(dir_.parent_path(), ec);
  throw_if(ec);
  // Made with its mark under a temporary name (listed first, so a kill leaves a leftover that the
  // next start removes), then renamed to its name: the folder and its mark appear together.
  note_writer_folder(dir_.parent_path());
  const fs::path tmp = temporary_path_for(dir_);
  if (!fs::create_directory(tmp, ec)) {
    if (ec) throw Error(path_to_string(dir_) + ": " + error_text(ec));
    throw Error(path_to_string(tmp) + ": " + error_text(std::make_error_code(std::errc::file_exists)));
  }
  try {
    write_new_file(tmp / std::string(kNewFolderMark), writer_tag());
  } catch (const Error& e) {
    remove_all_quietly(tmp);
    // A full disk names the folder being made, not its mark under the temporary name.
    throw Error(named_as(e.text(), tmp, dir_));
  } catch (...) {
    remove_all_quietly(tmp);
    throw;
  }
  // Never over another folder: one that another writer made at the same moment is theirs.
  const std::error_code moved = platform::rename_no_replace(tmp, dir_);
  if (moved) {
    remove_all_quietly(tmp);
    if (platform::entry_info(dir_)) return;
    throw_if(moved);
  }
  created_ = true;
}

NewFolder::~NewFolder() {
  if (created_ && !done_ && remove_folder_aside(dir_)) delete_marked_in_place(dir_);
}

void NewFolder::done() {
  if (done_) return;
  if (!created_) {
    done_ = true;
    return;
  }
  // Its files were written straight to their names without waiting for the disk: all of them
  // reach it before the mark goes, so a power cut leaves a whole folder or a marked one.
  if (const auto ec = platform::sync_tree(dir_)) throw Error(path_to_string(dir_) + ": " + error_text(ec));
  std::error_code ec;
  fs::remove(dir_ / std::string(kNewFolderMark), ec);
  throw_if(ec);
  done_ = true;
  platform::sync_folder(dir_);
}

}  // namespace qm
