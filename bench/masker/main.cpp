// The secret masker's time per MiB on an ordinary game log and on single 4 MiB lines built to
// make a scan read its text again and again (text that anyone on a game server can put into a
// log), beside a plain copy of the same text. The aim is a small factor of the copy for each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "core/held_secrets.hpp"
#include "core/mask_steps.hpp"
#include "core/secret_mask.hpp"

namespace {

constexpr std::size_t kSize = 4U << 20;
constexpr int kRounds = 3;

std::string repeated(std::string_view unit) {
  std::string s;
  s.reserve(kSize + unit.size());
  while (s.size() < kSize) s += unit;
  s.resize(kSize);
  return s;
}

std::string ordinary_log() {
  std::string s;
  for (int i = 0; s.size() < kSize; ++i) {
    s += "[12:34:56] [Render thread/INFO]: Loaded chunk " + std::to_string(i) + " of world in " +
         std::to_string(i % 97) + " ms\n";
    if (i % 50 == 0) s += "[12:34:56] [main/DEBUG]: session {\"accessToken\":\"a1b2c3d4e5f6\",\"name\":\"Alex\"}\n";
    if (i % 70 == 0) s += "[12:34:56] [main/DEBUG]: sending Authorization: Basic dXNlcjpwYXNz\n";
  }
  s.resize(kSize);
  return s;
}

// The best of a few rounds, in milliseconds per MiB.
double ms_per_mib(const std::string& text, const std::function<std::size_t(const std::string&)>& run) {
  double best = 1e300;
  std::size_t sink = 0;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    sink += run(text);
    const auto spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, std::chrono::duration<double, std::milli>(spent).count());
  }
  if (sink == 0) std::puts("(nothing)");
  return best / (static_cast<double>(text.size()) / (1 << 20));
}

}  // namespace

int main() {
  // One held secret, as in a signed-in launcher.
  qm::hold_secret("held-Secret-For-The-Bench-0123456789");
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"ordinary game log", ordinary_log()},
      {"one line of \"accessToken:\"", repeated("accessToken:")},
      {"one line of \"token=1|\"", repeated("token=1|")},
      {"one line of \"token.\"", repeated("token.")},
      {"one line of \"Authorization: \"", repeated("Authorization: ")},
      {"one line of \"password=\"", repeated("password=")},
      {"one line of \"eyJ\" and \".\"", repeated("eyJ.")},
      {"one line of \"a\"", repeated("a")},
      {"one line of \"name=\"refresh_token\" \"", repeated("name=\"refresh_token\" ")},
      {"one line of \"name=\"password\" \"", repeated("name=\"password\" ")},
      {"one line of \"name=\"token\";\"", repeated("name=\"token\";")},
      {"one line of \" Set-Cookie: a=b\"", repeated(" Set-Cookie: a=b")},
      {"one line of \"\\\"token\\\"\"", repeated("\\\"token\\\"")},
      {"one line of the held secret, cut", repeated("held-Secret-For-")},
  };
  std::printf("secret masker, 4 MiB each, best of %d, milliseconds per MiB\n", kRounds);
  std::printf("%-40s %10s %10s %8s %12s\n", "", "copy", "mask", "factor", "steps/byte");
  for (const Case& c : cases) {
    const double copy = ms_per_mib(c.text, [](const std::string& t) { return std::string(t).size(); });
    const std::size_t before = qm::mask_steps();
    const double mask = ms_per_mib(c.text, [](const std::string& t) { return qm::mask_secrets(t).size() + 1; });
    const double steps = static_cast<double>(qm::mask_steps() - before) / kRounds / static_cast<double>(c.text.size());
    std::printf("%-40s %10.3f %10.2f %8.0f %12.2f\n", c.name, copy, mask, mask / std::max(copy, 1e-6), steps);
  }
  return 0;
}
