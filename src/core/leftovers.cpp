#include "core/leftovers.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

fs::path writer_lock_path(const fs::path& data, std::string_view tag) {
  return data / "locks" / ("writer-" + std::string(tag) + ".lock");
}

void remove_all_quietly(const fs::path& p) {
  std::error_code ignored;
  fs::remove_all(p, ignored);
}

std::string mark_writer(const fs::path& dir) {
  const auto text = read_file_bounded_opt(dir / std::string(kNewFolderMark), 64, false);
  return text ? *text : std::string();
}

class Cleaner {
 public:
  explicit Cleaner(fs::path data) : data_(std::move(data)) {}

  void walk(const fs::path& dir, int depth) {
    if (depth > 64) return;
    const bool descend = depth < 64;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path();
      const std::string name = path_to_string(p.filename());
      const auto st = it->symlink_status(ec);
      if (ec) {
        ec.clear();
        continue;
      }
      const std::string tag = temporary_name_writer(name);
      if (!tag.empty()) {
        if (!alive(tag)) remove(p);
        continue;
      }
      if (!descend || !fs::is_directory(st)) continue;
      if (is_marked_new(p)) {
        const std::string owner = mark_writer(p);
        // A mark without a readable owner is a folder cut short while it was being marked.
        if (owner.empty() || !alive(owner)) {
          remove(p);
          continue;
        }
      }
      walk(p, depth + 1);
    }
  }

  void forget_dead_locks() {
    for (const auto& [tag, live] : alive_) {
      if (!live) {
        std::error_code ignored;
        fs::remove(writer_lock_path(data_, tag), ignored);
      }
    }
  }

  std::uint64_t removed = 0;

 private:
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

bool is_marked_new(const fs::path& dir) {
  const auto info = platform::entry_info(dir / std::string(kNewFolderMark));
  return info && !info->is_dir && !info->is_link;
}

std::uint64_t clean_leftovers(const fs::path& data) {
  Cleaner cleaner(data);
  cleaner.walk(data, 0);
  // Exports go to the Downloads folder: only our own temporary names at its top are looked at.
  if (const auto profile = platform::user_profile()) cleaner.walk(*profile / "Downloads", 64);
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
  done_ = true;
  if (!created_) return;
  std::error_code ec;
  fs::remove(dir_ / std::string(kNewFolderMark), ec);
  throw_if(ec);
}

}  // namespace qm
