#pragma once
// The identity of an offline player: the same name always gives the same UUID, on every machine.
#include <string>
#include <string_view>

namespace qm {

// The name-based (version 3, MD5) UUID of the UTF-8 bytes of "OfflinePlayer:" + name, without a
// namespace, in lower-case 8-4-4-4-12 form. The name is used exactly as given.
[[nodiscard]] std::string offline_uuid(std::string_view name);

}  // namespace qm
