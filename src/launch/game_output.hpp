#pragma once
// The game's own output on its way into the launcher log. A game (or a mod) may print its
// arguments, the old session line or a sign-in reply, and the log is shown in the console, copied
// and uploaded: everything is masked by mask_secrets before it is written. Output is masked by
// whole lines, so that a token split across two reads of the pipe is masked whole, and together
// with the last lines already written, so that a secret wrapped over a line break that two reads
// bring is masked whole too; a secret still open at the end of what was let go is read again
// whole with the next line, however many lines it was wrapped over. A line is never changed
// beyond its masked secret: its line break stays, and so does the indentation of a line that a
// secret continues on.
// A line is let go as soon as its end arrives, before the next line is known. So at every line
// end, not only where a too long line is cut, a held secret whose first piece on that line is
// shorter than 8 bytes (held_secret_ranges needs 8 to tell it from other text) is written as that
// piece stands; its rest on the following lines is masked. A game that prints a line at a time
// meets this limit at each of its line ends.
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

class GameOutputMasker {
 public:
  // The output up to the end of its last complete line so far (with what was held back before),
  // masked; the rest is held back. A line longer than kLongestLine is let go in parts.
  [[nodiscard]] std::string add(std::string_view chunk);
  // What is still held back, masked: at the end of the output.
  [[nodiscard]] std::string finish();

  static constexpr std::size_t kLongestLine = 1U << 20;
  // Of the output already let go, at most this many of its last lines and bytes are read again
  // with the next part: a form the masker takes across line breaks (a wrapped secret, a value on
  // the line after its key, a form field's value after an empty line) is seen whole.
  static constexpr std::size_t kContextLines = 32;
  static constexpr std::size_t kContextBytes = 8 * 1024;

 private:
  std::string let_go(std::size_t cut);

  std::string pending_;
  std::string context_;
};

// Reads the game's output from the pipe `fd` until it closes, appending it masked to the log at
// `log`, then closes the pipe. A write that fails (the log was removed) loses that part only. An
// empty `log` (a game started without its launcher log) has the output read and dropped.
void relay_game_output(int fd, const std::filesystem::path& log);

}  // namespace qm
