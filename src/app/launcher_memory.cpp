#include "app/launcher_memory.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/data_dir.hpp"
#include "core/embedded.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/powershell.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::string_view kNotRead = "Could not read the memory use";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Unicode white space in UTF-8, beyond the ASCII blanks.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

std::size_t space_at_start(std::string_view s) {
  if (!s.empty() && (s[0] == ' ' || (s[0] >= '\t' && s[0] <= '\r'))) return 1;
  for (auto w : kWideSpaces) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

std::size_t space_at_end(std::string_view s) {
  if (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) return 1;
  for (auto w : kWideSpaces) {
    if (s.ends_with(w)) return w.size();
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  while (const auto n = space_at_start(s)) s.remove_prefix(n);
  while (const auto n = space_at_end(s)) s.remove_suffix(n);
  return s;
}

// Overlapping runs each write their own temporary file, so one never renames another's away.
std::string unique_tmp_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  return "." + std::to_string(platform::current_process_id()) + "-" + std::to_string(counter++) + ".part";
}

}  // namespace

Json parse_memory_output(std::string_view output) {
  const std::string text = utf8_lossy(output);
  std::string_view rest = trim(text);
  while (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  try {
    return parse_json(rest);
  } catch (const Error&) {
    throw Error(std::string(kNotRead));
  }
}

Json launcher_memory() {
  const fs::path script = data_dir() / "memory.ps1";
  const EmbeddedFile* text = find_embedded(qm_embedded_qm_resources(), "memory.ps1");
  if (text == nullptr) throw std::logic_error("memory.ps1 is not embedded");
  write_file_replacing(script, embedded_text(*text), unique_tmp_suffix());
  const ScriptResult r = run_powershell_script(script, {{"QM_PID", std::to_string(platform::current_process_id())}});
  return parse_memory_output(r.output);
}

}  // namespace qm
