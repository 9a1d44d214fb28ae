#include "app/launcher_memory.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/data_dir.hpp"
#include "core/embedded.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/powershell.hpp"
#include "core/utf8_text.hpp"
#include "desktop/shell_jobs.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::string_view kNotRead = "Could not read the memory use";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Json parse_memory_output(std::string_view output) {
  // Kept in a local because the view below points into it.
  const std::string text = trim_unicode_space(utf8_lossy(output));
  std::string_view rest = text;
  while (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  try {
    return parse_json(rest);
  } catch (const Error&) {
    // Replaces the parser's own message with the fixed one.
    throw Error(std::string(kNotRead));
  }
}

Json launcher_memory() {
  const fs::path folder = data_dir();
  const std::string pid = std::to_string(platform::current_process_id());
  // Without PowerShell the script's job is done with this system's own means (its process list
  // and memory figures), with the same input and output.
  if (!shell_scripts_in_powershell()) {
    const NativeScriptRun r = run_script_natively("memory.ps1", {{"QM_PID", pid}});
    return parse_memory_output(r.output);
  }
  const fs::path script = folder / "memory.ps1";
  const EmbeddedFile* text = find_embedded(qm_embedded_qm_resources(), "memory.ps1");
  // A missing resource is a fault of the build, not of the reading, hence a different exception
  // type.
  if (text == nullptr) throw std::logic_error("memory.ps1 is not embedded");
  // Written anew on each call, so the script that runs matches the embedded one.
  write_file_replacing(script, embedded_text(*text), writer_part_suffix());
  const ScriptResult r = run_powershell_script(script, {{"QM_PID", pid}});
  return parse_memory_output(r.output);
}

}  // namespace qm
