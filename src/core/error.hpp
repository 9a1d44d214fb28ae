#pragma once
// A failure that input, files, the network or the operating system can cause.
// Its text is one sentence for the player; the dispatcher turns it into the command's reply.
#include <stdexcept>
#include <string>

namespace qm {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text), text_(text) {}

  // The whole text. what() ends at the first NUL a text may hold (a name or token from outside);
  // replies and texts built on this one use text().
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
};

}  // namespace qm
