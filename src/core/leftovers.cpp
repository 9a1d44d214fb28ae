#include "core/leftovers.hpp"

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
    for (fs::directory_iterator it(data_ / "locks", ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = path_to_string(it->path().filename());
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
        remove(dir);
        continue;
      }
      clean_folder(dir, tag);
    }
  }

  // Marked folders at the top of "instances" whose writer made its tag here and died.
  void clean_instances() {
    std::error_code ec;
    for (fs::directory_iterator it(data_ / "instances", ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path();
      if (!is_real_folder(p) || !is_marked_new(p)) continue;
      const std::string owner = mark_writer(p);
      if (owner.empty() || !platform::entry_info(writer_lock_path(data_, owner))) continue;
      if (!alive(owner)) remove(p);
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
  void clean_folder(const fs::path& dir, const std::string& tag) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (temporary_name_writer(path_to_string(it->path().filename())) == tag) remove(it->path());
    }
  }

  bool alive(const std::string& tag) {
    const auto it = alive_.find(tag);
    if (it != alive_.end()) return it->second;
    return alive_[tag] = writer_alive(data_, tag);
  }

  void remove(const fs::path& p) {
    remove_all_quietly(p);
    ++removed;
  }

  fs::path data_;
  std::map<std::string, bool> alive_;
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

std::uint64_t clean_leftovers(const fs::path& data) {
  Cleaner cleaner(data);
  for (const auto& tag : cleaner.dead_writers()) cleaner.clean_listed(tag);
  cleaner.clean_instances();
  cleaner.forget_dead_locks();
  return cleaner.removed;
}

NewFolder::NewFolder(fs::path dir) : dir_(std::move(dir)) {
  hold_writer_lock();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir_, ec))) return;
  if (dir_.has_parent_path()) fs::create_directories(dir_.parent_path(), ec);
  throw_if(ec);
  // Made exclusively: a folder that another writer creates at the same moment is theirs.
  if (!fs::create_directory(dir_, ec)) {
    throw_if(ec);
    return;
  }
  created_ = true;
  try {
    write_new_file(dir_ / std::string(kNewFolderMark), writer_tag());
  } catch (...) {
    remove_all_quietly(dir_);
    created_ = false;
    throw;
  }
}

NewFolder::~NewFolder() {
  if (created_ && !done_) remove_all_quietly(dir_);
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
