#include "app/safety_copy.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// The file's text, or nullopt when it cannot be read (missing, no regular file, too big, no access).
std::optional<std::string> read_text(const fs::path& p) {
  return read_file_bounded_opt(p, kMaxSafetyCopyBytes, Links::follow);
}

bool valid_json(std::string_view text) {
  try {
    (void)parse_json(text);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// Keeps the newest dated copies: every entry named "state-..." counts, oldest by name go first.
void prune_dated_copies(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<fs::path> dated;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (path_to_string(it->path().filename()).starts_with("state-")) dated.push_back(it->path());
  }
  std::sort(dated.begin(), dated.end());
  for (std::size_t i = 0; i + kDatedCopiesKept < dated.size(); ++i) {
    std::error_code ignored;
    fs::remove(dated[i], ignored);
  }
}

}  // namespace

fs::path state_dir() {
  const fs::path dir = data_dir() / "state";
  std::error_code ec;
  fs::create_directories(dir, ec);
  throw_if(ec);
  return dir;
}

void save_state(std::string_view json, std::int64_t unix_seconds) {
  if (json.size() > kMaxSafetyCopyBytes || !valid_json(json)) throw Error("The launcher data is not valid");
  const fs::path dir = state_dir();
  const fs::path current = dir / "state.json";
  if (const auto old = read_text(current); old && *old == json) return;

  // Each writer (also a second copy of the program) has a temporary file of its own, so every
  // result is one whole snapshot.
  write_file_replacing(current, json);

  const std::int64_t day = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
  const fs::path dated = dir / ("state-" + std::to_string(day) + ".json");
  std::error_code ec;
  if (fs::exists(dated, ec)) return;
  try {
    // Never replaces: the day's first copy stays, also when another copy wrote it meanwhile.
    write_new_file(dated, json);
  } catch (const Error&) {
    return;
  }
  prune_dated_copies(dir);
}

std::optional<std::string> load_state() {
  const fs::path dir = state_dir();
  auto text = read_text(dir / "state.json");
  if (!text || !is_utf8(*text)) return std::nullopt;
  return text;
}

}  // namespace qm
