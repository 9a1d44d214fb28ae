#pragma once
// What a window host (the GTK window, the loopback test host, a unit test) offers the commands.
#include <string_view>

#include "core/json.hpp"

namespace qm {

class Host {
 public:
  virtual ~Host() = default;
  // Sends a named event to every page. Callable from any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace qm
