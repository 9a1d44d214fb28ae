#pragma once
// The text of the Error a call throws, or "" when it returns.
#include <functional>
#include <string>

#include "core/error.hpp"

namespace qm::test {

[[nodiscard]] inline std::string thrown_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.text();
  }
  return {};
}

}  // namespace qm::test
