// Which Windows reparse points count as links: only symbolic links and junctions (mount points);
// the reparse points of cloud files, deduplication, compression and other filters hold their
// own content and are listed, copied and imported as what they are.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/reparse_tag.hpp"

namespace qm::platform {
namespace {

constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kReparse = 0x400;

TEST(ReparseTags, OnlySymbolicLinksAndJunctionsAreLinks) {
  const struct {
    const char* what;
    std::uint32_t attributes;
    std::uint32_t tag;
    bool link;
  } cases[] = {
      {"symbolic link to a file", kArchive | kReparse, 0xA000000C, true},
      {"symbolic link to a folder", kDirectory | kReparse, 0xA000000C, true},
      {"junction", kDirectory | kReparse, 0xA0000003, true},
      {"cloud placeholder (files on demand)", kArchive | kReparse, 0x9000001A, false},
      {"cloud placeholder of a provider's own number", kArchive | kReparse, 0x9000701A, false},
      {"cloud folder", kDirectory | kReparse, 0x9000F01A, false},
      {"OneDrive's own tag", kArchive | kReparse, 0x80000021, false},
      {"deduplicated file", kArchive | kReparse, 0x80000013, false},
      {"compressed file (overlay)", kArchive | kReparse, 0x80000017, false},
      {"single-instance store", kArchive | kReparse, 0x80000007, false},
      {"hierarchical storage", kArchive | kReparse, 0xC0000004, false},
      {"app execution alias", kArchive | kReparse, 0x8000001B, false},
      {"a subsystem's own link kind", kArchive | kReparse, 0xA000001D, false},
      // A reparse point whose tag could not be read is never followed.
      {"a reparse point of unknown tag", kDirectory | kReparse, 0, true},
      // The tag counts only on an entry that is a reparse point.
      {"symbolic-link tag on a plain file", kArchive, 0xA000000C, false},
      {"junction tag on a plain folder", kDirectory, 0xA0000003, false},
      {"plain file", kArchive, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_link_reparse_point(c.attributes, c.tag), c.link) << c.what;
  }
}

}  // namespace
}  // namespace qm::platform
