#include "core/server_address.hpp"

#include <algorithm>

namespace qm {

bool valid_server_address(std::string_view text) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == ':' || c == '-';
  };
  return !text.empty() && text.size() <= 100 && text.front() != '-' && std::all_of(text.begin(), text.end(), allowed);
}

}  // namespace qm
