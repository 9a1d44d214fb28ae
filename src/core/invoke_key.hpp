#pragma once
// The per-run invoke key: the secret a page request must carry to reach the command layer.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// Z85 (ZeroMQ RFC 32) of `bytes`, whose length must be a multiple of 4: each 32-bit group,
// most significant byte first, as five characters, most significant digit first.
[[nodiscard]] std::string z85_encode(std::span<const std::uint8_t> bytes);

// 20 characters: Z85 of 16 bytes from the operating system's random generator.
[[nodiscard]] std::string make_invoke_key();

// Compares two keys in time independent of where they differ.
[[nodiscard]] bool same_key(std::string_view a, std::string_view b);

}  // namespace qm
