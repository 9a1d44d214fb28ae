// The window's memory at rest. Starts the real window (the installed copy of build/src/shell/
// quillmora) under Xvfb with a fresh data folder and every service address on a closed loopback
// port, and prints the proportional set size of the program and of each of its web processes:
//   1. on the Play page, once the page is ready and has rested (--rest, 30 s);
//   2. after visiting every page once (Ctrl+Tab through the sidebar) and coming back to Play
//      (Ctrl+1), rested again;
//   3. after a while in the background (the window unmapped, as when it is minimised;
//      --background, 300 s).
// Aim: at most 200 MB in all on the Play page, at most 250 MB after the visits, under 230 MB in
// the background.
//
//   bench_memory [--rest S] [--background S] [--page S] [--program PATH] [--no-compositing]
//                [--env NAME=VALUE]...
//
// --page is the pause on each page (3 s); --no-compositing sets WEBKIT_DISABLE_COMPOSITING_MODE
// as the window test does (to compare with builds that draw through the GPU, which under Xvfb
// means Mesa's software GL); --env adds a variable to the window's environment (to try WebKit's
// and JavaScriptCore's knobs). Figures are lower while other programs' web views run on the
// machine (their shared library pages split with them); "alone" counts every page once.
// A process that has loaded the GL driver is marked "GL driver". Needs Xvfb and xdotool; prints
// why when they are missing, and never fails a test run. README.md holds the figures of the
// process-level settings tried so far.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "net/endpoints.hpp"
#include "platform/linux/process_memory.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"

namespace {

namespace fs = std::filesystem;
namespace pf = qm::platform;
using namespace std::chrono_literals;

struct Options {
  int rest = 30;
  int background = 300;
  int page = 3;
  bool no_compositing = false;
  fs::path program;
  std::vector<std::pair<std::string, std::string>> env;
};

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

void sleep_s(int s) { std::this_thread::sleep_for(std::chrono::seconds(s)); }

// Every service address (a value with a scheme) at a closed loopback port, path kept.
std::string closed_endpoints() {
  qm::Json out = qm::Json::object();
  const qm::Json all = qm::endpoints_json();
  for (const auto& [key, value] : all.items()) {
    const std::string v = value.get<std::string>();
    const auto scheme = v.find("://");
    if (scheme == std::string::npos) continue;
    const auto path = v.find('/', scheme + 3);
    out[key] = v.substr(0, scheme) + "://127.0.0.1:9" + (path == std::string::npos ? "" : v.substr(path));
  }
  return out.dump(2);
}

struct Xvfb {
  pf::Process proc;
  std::string display;
};

// An X server on a display number nobody uses.
std::optional<Xvfb> start_xvfb() {
  if (!pf::find_program("Xvfb")) return std::nullopt;
  std::mt19937 gen(std::random_device{}());
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int n = 200 + static_cast<int>(gen() % 600);
    const std::string num = std::to_string(n);
    std::error_code ec;
    if (fs::exists("/tmp/.X11-unix/X" + num, ec) || fs::exists("/tmp/.X" + num + "-lock", ec)) continue;
    pf::SpawnOptions o;
    o.program = *pf::find_program("Xvfb");
    o.args = {":" + num, "-screen", "0", "1400x900x24", "-nolisten", "tcp"};
    o.discard_output = true;
    Xvfb x{pf::spawn(o), ":" + num};
    if (qm::test::wait_for([&] { return fs::exists("/tmp/.X11-unix/X" + num); }, 15s)) return x;
    pf::kill_process_tree(x.proc.pid);
    (void)pf::wait_process(x.proc.pid);
  }
  return std::nullopt;
}

// Runs xdotool with `args` on the display and waits for it.
bool xdotool(const std::string& display, std::vector<std::string> args) {
  pf::SpawnOptions o;
  o.program = *pf::find_program("xdotool");
  o.args = std::move(args);
  o.env["DISPLAY"] = display;
  o.discard_output = true;
  const auto code = pf::wait_process(pf::spawn(o).pid);
  return code && *code == 0;
}

// The X window id of the launcher's window, or "".
std::string window_id(const std::string& display) {
  pf::SpawnOptions o;
  o.program = *pf::find_program("xdotool");
  o.args = {"search", "--name", "^Quillmora$"};
  o.env["DISPLAY"] = display;
  o.capture_output = true;
  const auto r = pf::wait_output(pf::spawn(o));
  const auto end = r.output.find('\n');
  return r.output.substr(0, end);
}

void print_reading(const char* title, std::int64_t pid) {
  std::printf("\n%s\n", title);
  std::printf("  %-26s %7s  %7s %7s %7s  %7s %7s\n", "process", "PSS MB", "anon", "file", "shmem", "private", "RSS");
  std::uint64_t total = 0;
  std::uint64_t own = 0;
  const auto row = [&](const std::string& name, std::int64_t id) {
    const auto m = pf::process_memory(id);
    if (!m) return;
    total += m->pss;
    own += m->private_bytes;
    // Whether the process has loaded the GL driver (Mesa's holds LLVM).
    const char* gl = pf::maps_file_named(id, "_dri.so") ? "  GL driver" : "";
    std::printf("  %-26s %7.1f  %7.1f %7.1f %7.1f  %7.1f %7.1f%s\n", (name + " " + std::to_string(id)).c_str(),
                mb(m->pss), mb(m->pss_anon), mb(m->pss_file), mb(m->pss_shmem), mb(m->private_bytes), mb(m->rss), gl);
  };
  row("quillmora", pid);
  for (const auto& p : pf::descendant_processes(pid)) row(p.name, p.pid);
  std::printf("  %-26s %7.1f  %31.1f\n", "in all", mb(total), mb(own));
  std::vector<std::int64_t> tree{pid};
  for (const auto& p : pf::descendant_processes(pid)) tree.push_back(p.pid);
  if (const auto alone = pf::distinct_resident_bytes(tree)) {
    std::printf("  %-26s %7.1f  (every resident page of these processes counted once)\n", "alone", mb(*alone));
  }
  // Library pages shared with other programs' web views are split with them: the figures drop.
  const auto ours = pf::descendant_processes(pid);
  int others = 0;
  for (const auto& p : pf::descendant_processes(1)) {
    if (!pf::is_web_view_process(p.name)) continue;
    bool mine = false;
    for (const auto& o : ours) mine = mine || o.pid == p.pid;
    others += mine ? 0 : 1;
  }
  if (others > 0) std::printf("  (%d other web view processes run on this machine and share the libraries)\n", others);
  std::fflush(stdout);
}

Options parse(int argc, char** argv) {
  Options o;
  const auto exe = pf::current_exe();
  o.program = exe ? exe->parent_path().parent_path() / "src" / "shell" / "quillmora" : fs::path("quillmora");
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--rest") {
      o.rest = std::atoi(next().c_str());
    } else if (a == "--background") {
      o.background = std::atoi(next().c_str());
    } else if (a == "--page") {
      o.page = std::atoi(next().c_str());
    } else if (a == "--program") {
      o.program = next();
    } else if (a == "--no-compositing") {
      o.no_compositing = true;
    } else if (a == "--env") {
      const std::string kv = next();
      const auto eq = kv.find('=');
      if (eq != std::string::npos) o.env.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else {
      std::printf("unknown option %s\n", a.c_str());
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse(argc, argv);
  if (!fs::exists(opt.program)) {
    std::printf("quillmora is not built at %s\n", opt.program.string().c_str());
    return 0;
  }
  if (!pf::find_program("xdotool")) {
    std::printf("xdotool is missing: the pages cannot be visited\n");
    return 0;
  }
  ::unsetenv("QM_ENDPOINTS");
  qm::reload_endpoints();
  const std::string endpoints = closed_endpoints();
  qm::test::TempHome home;
  const fs::path endpoints_file = home.root() / "endpoints.json";
  qm::test::write_text(endpoints_file, endpoints);

  // A start from outside the install folder installs and hands over: run the installed copy.
  const fs::path installed = home.root() / "local" / "Programs" / "Quillmora" / "quillmora";
  fs::create_directories(installed.parent_path());
  fs::copy_file(opt.program, installed);

  auto x = start_xvfb();
  if (!x) {
    std::printf("no X server could be started (Xvfb missing or failing)\n");
    return 0;
  }
  pf::SpawnOptions o;
  o.program = installed;
  o.env = {{"DISPLAY", x->display},
           {"QM_ENDPOINTS", endpoints_file.string()},
           {"GDK_BACKEND", "x11"},
           {"NO_AT_BRIDGE", "1"}};
  if (opt.no_compositing) o.env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
  for (const auto& [k, v] : opt.env) o.env[k] = v;
  o.discard_output = true;
  const auto started = std::chrono::steady_clock::now();
  const pf::Process window = pf::spawn(o);
  std::printf("window %lld on %s, data folder %s%s\n", static_cast<long long>(window.pid), x->display.c_str(),
              home.data().string().c_str(), opt.no_compositing ? ", WEBKIT_DISABLE_COMPOSITING_MODE=1" : "");

  const fs::path log = home.data() / "ui.log";
  const bool ready =
      qm::test::wait_for([&] { return qm::test::read_text(log).find("page ready") != std::string::npos; }, 120s);
  if (!ready) {
    std::printf("the page did not get ready in 120 s\n");
  } else {
    std::printf("page ready after %.1f s; resting %d s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), opt.rest);
    sleep_s(opt.rest);
    print_reading("Play page at rest", window.pid);

    const std::string id = window_id(x->display);
    if (id.empty()) {
      std::printf("the window was not found on the display\n");
    } else {
      xdotool(x->display, {"mousemove", "--window", id, "600", "400"});
      xdotool(x->display, {"windowfocus", "--sync", id});
      // Ten pages in the sidebar today; a few more presses cover pages added later (a page seen
      // twice costs nothing extra).
      for (int i = 0; i < 14; ++i) {
        xdotool(x->display, {"key", "--clearmodifiers", "ctrl+Tab"});
        sleep_s(opt.page);
      }
      xdotool(x->display, {"key", "--clearmodifiers", "ctrl+1"});
      sleep_s(opt.rest);
      print_reading("Play page after visiting every page", window.pid);

      xdotool(x->display, {"windowunmap", "--sync", id});
      std::printf("\nwindow unmapped; resting %d s in the background\n", opt.background);
      sleep_s(opt.background);
      print_reading("In the background", window.pid);
      xdotool(x->display, {"windowmap", "--sync", id});
      sleep_s(std::min(opt.rest, 10));
      print_reading("Shown again", window.pid);
    }
  }
  pf::kill_process_tree(window.pid);
  (void)pf::wait_process(window.pid);
  pf::kill_process_tree(x->proc.pid);
  (void)pf::wait_process(x->proc.pid);
  return 0;
}
