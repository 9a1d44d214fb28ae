/*
 * Measures the memory of a process tree through the text and binary files under /proc.
 * descendant_processes takes one pass over /proc to index processes by parent, then walks that
 * index from the root; launcher_memory_reading filters the result by name and sums what
 * process_memory parses from smaps_rollup. distinct_resident_bytes takes another route, collecting
 * physical frame numbers from pagemap. Nothing is cached between calls, and a process may end
 * between two reads, so a failed read means "skip this one" or nullopt, not an error.
 */
#include "platform/linux/process_memory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <deque>
#include <map>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::platform {
namespace {

// A whole /proc file; /proc reports no size, so it is read to its end. nullopt when it cannot be
// opened (the process is gone or belongs to someone else).
std::optional<std::string> read_proc(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the loop like the end of the file does, so the caller may get partial or
    // empty text rather than nullopt.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > (1U << 20)) break;  // no /proc file read here is anywhere near this
  }
  ::close(fd);
  return out;
}

// The whole text must be one decimal number: "1234" passes, while "", "self", " 12" and "12a" give
// nullopt. This is also what picks the process folders out of /proc.
std::optional<std::int64_t> to_int(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The parent id and the kernel's short name from "/proc/<pid>/stat": "pid (name) state ppid ...",
// where the name itself may hold blanks and parentheses.
bool read_stat(std::int64_t pid, std::int64_t& parent, std::string& comm) {
  const auto text = read_proc("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return false;
  const auto open = text->find('(');
  // The last ')' closes the name, since the fields after it hold none: "7 (a) b) S 1 ..." gives
  // the name "a) b".
  const auto close = text->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  comm = text->substr(open + 1, close - open - 1);
  std::string_view rest(*text);
  rest.remove_prefix(close + 1);
  // " S 1234 ..."
  if (rest.size() < 4) return false;
  // Drops the blank, the one-letter state and the next blank, so " S 1234 ..." becomes "1234 ...".
  rest.remove_prefix(3);
  const auto blank = rest.find(' ');
  const auto v = to_int(rest.substr(0, blank));
  if (!v) return false;
  parent = *v;
  return true;
}

// Arguments in cmdline end with a NUL, so "/usr/bin/java\0-jar" yields "java". The file is empty
// for kernel threads and zombies; then `comm` stands in. The kernel cuts `comm` to 15 characters,
// too short for "WebKitWebProcess" (16), so is_web_view_process depends on the command line being
// read first.
std::string program_name(std::int64_t pid, const std::string& comm) {
  const auto cmdline = read_proc("/proc/" + std::to_string(pid) + "/cmdline");
  if (cmdline && !cmdline->empty()) {
    std::string first = cmdline->substr(0, cmdline->find('\0'));
    const auto slash = first.rfind('/');
    if (slash != std::string::npos) first.erase(0, slash + 1);
    if (!first.empty()) return first;
  }
  return comm;
}

// "Name:   1234 kB" -> bytes.
std::uint64_t kib_field(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  while ((at = text.find(name, at)) != std::string_view::npos) {
    // Only a match at the start of a line counts: "Pss:" also occurs inside "SwapPss:", which must
    // be passed over.
    if (at == 0 || text[at - 1] == '\n') break;
    at += name.size();
  }
  if (at == std::string_view::npos) return 0;
  std::string_view rest = text.substr(at + name.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const auto end = rest.find(' ');
  const auto v = to_int(rest.substr(0, end));
  // A missing, malformed or negative value reads as 0. "Rss:   1234 kB" gives 1234 * 1024 =
  // 1263616.
  return v && *v > 0 ? static_cast<std::uint64_t>(*v) * 1024 : 0;
}

}  // namespace

std::vector<ChildProcess> descendant_processes(std::int64_t root) {
  // Keyed by parent id, so the walk below finds the children of a process without scanning the
  // whole list again.
  std::multimap<std::int64_t, ChildProcess> by_parent;
  if (DIR* dir = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(dir)) {
      const auto pid = to_int(e->d_name);
      if (!pid) continue;
      ChildProcess p;
      p.pid = *pid;
      std::string comm;
      if (!read_stat(p.pid, p.parent, comm)) continue;
      // The short name is enough for now; the command line is read later, for descendants alone.
      p.name = comm;
      by_parent.emplace(p.parent, std::move(p));
    }
    ::closedir(dir);
  }
  std::vector<ChildProcess> out;
  // Parent ids are read at slightly different moments, and ids can be reused, so the links might
  // form a loop. Listing an id once at most keeps the walk finite and `root` out of the result.
  std::set<std::int64_t> seen{root};
  std::deque<std::int64_t> queue{root};
  while (!queue.empty()) {
    const std::int64_t id = queue.front();
    queue.pop_front();
    const auto [first, last] = by_parent.equal_range(id);
    for (auto it = first; it != last; ++it) {
      if (!seen.insert(it->second.pid).second) continue;
      ChildProcess p = it->second;
      p.name = program_name(p.pid, p.name);
      queue.push_back(p.pid);
      out.push_back(std::move(p));
    }
  }
  return out;
}

std::optional<ProcessMemory> process_memory(std::int64_t pid) {
  const auto rollup = read_proc("/proc/" + std::to_string(pid) + "/smaps_rollup");
  // The open can succeed and the read still fail, which leaves empty text; without this check that
  // would pass for a process using 0 bytes.
  if (!rollup || rollup->empty()) return std::nullopt;
  ProcessMemory m;
  m.pss = kib_field(*rollup, "Pss:");
  m.pss_anon = kib_field(*rollup, "Pss_Anon:");
  m.pss_file = kib_field(*rollup, "Pss_File:");
  m.pss_shmem = kib_field(*rollup, "Pss_Shmem:");
  m.private_bytes = kib_field(*rollup, "Private_Clean:") + kib_field(*rollup, "Private_Dirty:");
  m.rss = kib_field(*rollup, "Rss:");
  return m;
}

// False also when the maps cannot be opened, so it does not prove that the file is not mapped.
bool maps_file_named(std::int64_t pid, std::string_view part) {
  const auto maps = read_proc("/proc/" + std::to_string(pid) + "/maps");
  return maps && maps->find(part) != std::string::npos;
}

// Takes the address ranges from maps, looks up their pages in pagemap (one 8-byte entry per
// virtual page) and puts the frame numbers in one set, so a page shared by several processes
// counts once. Processes that cannot be opened are left out of the sum.
std::optional<std::uint64_t> distinct_resident_bytes(const std::vector<std::int64_t>& pids) {
  const long page = ::sysconf(_SC_PAGESIZE);
  std::set<std::uint64_t> frames;
  bool any_frame = false;
  for (const auto pid : pids) {
    const std::string base = "/proc/" + std::to_string(pid);
    const auto maps = read_proc(base + "/maps");
    if (!maps) continue;
    const int fd = ::open((base + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::size_t at = 0;
    std::vector<std::uint64_t> entries;
    while (at < maps->size()) {
      const auto end = maps->find('\n', at);
      const std::string_view line = std::string_view(*maps).substr(at, end - at);
      at = end == std::string::npos ? maps->size() : end + 1;
      const auto dash = line.find('-');
      const auto blank = line.find(' ');
      if (dash == std::string_view::npos || blank == std::string_view::npos) continue;
      std::uint64_t from = 0;
      std::uint64_t to = 0;
      std::from_chars(line.data(), line.data() + dash, from, 16);
      std::from_chars(line.data() + dash + 1, line.data() + blank, to, 16);
      // The vsyscall page lies outside the user addresses that pagemap covers.
      if (line.ends_with("[vsyscall]") || to <= from) continue;
      // With 4096-byte pages, "00400000-00452000" spans 0x52000 bytes: 82 entries, or 656 bytes,
      // read from offset 0x400000 / 4096 * 8 = 8192.
      entries.resize((to - from) / static_cast<std::uint64_t>(page));
      const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
      // A range that cannot be read in full is dropped whole, so stale entries from the previous
      // range are not counted.
      if (::pread(fd, entries.data(), static_cast<std::size_t>(bytes), static_cast<off_t>(from / page * 8)) != bytes) {
        continue;
      }
      for (const std::uint64_t e : entries) {
        if ((e >> 63) == 0) continue;  // not resident (swapped pages are left out too)
        // For a resident page the low 55 bits hold the frame number; the bits above are flags and
        // would make equal frames look different.
        const std::uint64_t frame = e & ((std::uint64_t{1} << 55) - 1);
        any_frame = any_frame || frame != 0;
        frames.insert(frame);
      }
    }
    ::close(fd);
  }
  // Without the privilege the kernel reports frame 0 for resident pages. They would collapse into
  // a single set member and pass for one page of memory.
  if (!any_frame) return std::nullopt;
  return frames.size() * static_cast<std::uint64_t>(page);
}

bool is_web_view_process(std::string_view name) {
  // "WebKit" and "Process" make 13 characters, so the size test demands something between them:
  // "WebKitWebProcess" passes, "WebKitProcess" does not.
  return name.starts_with("WebKit") && name.ends_with("Process") && name.size() > 13;
}

std::string launcher_memory_reading(std::int64_t pid) {
  std::uint64_t web = 0;
  std::uint64_t procs = 0;
  for (const ChildProcess& p : descendant_processes(pid)) {
    if (!is_web_view_process(p.name)) continue;
    // Counted before the memory is read, so `procs` includes a process whose reading fails and
    // adds nothing to `web`.
    ++procs;
    if (const auto m = process_memory(p.pid)) web += m->pss;
  }
  const auto own = process_memory(pid);
  // The ordered variant prints the keys in the order they are inserted here; the plain json type
  // would sort them.
  nlohmann::ordered_json j;
  j["app"] = own ? own->pss : 0;
  j["web"] = web;
  j["procs"] = procs;
  return j.dump();
}

}  // namespace qm::platform
