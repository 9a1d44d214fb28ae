/*
 * Keeps a finished game's exit record until take_exit_record hands it out and removes it, so a
 * second take finds nothing.
 */
#include "launch/exit_records.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace qm {
namespace {

struct ExitRecords {
  std::mutex mutex;
  std::map<std::string, GameExitRecord, std::less<>> records;
};

// Built on the first call, once even when threads race for it.
ExitRecords& exit_records() {
  static ExitRecords r;
  return r;
}

}  // namespace

void store_exit_record(std::string_view instance_id, const GameExitRecord& record) {
  ExitRecords& r = exit_records();
  std::lock_guard lock(r.mutex);
  r.records.insert_or_assign(std::string(instance_id), record);
}

std::optional<GameExitRecord> take_exit_record(std::string_view instance_id) {
  ExitRecords& r = exit_records();
  std::lock_guard lock(r.mutex);
  const auto it = r.records.find(instance_id);
  if (it == r.records.end()) return std::nullopt;
  // Copied before the erase, which destroys the entry.
  GameExitRecord record = it->second;
  r.records.erase(it);
  return record;
}

}  // namespace qm
