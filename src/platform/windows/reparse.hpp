#pragma once
// The Windows side of the rule of which reparse points are links (platform/reparse_tag.hpp).
#include <windows.h>

#include <string>

#include "platform/reparse_tag.hpp"
#include "platform/windows/wide.hpp"

namespace qm::platform {

static_assert(kFileAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(kReparseTagMountPoint == IO_REPARSE_TAG_MOUNT_POINT);
static_assert(kReparseTagSymlink == IO_REPARSE_TAG_SYMLINK);

// Whether what an open handle names, known to be a reparse point, is a link: by its tag, and as
// a link when the tag cannot be read (some file systems answer none).
inline bool handle_is_link(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  const bool known = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info) &&
                     (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return is_link_reparse_point(FILE_ATTRIBUTE_REPARSE_POINT, known ? info.ReparseTag : 0);
}

// Whether the entry at a path (in the long form) that the listing shows as a reparse point is a
// link; one that cannot be opened to ask counts as one.
inline bool reparse_point_is_link(const std::wstring& long_path) {
  Handle h(CreateFileW(long_path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return !h.valid() || handle_is_link(h.get());
}

}  // namespace qm::platform
