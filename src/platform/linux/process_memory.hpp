#pragma once
// The memory of a process and of the processes it started, read from /proc: the launcher's own
// reading of its memory and the memory benchmark both use it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

// One process below another: its id, its parent's id and its program's file name (the first
// word of its command line without folders, else the kernel's short name).
struct ChildProcess {
  std::int64_t pid = 0;
  std::int64_t parent = 0;
  std::string name;
};

// Every process that `root` started, and the ones they started, breadth-first; `root` itself is
// not listed. A process that ends while the list is read is simply missing.
[[nodiscard]] std::vector<ChildProcess> descendant_processes(std::int64_t root);

// The proportional set size of a process (each shared page counted once in all, split among the
// processes that map it), in bytes, with its anonymous, file-backed and shared-memory parts and
// the pages only it maps (private) and the plain resident size.
struct ProcessMemory {
  std::uint64_t pss = 0;
  std::uint64_t pss_anon = 0;
  std::uint64_t pss_file = 0;
  std::uint64_t pss_shmem = 0;
  std::uint64_t private_bytes = 0;
  std::uint64_t rss = 0;
};
// nullopt when the process is gone or may not be read.
[[nodiscard]] std::optional<ProcessMemory> process_memory(std::int64_t pid);

// Whether any file mapped into the process has `part` in its path (a library that is loaded, say).
[[nodiscard]] bool maps_file_named(std::int64_t pid, std::string_view part);

// The memory that a group of processes would take if nothing else ran: every page of memory that
// any of them has resident, counted once (the sum of their proportional set sizes when no other
// process maps the same library pages). Needs the right to read page frame numbers (root); nullopt
// without it.
[[nodiscard]] std::optional<std::uint64_t> distinct_resident_bytes(const std::vector<std::int64_t>& pids);

// Whether a program of that file name is one of the web view's own helper processes (the web
// content, network and GPU processes of WebKitGTK).
[[nodiscard]] bool is_web_view_process(std::string_view name);

// The launcher's memory reading {app, web, procs} for the launcher process `pid`: app is its
// proportional set size in bytes (0 when it is not found), web the sum over its web view
// processes, procs their number. Printed as one line of compact JSON.
[[nodiscard]] std::string launcher_memory_reading(std::int64_t pid);

}  // namespace qm::platform
