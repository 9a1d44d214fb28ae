#include "core/windows_names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

struct NameCase {
  const char* name;
  bool refused;
};

const NameCase kCases[] = {
    // Reserved device names, any letter case, alone or with one or more extensions.
    {"CON", true},
    {"con", true},
    {"Prn", true},
    {"aux", true},
    {"NUL", true},
    {"nul.txt", true},
    {"NUL.tar.gz", true},
    {"com1", true},
    {"COM9.log", true},
    {"lpt1", true},
    {"Lpt9.zip", true},
    {"con .txt", true},  // blanks before the extension still name the device
    {"CONIN$", true},    // the console's own input and output
    {"conout$", true},
    {"CONOUT$.log", true},
    // Superscript one to three count as digits there (COM\u00b9, LPT\u00b2...).
    {"COM\xC2\xB9", true},
    {"com\xC2\xB2.txt", true},
    {"COM\xC2\xB3", true},
    {"lpt\xC2\xB9", true},
    {"LPT\xC2\xB2", true},
    {"Lpt\xC2\xB3.log", true},
    // A trailing blank or full stop, which Windows would drop.
    {"world ", true},
    {"world.", true},
    {"Saves  ", true},
    // Characters Windows refuses in any file name.
    {"a<b", true},
    {"a>b", true},
    {"say \"hi\"", true},
    {"a|b", true},
    {"why?", true},
    {"*", true},
    // Names that only look alike.
    {"COM0", false},
    {"COM10", false},
    {"LPT", false},
    {"COM\xC2\xB0", false},          // a degree sign
    {"COM\xE2\x81\xB4", false},      // superscript four
    {"LPT\xC2\xB9\xC2\xB9", false},  // two superscripts
    {"console", false},
    {"nul_world", false},
    {"my con", false},
    {"CONx.txt", false},
    {"CONIN", false},
    {"conin$x", false},
    {".hidden", false},
    {"World 1", false},
    {"w\xC3\xB6rld", false},
    {"a.b", false},
};

TEST(WindowsNames, RefusesDeviceNamesTrailingBlanksOrStopsAndForbiddenCharacters) {
  for (const auto& c : kCases) {
    EXPECT_EQ(windows_cannot_store_name(c.name), c.refused) << c.name;
  }
}

// The Windows program refuses them as names from the pages; elsewhere they are ordinary names.
TEST(WindowsNames, ValidateNameFollowsTheSystemsRules) {
  for (const auto& c : kCases) {
    if (!c.refused) {
      EXPECT_NO_THROW(validate_name(c.name)) << c.name;
      continue;
    }
    if (platform::windows_file_names()) {
      try {
        validate_name(c.name);
        ADD_FAILURE() << "accepted " << c.name;
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), std::string("invalid name: ") + c.name);
      }
    } else {
      EXPECT_NO_THROW(validate_name(c.name)) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm
