/*
 * Performs one launch preparation from the command line and logs the outcome. run_selftest opens
 * the log first, then gives prepare_launch a mostly fixed request and a sink that writes progress
 * into that same log. The command that comes back feeds the closing lines: its text, the first
 * line its Java prints for -version, and the arguments that still hold "${". An Error during
 * preparation ends the run after one FAILED line, so those closing lines appear only after a
 * success.
 */
#include "launch/selftest.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "launch/launch_params.hpp"
#include "launch/prepare.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultVersion = "1.21.4";
constexpr std::string_view kDefaultLoader = "Fabric";
constexpr std::string_view kDefaultLog = "selftest.log";
// A reserved example domain, so that versions with quick-play join arguments assemble them too.
constexpr std::string_view kJoinAddress = "mc.example.com";

// The log: each line is formatted whole and written under the lock, so lines from download
// workers never mix. A failed write is ignored.
class SelftestLog {
 public:
  // Takes ownership of an open, non-null file. Copying is deleted because two owners would each
  // call fclose on it.
  explicit SelftestLog(std::FILE* file) : file_(file) {}
  ~SelftestLog() { std::fclose(file_); }
  SelftestLog(const SelftestLog&) = delete;
  SelftestLog& operator=(const SelftestLog&) = delete;

  void write_line(std::string line) {
    line += '\n';
    // The flush stays under the same lock, so lines already written are not left in the stdio
    // buffer if the process dies later.
    std::lock_guard lock(mutex_);
    (void)std::fwrite(line.data(), 1, line.size(), file_);
    (void)std::fflush(file_);
  }

  // Stage "libs" with 3, 10 and "a.jar" becomes "[libs] 3/10 a.jar".
  void write_progress_line(std::string_view stage, std::uint64_t done, std::uint64_t total, std::string_view text) {
    write_line("[" + std::string(stage) + "] " + std::to_string(done) + "/" + std::to_string(total) + " " +
               std::string(text));
  }

 private:
  std::FILE* file_;
  std::mutex mutex_;
};

// The sink keeps a reference, so the log must outlive each call made through it.
ProgressSink print_selftest_progress(SelftestLog& log) {
  return [&log](std::string_view stage, std::uint64_t done, std::uint64_t total, std::string_view text) {
    log.write_progress_line(stage, done, total, text);
  };
}

LaunchParams selftest_request(std::string version, std::string loader) {
  LaunchParams p;
  p.instance_id = "selftest";
  p.mc_version = std::move(version);
  p.loader = std::move(loader);
  p.ram_mb = 2048;
  p.username = "Tester";
  p.uuid = "00000000-0000-0000-0000-000000000000";
  p.user_type = "legacy";
  p.join = std::string(kJoinAddress);
  return p;
}

// The fallback replaces only a missing argument; an empty one is returned as it is, which is how
// run_selftest can get an empty log path.
std::string arg_or(const std::vector<std::string>& argv, std::size_t i, std::string_view fallback) {
  return i < argv.size() ? argv[i] : std::string(fallback);
}

// "java -version: ..." from the runtime's error output, or why it did not start.
std::string java_line(const fs::path& java) {
  platform::SpawnOptions opts;
  opts.program = java;
  opts.args = {"-version"};
  opts.capture_output = true;
  // Java prints its -version text to standard error, so that stream is captured apart and read
  // below as error_output.
  opts.separate_error = true;
  platform::ProcessResult result;
  try {
    result = platform::wait_output(platform::spawn(opts));
  } catch (const Error& e) {
    // Returning the failure as text lets run_selftest go on to the placeholder line.
    return "java failed to run: " + std::string(e.what());
  }
  return "java -version: " + first_output_line(result.error_output);
}

}  // namespace

bool is_selftest(const std::vector<std::string>& argv) { return argv.size() >= 2 && argv[1] == "--selftest"; }

std::string first_output_line(std::string_view output) {
  std::string text = utf8_lossy(output);
  // "17\r\nx" has its line feed at 3, is cut to "17\r" and ends as "17". Without a line feed the
  // whole text is kept, including a final carriage return.
  if (const auto lf = text.find('\n'); lf != std::string::npos) {
    text.resize(lf);
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return text;
}

std::string unresolved_placeholders(const std::vector<std::string>& args) {
  std::string out = "[";
  // Tracks the first argument written rather than index 0, so skipped arguments leave no stray
  // comma.
  bool first = true;
  for (const auto& arg : args) {
    if (arg.find("${") == std::string::npos) continue;
    if (!first) out += ", ";
    first = false;
    out += '"';
    // Escaping line breaks keeps the whole list on one log line.
    for (const char c : arg) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          out += c;
      }
    }
    out += '"';
  }
  return out + "]";
}

int run_selftest(const std::vector<std::string>& argv) {
  const std::string version = arg_or(argv, 2, kDefaultVersion);
  const std::string loader = arg_or(argv, 3, kDefaultLoader);
  const std::string log_path = arg_or(argv, 4, kDefaultLog);

  std::FILE* file = log_path.empty() ? nullptr : platform::open_c_file(utf8_path(log_path), "wb");
  if (file == nullptr) {
    // An empty path made no open call, so errno would be stale and ENOENT stands in. Otherwise
    // errno is saved before the stream output can change it.
    const int code = log_path.empty() ? ENOENT : errno;
    std::cerr << "selftest: cannot create the log file \"" << log_path
              << "\": " << error_text(std::error_code(code, std::generic_category())) << "\n";
    return 2;
  }
  SelftestLog log(file);

  const fs::path folder = platform::temp_dir() / "quillmora-selftest";
  LaunchCommand command;
  try {
    command = prepare_launch(folder, selftest_request(version, loader), print_selftest_progress(log));
  } catch (const Error& e) {
    log.write_line("FAILED: " + std::string(e.what()));
    return 0;
  }
  log.write_line("OK command: " + command.log);
  log.write_line(java_line(command.java));
  log.write_line("unresolved placeholders: " + unresolved_placeholders(command.args));
  return 0;
}

}  // namespace qm
