// The network sign-in token in the protected per-user store.
#include <gtest/gtest.h>

#include <filesystem>

#include "auth/token_store.hpp"
#include "core/error.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

class NetworkToken : public test::TempHomeTest {};

// An empty token is stored as no file at all, so saving "" works as the sign-out step and a later
// load gives the same "" as a store never written.
TEST_F(NetworkToken, KeptPrivatelyAndClearedByTheEmptyText) {
  EXPECT_EQ(load_network_token(), "");
  save_network_token("abc.def");
  EXPECT_EQ(load_network_token(), "abc.def");
  const auto perms = std::filesystem::status(network_token_file()).permissions();
  // The mask keeps the nine rwx bits, so this equality (0600) also shows that group and others
  // have no access.
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  save_network_token("");
  EXPECT_FALSE(std::filesystem::exists(network_token_file()));
  EXPECT_EQ(load_network_token(), "");

  // The length 3 is needed: without it the last string would end at its NUL and be a plain "a".
  for (const std::string& bad : {std::string(5001, 'a'), std::string("a\nb"), std::string("a\0b", 3)}) {
    EXPECT_THROW(save_network_token(bad), Error);
  }
  test::write_text(network_token_file(), "not json");
  EXPECT_EQ(load_network_token(), "");
  // The raw string leaves \n for the JSON parser, so this file is valid JSON whose token holds a
  // real line break; the check on loading has to drop it.
  test::write_text(network_token_file(), R"({"token":"x\ny"})");
  EXPECT_EQ(load_network_token(), "");
}

}  // namespace
}  // namespace qm
