/*
 * Sorts a start by its arguments alone: its mode, whether it joins the single-instance check, and
 * its taskbar name.
 */
#include "app/startup_args.hpp"

#include <algorithm>

namespace qm {

bool is_selftest_start(const CommandLine& argv) { return argv.size() >= 2 && argv[1] == "--selftest"; }

bool uses_single_instance(const CommandLine& argv) {
  // An archive path outweighs uninstall mode, so such a start still takes the lock or hands its
  // file over.
  return !is_selftest_start(argv) && (!uninstall_mode(argv) || launch_file(argv));
}

bool is_identity_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string taskbar_identity(const CommandLine& argv, const std::function<std::string()>& taskbar_mode) {
  const auto launch = launch_arg(argv);
  if (!launch || !is_identity_id(*launch)) return std::string(kDefaultIdentity);
  const bool separate = taskbar_mode() == "separate";
  // The account id here has no length limit, unlike the one the pages read.
  const auto account = arg_value(argv, "--account");
  // Launch "ab1" with account "7" gives "Quillmora.ab1.7"; an account such as "a-b" is dropped,
  // leaving "Quillmora.ab1".
  if (separate && account && is_identity_id(*account)) return "Quillmora." + *launch + "." + *account;
  return "Quillmora." + *launch;
}

}  // namespace qm
