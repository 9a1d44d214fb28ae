#include "launch/game_output.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/secret_mask.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {
// Of a line too long to hold, this much stays held back when the rest is let go: a secret cut
// there is masked in both parts (see held_secret_ranges) unless a part is shorter than 8 bytes,
// as at every line end (see game_output.hpp).
constexpr std::size_t kKeptOfLongLine = 64 * 1024;
// The most of a secret still open at the end of the output that is read again with the next part.
constexpr std::size_t kOpenSecretBytes = 64 * 1024;

bool is_line_break(char c) { return c == '\r' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// `text` from `from` on, each secret of `spans` masked; a secret that starts before `from` is
// masked from there. Of a secret wrapped over lines, each line's part becomes "***": the line
// breaks and the indentation after them stay, so that no line is joined to another.
std::string masked_from(std::string_view text, std::size_t from,
                        const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  std::string out;
  out.reserve(text.size() - from);
  std::size_t at = from;
  for (const auto& [span_begin, end] : spans) {
    if (end <= from) continue;
    const std::size_t begin = std::max(span_begin, from);
    out.append(text.substr(at, begin - at));
    bool line_start = begin == 0 || is_line_break(text[begin - 1]);
    bool masked = false;
    for (std::size_t i = begin; i < end; ++i) {
      const char c = text[i];
      if (is_line_break(c) || (line_start && is_blank(c))) {
        out.push_back(c);
        line_start = true;
        masked = false;
      } else {
        if (!masked) out.append("***");
        masked = true;
        line_start = false;
      }
    }
    at = end;
  }
  out.append(text.substr(at));
  return out;
}
}  // namespace

std::string GameOutputMasker::let_go(std::size_t cut) {
  const std::size_t base = context_.size();
  context_.append(pending_, 0, cut);
  pending_.erase(0, cut);
  const auto spans = secret_spans(context_);
  std::string out = masked_from(context_, base, spans);
  // What stays to be read again: the last lines, from a line's start where one is in reach.
  const std::size_t size = context_.size();
  const std::size_t limit = size - std::min(size, kContextBytes);
  std::size_t keep = size;
  std::size_t lines = 0;
  while (keep > limit) {
    if (context_[keep - 1] == '\n' && keep != size && ++lines == kContextLines) break;
    --keep;
  }
  if (keep == limit && limit > 0 && context_[limit - 1] != '\n') {
    const std::size_t next = context_.find('\n', limit);
    if (next != std::string::npos && next + 1 < size) keep = next + 1;
  }
  // A secret that runs to the end of what was let go may go on in the next line: it stays whole
  // (within a bound), however many lines it was wrapped over, so its next piece is still known.
  if (!spans.empty()) {
    const std::size_t open_end = spans.back().second;
    std::size_t line_end = size;
    while (line_end > 0 && is_line_break(context_[line_end - 1])) --line_end;
    std::size_t from = spans.back().first;
    while (from > 0 && context_[from - 1] != '\n') --from;
    if (open_end >= line_end && size - from <= kOpenSecretBytes) keep = std::min(keep, from);
  }
  context_.erase(0, keep);
  return out;
}

std::string GameOutputMasker::add(std::string_view chunk) {
  // Only the new chunk can hold a line end: what was held back has none.
  const std::size_t in_chunk = chunk.rfind('\n');
  const std::size_t held = pending_.size();
  pending_.append(chunk);
  if (in_chunk != std::string_view::npos) return let_go(held + in_chunk + 1);
  if (pending_.size() > kLongestLine) return let_go(pending_.size() - kKeptOfLongLine);
  return {};
}

std::string GameOutputMasker::finish() {
  std::string out = pending_.empty() ? std::string() : let_go(pending_.size());
  context_.clear();
  return out;
}

void relay_game_output(int fd, const std::filesystem::path& log) {
  GameOutputMasker masker;
  std::array<char, 64 * 1024> buf{};
  for (;;) {
    const std::size_t n = platform::read_output(fd, buf.data(), buf.size());
    if (n == 0) break;
    if (log.empty()) continue;
    if (const std::string out = masker.add(std::string_view(buf.data(), n)); !out.empty()) {
      (void)platform::append_to_regular_file(log, out);
    }
  }
  if (const std::string out = masker.finish(); !out.empty() && !log.empty()) {
    (void)platform::append_to_regular_file(log, out);
  }
  platform::close_output(fd);
}

}  // namespace qm
