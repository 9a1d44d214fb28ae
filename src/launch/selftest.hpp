#pragma once
// The self-test start: "--selftest [version] [loader] [log]" runs one launch preparation into a
// throw-away folder without a window, checks that its Java runs and that no placeholder is left
// unfilled, and writes what it found to a plain-text log.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Whether the command line (program path first) asks for the self-test: "--selftest" as the
// first argument after the program path.
[[nodiscard]] bool is_selftest(const std::vector<std::string>& argv);

// Runs the self-test for the command line (program path first, "--selftest" second) and returns
// the process's exit code: 0 whatever the test found (the verdict is in the log), non-zero only
// when the log file cannot be created (the reason goes to standard error).
[[nodiscard]] int run_selftest(const std::vector<std::string>& argv);

// The first line of a program's output: up to the first line feed (a carriage return before it
// dropped), invalid UTF-8 replaced.
[[nodiscard]] std::string first_output_line(std::string_view output);

// Every argument holding "${", each in double quotes with '"', '\' and line breaks escaped,
// joined by ", " inside square brackets ("[]" for none).
[[nodiscard]] std::string unresolved_placeholders(const std::vector<std::string>& args);

}  // namespace qm
