#pragma once
// A tiny game for the launch tests: one Java class, compiled once per test process.
//   TestGame exit <code> [words]  prints lines on both output streams (the words, when given, as
//                                 one line of standard error), exits with <code>
//   TestGame wait <file>          prints, then exits 0 once <file> exists
//   TestGame child <file>         starts a child process, writes its pid to <file>, waits forever
//   TestGame echo [args]          prints its arguments, the old session line with the value after
//                                 "--accessToken" and that value again split over two writes,
//                                 then exits 0
// Every mode first prints "cwd <working directory>" and "stdin <first byte read, -1 at end>".
#ifdef _WIN32
#include <windows.h>
#endif
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_data.hpp"

namespace qm::test {

inline constexpr const char* kTestGameSource = R"(import java.nio.file.*;

public class TestGame {
  public static void main(String[] a) throws Exception {
    System.out.println("cwd " + System.getProperty("user.dir"));
    System.out.println("stdin " + System.in.read());
    System.out.flush();
    switch (a[0]) {
      case "exit":
        System.out.println("out line");
        System.out.flush();
        System.err.println("err line");
        if (a.length > 2) System.err.println(String.join(" ", java.util.Arrays.copyOfRange(a, 2, a.length)));
        System.err.flush();
        System.out.println("last line");
        System.out.flush();
        System.exit(Integer.parseInt(a[1]));
        break;
      case "wait":
        while (!Files.exists(Path.of(a[1]))) Thread.sleep(20);
        System.out.println("released");
        System.exit(0);
        break;
      case "echo":
        String token = "";
        for (int i = 1; i + 1 < a.length; ++i) {
          if (a[i].equals("--accessToken")) token = a[i + 1];
        }
        System.out.println("args " + String.join(" ", a));
        System.out.println("(Session ID is token:" + token + ":0123456789abcdef" + ')');
        System.out.print("split " + token.substring(0, token.length() / 2));
        System.out.flush();
        System.out.println(token.substring(token.length() / 2) + " end");
        System.out.flush();
        System.exit(0);
        break;
      case "flood": {
        // Many lines of text with characters of several bytes, as fast as they can be written.
        java.io.PrintStream out = new java.io.PrintStream(new java.io.FileOutputStream(java.io.FileDescriptor.out), false, "UTF-8");
        int n = Integer.parseInt(a[1]);
        for (int i = 0; i < n; ++i) out.println("[flood/INFO]: line " + i + " \u4e2d\u6587 \u00e9\u00e8 " + "x".repeat(i % 97));
        out.println("the last line \u4e2d\u6587");
        out.flush();
        System.exit(0);
        break;
      }
      case "child":
        Process child = new ProcessBuilder("sleep", "600").start();
        Files.writeString(Path.of(a[1] + ".tmp"), Long.toString(child.pid()));
        Files.move(Path.of(a[1] + ".tmp"), Path.of(a[1]), StandardCopyOption.ATOMIC_MOVE);
        Thread.sleep(Long.MAX_VALUE);
        break;
    }
  }
}
)";

// The folder holding TestGame.class, outside every test's temporary home.
struct CompiledTestGame {
  CompiledTestGame() {
    const char* tmp = std::getenv("TMPDIR");
    dir = std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
          ("qm-testgame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "classes");
    write_text(dir / "TestGame.java", kTestGameSource);
    const std::string cmd =
        "javac -d " + (dir / "classes").string() + " " + (dir / "TestGame.java").string() + " >/dev/null 2>&1";
    ok = std::system(cmd.c_str()) == 0;
    classes = dir / "classes";
  }
  ~CompiledTestGame() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::filesystem::path classes;
  bool ok = false;
};

inline const std::filesystem::path& test_game_classes() {
  static const CompiledTestGame compiled;
  EXPECT_TRUE(compiled.ok) << "javac failed";
  return compiled.classes;
}

// Whether a process exists and has not ended (a zombie counts as ended).
inline bool process_alive(long pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return false;
  const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
#else
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
#endif
}

#ifndef _WIN32
// The session a process belongs to ("/proc/<pid>/stat"); -1 when it has ended.
inline long session_of(long pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  long ppid = 0;
  long pgrp = 0;
  long session = -1;
  char state = 0;
  if (close == std::string::npos ||
      std::sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) != 4) {
    return -1;
  }
  return session;
}
#endif

}  // namespace qm::test
