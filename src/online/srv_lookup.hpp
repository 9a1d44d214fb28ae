#pragma once
// The game's SRV record of a host ("_minecraft._tcp.<host>"), asked of a public DNS-over-HTTPS
// resolver's JSON interface (service address "dohResolver"). Every failure is silent: the
// caller then uses the host itself on the game's default port.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qm {

struct SrvTarget {
  std::string host;  // without trailing dots
  std::uint16_t port = 0;
};

// The target of the first record of type 33 in the reply's "Answer" list (priority and weight
// are not used); nullopt when the reply holds none or its data is unusable.
[[nodiscard]] std::optional<SrvTarget> srv_from_reply(const Json& reply);

// Asks the resolver about `host` (letters, digits, "." and "-" only), giving up after `timeout`.
[[nodiscard]] std::optional<SrvTarget> srv_lookup(std::string_view host,
                                                  std::chrono::seconds timeout = std::chrono::seconds(4));

}  // namespace qm
