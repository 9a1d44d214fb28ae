#include "app/launch_args.hpp"

#include <algorithm>

namespace qm {
namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool ends_with_ignoring_case(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  const auto tail = text.substr(text.size() - lower_suffix.size());
  return std::equal(tail.begin(), tail.end(), lower_suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

}  // namespace

std::optional<std::string> arg_value(const CommandLine& argv, std::string_view name) {
  const auto it = std::find(argv.begin(), argv.end(), name);
  if (it == argv.end() || it + 1 == argv.end()) return std::nullopt;
  return *(it + 1);
}

std::optional<std::string> launch_arg(const CommandLine& argv) { return arg_value(argv, "--launch"); }

std::optional<std::string> launch_account(const CommandLine& argv) {
  auto v = arg_value(argv, "--account");
  if (!v || v->empty() || v->size() > 40 || !std::all_of(v->begin(), v->end(), ascii_alnum)) return std::nullopt;
  return v;
}

std::optional<std::string> launch_join(const CommandLine& argv) {
  auto v = arg_value(argv, "--join");
  const auto allowed = [](char c) { return ascii_alnum(c) || c == '-' || c == '.' || c == ':' || c == '_'; };
  if (!v || v->size() > 100 || !std::all_of(v->begin(), v->end(), allowed)) return std::nullopt;
  return v;
}

std::optional<std::string> launch_file(const CommandLine& argv) {
  if (argv.empty()) return std::nullopt;
  const auto it = std::find_if(argv.begin() + 1, argv.end(),
                               [](const std::string& a) { return ends_with_ignoring_case(a, ".qminst"); });
  if (it == argv.end()) return std::nullopt;
  return *it;
}

bool uninstall_mode(const CommandLine& argv) {
  return std::find(argv.begin(), argv.end(), "--uninstall") != argv.end();
}

}  // namespace qm
