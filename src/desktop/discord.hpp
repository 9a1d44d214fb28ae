#pragma once
// Discord presence over the Discord client's local pipe: framed JSON, one cached connection
// behind one process-wide lock, a process-wide nonce counter.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qm {

struct PresenceText {
  std::string details;
  std::string state;
  std::uint64_t start = 0;
  std::string large_image;
  std::string large_text;
};

// The first 120 characters (not bytes) of a text.
[[nodiscard]] std::string truncate_presence_text(std::string_view text);

// The activity object that `discord_set` sends.
[[nodiscard]] Json build_presence_activity(const PresenceText& p);

// Refuses an id that is not 15 to 21 digits.
void check_discord_client_id(std::string_view client_id);

// One frame: opcode and length (32-bit little-endian) and the payload.
[[nodiscard]] std::string write_discord_frame(std::uint32_t opcode, std::string_view payload);

// Sets (activity) or clears (null) the activity; the reply text names the application.
[[nodiscard]] std::string discord_send_activity(std::string_view client_id, const Json& activity);

// How long one call may take from when it is made (waiting for an exchange before it, connecting
// and handshake); past it the call fails. While connecting, each pipe that could be opened gets an
// even share of the time left to answer its handshake before the next one is tried. The request
// itself may run past it: it keeps twice the longest answer seen on its connection (between a
// fifth of the timeout and all of it), so a slow but working Discord is never dropped. A request
// left unanswered drops the connection. A call therefore ends at most twice the timeout after it
// was made (10 s with the default 5 s).
void set_discord_timeout(std::chrono::milliseconds timeout);

// Drops the cached connection (tests start each case afresh).
void reset_discord_connection();

}  // namespace qm
