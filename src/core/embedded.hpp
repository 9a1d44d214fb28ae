#pragma once
// Files compiled into the executable at build time (see cmake/embed.cmake).
#include <span>
#include <string>
#include <string_view>

namespace qm {

struct EmbeddedFile {
  std::string_view name;
  std::string_view data;  // gzip-compressed when `gzipped`
  bool gzipped;
};

// The file of that name in a set, or nullptr.
[[nodiscard]] const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> set, std::string_view name);

// The plain content of an embedded file, decompressed when needed.
[[nodiscard]] std::string embedded_text(const EmbeddedFile& file);

}  // namespace qm

// Declares the accessor of one embedded set; each set's generated source defines it.
#define QM_EMBEDDED_SET(setname) std::span<const qm::EmbeddedFile> qm_embedded_##setname()
QM_EMBEDDED_SET(qm_resources);
