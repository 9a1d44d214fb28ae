/*
 * Answers start-up questions by scanning the argument list afresh on each call, keeping no state.
 * The taskbar identity is built from the other helpers: arg_value fetches the ids and
 * is_identity_id decides whether they may be used.
 */
#include "core/startup_args.hpp"

#include <algorithm>

namespace qm {

// The value may itself look like a switch: "--launch --account x" yields "--account", which
// is_identity_id later rejects for its dashes.
std::optional<std::string> arg_value(std::span<const std::string> args, std::string_view name) {
  const auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

bool is_selftest_start(std::span<const std::string> args) { return args.size() >= 2 && args[1] == "--selftest"; }

std::optional<std::string> archive_arg(std::span<const std::string> args) {
  constexpr std::string_view kSuffix = ".qminst";
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Without this check the unsigned subtraction below would wrap for a short argument and substr
    // would throw.
    if (a.size() < kSuffix.size()) continue;
    std::string tail = a.substr(a.size() - kSuffix.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    // Returns the argument in its original case; only the tail copy was lowered.
    if (tail == kSuffix) return a;
  }
  return std::nullopt;
}

bool uses_single_instance(std::span<const std::string> args) { return args.size() <= 1 || archive_arg(args); }

bool is_identity_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string taskbar_identity(std::span<const std::string> args, const std::function<std::string()>& taskbar_mode) {
  const auto launch = arg_value(args, "--launch");
  if (!launch || !is_identity_id(*launch)) return std::string(kDefaultIdentity);
  const bool separate = taskbar_mode() == "separate";
  const auto account = arg_value(args, "--account");
  // An unusable account falls back to the launch-only identity.
  if (separate && account && is_identity_id(*account)) return "Quillmora." + *launch + "." + *account;
  return "Quillmora." + *launch;
}

}  // namespace qm
