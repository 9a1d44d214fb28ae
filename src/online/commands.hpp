#pragma once
#include "core/command.hpp"

namespace qm {

// Online services: the allow-listed text fetch, the relay to the product web service, the wiki.
void register_online_commands(CommandTable& t);

}  // namespace qm
