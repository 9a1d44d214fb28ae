#pragma once
// Which Windows reparse points are links. A reparse point carries a tag that names the filter
// that owns it; only two of them lead somewhere else. Cloud placeholders (files on demand),
// deduplicated and compressed files are reparse points too, but hold their own content and are
// the plain files or folders they look like. Plain numbers, so both builds test the rule.
#include <cstdint>

namespace qm::platform {

inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;  // a junction or a mounted volume
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

// Whether an entry with these attributes and this reparse tag is a link (the tag counts only on
// a reparse point). Every reparse point has a tag: a tag that could not be read (0) counts as a
// link's, so that what is not known is never followed.
[[nodiscard]] constexpr bool is_link_reparse_point(std::uint32_t attributes, std::uint32_t tag) {
  if ((attributes & kFileAttributeReparsePoint) == 0) return false;
  return tag == kReparseTagSymlink || tag == kReparseTagMountPoint || tag == 0;
}

}  // namespace qm::platform
