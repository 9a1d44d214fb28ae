#include "launch/game_output.hpp"

#include <array>

#include "core/secret_mask.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {
// Of a line too long to hold, this much stays held back when the rest is let go: a secret cut
// there is masked in both parts (see held_secret_ranges) unless a part is shorter than 8 bytes.
constexpr std::size_t kKeptOfLongLine = 64 * 1024;
}  // namespace

std::string GameOutputMasker::add(std::string_view chunk) {
  // Only the new chunk can hold a line end: what was held back has none.
  const std::size_t in_chunk = chunk.rfind('\n');
  const std::size_t held = pending_.size();
  pending_.append(chunk);
  std::size_t cut = 0;
  if (in_chunk != std::string_view::npos) {
    cut = held + in_chunk + 1;
  } else if (pending_.size() > kLongestLine) {
    cut = pending_.size() - kKeptOfLongLine;
  } else {
    return {};
  }
  std::string out = mask_secrets(std::string_view(pending_).substr(0, cut));
  pending_.erase(0, cut);
  return out;
}

std::string GameOutputMasker::finish() {
  std::string out = mask_secrets(pending_);
  pending_.clear();
  return out;
}

void relay_game_output(int fd, const std::filesystem::path& log) {
  GameOutputMasker masker;
  std::array<char, 64 * 1024> buf{};
  for (;;) {
    const std::size_t n = platform::read_output(fd, buf.data(), buf.size());
    if (n == 0) break;
    if (const std::string out = masker.add(std::string_view(buf.data(), n)); !out.empty()) {
      (void)platform::append_to_regular_file(log, out);
    }
  }
  if (const std::string out = masker.finish(); !out.empty()) (void)platform::append_to_regular_file(log, out);
  platform::close_output(fd);
}

}  // namespace qm
