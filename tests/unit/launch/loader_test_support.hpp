#pragma once
// Helpers for the Java and loader tests: environment overrides that are undone, service
// addresses pointed at fakes, and a recording progress sink.
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "download/download.hpp"
#include "net/endpoints.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

// Sets (or with nullopt unsets) environment variables and restores them at the end, last first.
class EnvGuard {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    vars_.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  ~EnvGuard() {
    while (!vars_.empty()) vars_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

// Writes the service-address overrides into `folder` and points QM_ENDPOINTS at them.
inline void point_endpoints(EnvGuard& env, const fs::path& folder, const std::map<std::string, std::string>& urls) {
  std::string json = "{";
  for (const auto& [k, v] : urls) json += (json.size() > 1 ? "," : "") + ("\"" + k + "\":\"" + v + "\"");
  json += "}";
  write_text(folder / "endpoints.json", json);
  env.set("QM_ENDPOINTS", (folder / "endpoints.json").string());
  reload_endpoints();
}

// Records every progress report, from any thread.
struct ProgressLog {
  using Row = std::tuple<std::string, std::uint64_t, std::uint64_t, std::string>;
  ProgressSink sink() {
    return [this](std::string_view stage, std::uint64_t done, std::uint64_t total, std::string_view text) {
      std::lock_guard lock(mutex);
      rows.emplace_back(std::string(stage), done, total, std::string(text));
    };
  }
  std::vector<Row> all() {
    std::lock_guard lock(mutex);
    return rows;
  }
  std::mutex mutex;
  std::vector<Row> rows;
};

}  // namespace qm::test
