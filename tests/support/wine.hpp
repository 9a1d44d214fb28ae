#pragma once
// Whether the tests run under Wine, whose file system is the host's: where a fixture meets a
// limit of the host (names as Linux bytes, no file times before 1970) rather than of Windows.

namespace qm::test {

[[nodiscard]] bool under_wine();

}  // namespace qm::test
