#pragma once
// The game's options files of one instance: reading, replacing and copying them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::size_t kMaxOptionsBytes = 2'000'000;

// The instance's "options.txt", or "" when it is missing or is not readable UTF-8 text.
// With `strict`, a file that is there but cannot be read as UTF-8 text is an error instead.
[[nodiscard]] std::string read_options(std::string_view instance_id, bool strict = false);

// Replaces "options.txt" with `text`, keeping the previous file as "options.txt.quillmora-old".
// An existing file that cannot be read as text is never replaced (the editor would otherwise
// write back only its changed keys over it).
void write_options(std::string_view instance_id, std::string_view text);

struct OptionsCopy {
  std::uint64_t copied = 0;
  std::vector<std::string> skipped;  // a file of the target that is a link, named: never written through
};

// Copies "options.txt", "optionsof.txt" and "optionsshaders.txt" where present, reading through
// the player's links. A target file that is a link is skipped and named; the others go on. When
// nothing was copied, the first skip is the error.
[[nodiscard]] OptionsCopy copy_options(std::string_view from_id, std::string_view to_id);

}  // namespace qm
