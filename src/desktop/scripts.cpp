/*
 * Runs the desktop shell's jobs and reads back what they did. A job goes to the native code or to
 * PowerShell, and both give a ScriptResult, so callers handle them alike. The rest turns a job's
 * output into lines or a short error text, and tells by file versions what a run made:
 * file_versions has to be called before the run and made_since after it.
 */
#include "desktop/scripts.hpp"

#include <atomic>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/data_dir.hpp"
#include "core/embedded.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "desktop/shell_jobs.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// "<stem>.<process id>-<n>.ps1": two runs (threads or copies of the program) never share a file.
fs::path run_file(const fs::path& folder, std::string_view name) {
  static std::atomic<unsigned> counter{0};
  const fs::path p = utf8_path(name);
  // The third run in process 4120 of "register-app.ps1" gets "register-app.4120-2.ps1", as the
  // counter starts at 0. The ending stays last because PowerShell runs script files by it.
  return folder / utf8_path(platform::path_bytes(p.stem()) + "." + std::to_string(platform::current_process_id()) +
                            "-" + std::to_string(counter.fetch_add(1)) + platform::path_bytes(p.extension()));
}

}  // namespace

std::string shell_script_text(std::string_view name) {
  const auto text = [](std::string_view n) {
    const EmbeddedFile* file = find_embedded(qm_embedded_qm_resources(), n);
    if (file == nullptr) throw std::logic_error("script not embedded: " + std::string(n));
    return embedded_text(*file);
  };
  // The helpers every script shares (stamping, the identity rule, the links) have one source.
  return text(kScriptPrelude) + "\n" + text(name);
}

ScriptResult run_shell_script(std::string_view name, const fs::path& folder, const ScriptInputs& inputs) {
  if (!shell_scripts_in_powershell()) {
    // The native job needs no script file, so `folder` is neither used nor created on this path.
    std::map<std::string, std::string> in(inputs.begin(), inputs.end());
    NativeScriptRun r = run_script_natively(name, in);
    return ScriptResult{r.status, std::move(r.output), std::move(r.error_output)};
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  throw_if(ec);
  const fs::path script = run_file(folder, name);
  write_file_replacing(script, shell_script_text(name), writer_part_suffix());
  // Removes the script file after the run has returned, and also when it throws. The reference
  // stays valid because `script` is declared first and so outlives the guard.
  struct Remove {
    const fs::path& p;
    ~Remove() { (void)platform::remove_file(p); }
  } remove{script};
  return run_powershell_script(script, inputs);
}

std::vector<std::string> collect_output_lines(std::string_view output) {
  std::vector<std::string> lines;
  std::istringstream in(utf8_lossy(output));
  for (std::string line; std::getline(in, line);) {
    // getline splits at "\n" only; the trim also takes the "\r" that a Windows line end leaves.
    std::string t = trim_unicode_space(line);
    if (!t.empty()) lines.push_back(std::move(t));
  }
  return lines;
}

std::string error_text_of(const ScriptResult& r) {
  std::string text = trim_unicode_space(utf8_lossy(r.error_output));
  // An interpreter that refuses the script (a system policy) says so on its output on some systems.
  if (text.empty()) text = trim_unicode_space(utf8_lossy(r.output));
  if (text.empty()) {
    text = r.status ? "the script ended with exit code " + std::to_string(*r.status) : "the script was stopped";
  }
  return cut_error_text(text);
}

std::string cut_error_text(std::string_view text, std::size_t max_chars) {
  // Without this, `max_chars - 1` would wrap round to the largest size_t and the text would come
  // back uncut.
  if (max_chars == 0) return "";
  std::size_t at = 0;
  for (std::size_t n = 0; at < text.size(); ++n) {
    // With max_chars 3, "abcd" is cut at n = 2 to "ab" and an ellipsis, while "abc" ends right
    // after that character and is returned whole.
    if (n == max_chars - 1) {
      // More than max_chars characters: one fewer kept, then an ellipsis.
      const std::size_t next = at + utf8_code_point_at(text, at).second;
      if (next >= text.size()) break;
      return std::string(text.substr(0, at)) + "\xE2\x80\xA6";
    }
    // Steps by whole code points, so a cut never splits a multi-byte character.
    at += utf8_code_point_at(text, at).second;
  }
  return std::string(text);
}

std::vector<std::optional<platform::FileVersion>> file_versions(const std::vector<fs::path>& files) {
  std::vector<std::optional<platform::FileVersion>> out;
  out.reserve(files.size());
  // A file that has no version still gets its nullopt entry, which keeps the result in step with
  // `files`.
  for (const auto& f : files) out.push_back(platform::file_version(f));
  return out;
}

bool made_since(const fs::path& file, const std::optional<platform::FileVersion>& before) {
  const auto info = platform::entry_info(file);
  if (!info || !info->is_file) return false;
  const auto now = platform::file_version(file);
  // A new file has a version now and nullopt before, which differ, so it counts as made. With no
  // version now the answer is false, even when `before` held one.
  return now && now != before;
}

}  // namespace qm
