/*
 * Checks that a version id becomes a folder under versions, and ".." throws instead.
 */
#include "launch/version_file.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"

namespace qm {
namespace {

TEST(VersionDir, ChecksTheIdFirst) {
  EXPECT_EQ(version_dir("/s", "1.21.4"), fs::path("/s/versions/1.21.4"));
  EXPECT_THROW((void)version_dir("/s", ".."), Error);
}

}  // namespace
}  // namespace qm
