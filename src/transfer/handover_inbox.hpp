#pragma once
// The running copy's side of the hand-over: what second starts left in the data folder's "inbox"
// folder. A hand-over file holds an archive path (its text ends in ".qminst") or the request of a
// start (a JSON object: "show the window", or a shortcut's instance, account and join address).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

// What a start hands to the copy that runs: show its window, or start an instance as the
// shortcut's start screen would (with the shortcut's account and server when given).
struct StartRequest {
  std::string instance;  // empty: show the window (or, with `unknown`, an instance no id can name)
  std::optional<std::string> account;
  std::optional<std::string> join;
  bool join_refused = false;  // "--join" named an address the rule refuses: started without joining
  // A shortcut start whose id no instance can have (a blank or a control character in it, or over
  // 256 bytes): handed over without it, so that the running copy says the instance is unknown.
  bool unknown = false;
};

// The hand-over text of a request: one JSON object, which never ends in ".qminst" and so is never
// taken for an archive path (readers that know only archives drop it).
[[nodiscard]] std::string start_request_text(const StartRequest& request);
// The request a hand-over text holds; nullopt for an archive path or any other text. An account
// or join value outside its rule is left out, as the start's own reading leaves it out.
[[nodiscard]] std::optional<StartRequest> parse_start_request(const std::string& text);

// Reads and deletes every finished hand-over file ("*.txt"; a "*.tmp" is still being written and
// is left for the next poll) and returns the trimmed texts that name a ".qminst" file. Start
// requests stay for `take_start_requests`. Never fails; a missing folder gives an empty list and
// creates nothing.
[[nodiscard]] std::vector<std::string> take_inbox(const fs::path& inbox);

// Reads and deletes the start requests among the finished hand-over files, oldest first. Requests
// written before `since` (a hand-over stamp: the moment this copy took the lock) were meant for a
// copy that has ended, and are dropped; so are those stamped more than a minute after now, which
// no start wrote at its own time (left in the folder they would be acted on at any later start).
// Archive paths stay for `take_inbox`. Never fails.
[[nodiscard]] std::vector<StartRequest> take_start_requests(const fs::path& inbox, std::uint64_t since);

// The start-up clean-up: removes the "*.tmp" hand-over files that a second start left when it
// died while writing (a live one is renamed within moments; older than a minute is stale).
// Returns how many it removed; never fails.
std::uint64_t remove_stale_handovers(const fs::path& inbox);

}  // namespace qm
