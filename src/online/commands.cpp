#include "online/commands.hpp"

#include "online/fetch_text.hpp"
#include "online/ping_commands.hpp"

namespace qm {

void register_online_commands(CommandTable& t) {
  t.add("fetch_text", Shape::async, [](CommandContext&, const Args& a) -> Json { return fetch_text(a.text("url")); });
  register_ping_commands(t);
}

}  // namespace qm
