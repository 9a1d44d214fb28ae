#pragma once
// The launch arguments the pages may read: which instance a shortcut starts, with which account
// and server, an instance archive opened from the shell, and uninstall mode. Each rule is a pure
// function over the command line (program path first) so it can be checked with any argv.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

using CommandLine = std::vector<std::string>;

// The argument right after the first one exactly equal to `name` (case-sensitive), searching
// from the program path on; nullopt when the name is absent or last. The argument after
// "--launch", "--join" or "--account" is that switch's value whatever it looks like: it never
// counts as a switch, an archive or "--uninstall" itself.
[[nodiscard]] std::optional<std::string> arg_value(const CommandLine& argv, std::string_view name);

// "--launch": its value, whatever it holds.
[[nodiscard]] std::optional<std::string> launch_arg(const CommandLine& argv);
// "--account": 1 to 40 ASCII letters or digits, else nullopt.
[[nodiscard]] std::optional<std::string> launch_account(const CommandLine& argv);
// "--join": a server address in any form the server list takes (valid_server_address: an IPv6
// address in brackets with a port too; never beginning with "-"), or the empty text.
[[nodiscard]] std::optional<std::string> launch_join(const CommandLine& argv);
// Whether "--join" was given an address the rule refuses: the start goes on without joining, and
// says so.
[[nodiscard]] bool launch_join_refused(const CommandLine& argv);
// The first argument after the program path, and no switch's value, ending in ".qminst" in any
// letter case, unchanged.
[[nodiscard]] std::optional<std::string> launch_file(const CommandLine& argv);
// Whether any argument that is no switch's value, the program path included, is exactly
// "--uninstall".
[[nodiscard]] bool uninstall_mode(const CommandLine& argv);

}  // namespace qm
