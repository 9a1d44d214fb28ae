#pragma once
// World backups ("backups" folder of an instance) and their mirror into a folder of the player's.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

struct BackupInfo {
  std::string name;   // "<world>-<unix seconds>"
  std::string world;  // the part before the last "-"
  std::uint64_t ts = 0;
  std::uint64_t size = 0;
};

inline constexpr std::size_t kMaxListedBackups = 100;

// Copies the world into "backups" as "<world>-<now>"; a second backup in the same second takes
// the next free second. The full path of the new backup folder. Links left out of the copy are
// named in `left_out` (copy_dir_recursive).
[[nodiscard]] std::string backup_world(std::string_view instance_id, std::string_view world,
                                       std::vector<std::string>* left_out = nullptr);

// The 100 newest backups.
[[nodiscard]] std::vector<BackupInfo> list_backups(std::string_view instance_id);

// Copies a backup into "saves" as "<world>-restored-<ts>" (then "-2", "-3", ...); the new name.
[[nodiscard]] std::string restore_backup(std::string_view instance_id, std::string_view backup,
                                         std::vector<std::string>* left_out = nullptr);

// Whether `dest` may receive mirrored backups: an absolute path, not the Windows folder, and not
// the data folder or inside it once links are resolved. Returns the trimmed destination.
[[nodiscard]] std::string check_mirror_destination(std::string_view dest);

// Copies every backup folder not yet at "<dest>/Quillmora backups/<instance id>"; {count, bytes}.
// Links left out of the copies are named in `left_out` ("<backup>/<place in it>").
[[nodiscard]] std::pair<std::uint64_t, std::uint64_t> mirror_backups(std::string_view instance_id,
                                                                     std::string_view dest,
                                                                     std::vector<std::string>* left_out = nullptr);

}  // namespace qm
