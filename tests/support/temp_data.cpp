/*
 * Gives a test a throwaway home and the small file and waiting helpers that go with it. The
 * constructor remembers the old environment, points it at new folders and reloads the endpoints;
 * the destructor puts the environment back and then deletes the tree. The environment belongs to
 * the whole process, so nested homes must end in reverse order.
 */
#include "support/temp_data.hpp"

#include "core/data_dir.hpp"
#include "net/endpoints.hpp"
#include "platform/folder_entries.hpp"
#include "support/links.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace qm::test {

namespace {
constexpr const char* kVars[] = {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "TEMP"};
}

TempHome::TempHome() {
  std::random_device rd;
  root_ = fs::temp_directory_path() / ("qm-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(root_);
  for (const char* v : kVars) {
    const char* old = std::getenv(v);
    // nullopt marks a variable that was not set, so that the destructor unsets it instead of
    // leaving it behind with an empty value.
    saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  const std::pair<const char*, const char*> dirs[] = {
      {"APPDATA", "roaming"}, {"LOCALAPPDATA", "local"}, {"USERPROFILE", "profile"}, {"TEMP", "temp"}};
  for (const auto& [var, sub] : dirs) {
    fs::create_directories(root_ / sub);
    ::setenv(var, path_to_string(root_ / sub).c_str(), 1);
  }
  // Service addresses a test writes here are read afresh.
  reload_endpoints();
}

TempHome::~TempHome() {
  for (const auto& [k, v] : saved_) {
    if (v) {
      ::setenv(k.c_str(), v->c_str(), 1);
    } else {
      ::unsetenv(k.c_str());
    }
  }
  // A test may have taken rights away from the root; without them its entries could not be listed
  // or deleted.
  std::error_code ec;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The platform's removal reaches past Windows' path limit and never enters a link. What it
  // leaves: under Wine a host link it cannot remove (the host removes it; the Windows build of
  // std::filesystem would follow it), elsewhere what the system's removal takes.
  if (platform::remove_tree(root_) && !remove_tree_on_host(root_)) fs::remove_all(root_, ec);
}

fs::path TempHome::data() const { return root_ / "roaming" / "com.ostrevik.quillmora"; }

void write_text(const fs::path& p, std::string_view text) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << text;
}

std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look after the deadline: a condition met during the final sleep still counts, and a
  // zero timeout still asks once.
  return pred();
}

std::optional<long> number_in(const fs::path& p) {
  std::string text = read_text(p);
  // Just one line feed is dropped: "12\n" gives 12, while "12\r\n" keeps its carriage return and
  // gives nullopt, as does "-5".
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stol(text);
}

std::optional<long> wait_for_number(const fs::path& p, std::chrono::milliseconds timeout) {
  std::optional<long> n;
  (void)wait_for([&] { return (n = number_in(p)).has_value(); }, timeout);
  // Holds what the last poll read, so a timeout returns nullopt.
  return n;
}

}  // namespace qm::test
