/*
 * Reads switches and an archive path from the command line without changing it. The searches first
 * mark which positions are switch values, then skip those, so a value can't be mistaken for a
 * switch. The account and join readers add their own checks on top of arg_value.
 */
#include "app/launch_args.hpp"

#include <algorithm>
#include <vector>

#include "core/server_address.hpp"

namespace qm {
namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The suffix must already be lower case, since only the text's letters are folded.
bool ends_with_ignoring_case(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  const auto tail = text.substr(text.size() - lower_suffix.size());
  return std::equal(tail.begin(), tail.end(), lower_suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

// Which arguments are the value of "--launch", "--join" or "--account": such a value is taken
// whatever it looks like, never as a switch or an archive of its own.
std::vector<bool> value_positions(const CommandLine& argv) {
  std::vector<bool> values(argv.size(), false);
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    // Stepping onto the value keeps it from being read as a switch: in "--launch --join x",
    // "--join" is marked and "x" is not.
    if (argv[i] == "--launch" || argv[i] == "--join" || argv[i] == "--account") values[++i] = true;
  }
  return values;
}

}  // namespace

std::optional<std::string> arg_value(const CommandLine& argv, std::string_view name) {
  const auto values = value_positions(argv);
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (!values[i] && argv[i] == name) {
      // The first match decides, even when a later repeat has a value.
      if (i + 1 == argv.size()) return std::nullopt;
      return argv[i + 1];
    }
  }
  return std::nullopt;
}

std::optional<std::string> launch_arg(const CommandLine& argv) { return arg_value(argv, "--launch"); }

std::optional<std::string> launch_account(const CommandLine& argv) {
  auto v = arg_value(argv, "--account");
  if (!v || v->empty() || v->size() > 40 || !std::all_of(v->begin(), v->end(), ascii_alnum)) return std::nullopt;
  return v;
}

std::optional<std::string> launch_join(const CommandLine& argv) {
  auto v = arg_value(argv, "--join");
  // Empty text passes, so it stays distinct from an absent switch.
  if (!v || (!v->empty() && !valid_server_address(*v))) return std::nullopt;
  return v;
}

bool launch_join_refused(const CommandLine& argv) {
  const auto v = arg_value(argv, "--join");
  // Tells a refused address from a missing one, which launch_join both answers with nullopt.
  return v && !v->empty() && !valid_server_address(*v);
}

std::optional<std::string> launch_file(const CommandLine& argv) {
  const auto values = value_positions(argv);
  // Starts at 1 so the program's own path is never taken for an archive.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (!values[i] && ends_with_ignoring_case(argv[i], ".qminst")) return argv[i];
  }
  return std::nullopt;
}

bool uninstall_mode(const CommandLine& argv) {
  const auto values = value_positions(argv);
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (!values[i] && argv[i] == "--uninstall") return true;
  }
  return false;
}

}  // namespace qm
