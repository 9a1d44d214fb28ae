#pragma once
// The count of text positions that the secret masker's walks have passed on this thread (each
// walk adds the bytes it looked at). Its tests and benchmark read it: for every text it grows with
// the text's length, whatever the text holds.
#include <cstddef>

namespace qm {

inline std::size_t& mask_steps() {
  thread_local std::size_t steps = 0;
  return steps;
}

}  // namespace qm
