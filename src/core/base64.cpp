/*
 * Converts bytes to padded Base64 text and back, in groups of three bytes and four symbols. Both
 * directions gather a group in one 24-bit number and cut it up again, and the decoder's lookup
 * table is built from the encoder's alphabet, so the two cannot drift apart.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

#include "core/error.hpp"

namespace qm {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet at compile time. Unused entries must be -1, since 0 is the value of "A";
// "=" stays -1 as well, so the decoder handles it apart.
constexpr std::array<int, 256> make_values() {
  std::array<int, 256> v{};
  for (auto& x : v) x = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return v;
}
constexpr std::array<int, 256> kValues = make_values();

std::string describe(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return "byte " + std::to_string(c);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Each char goes through unsigned char because a negative one would spread its sign over the
    // higher bits. "Man" is 0x4D616E and gives "TWFu".
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left gives two symbols and "==" ("M" becomes "TQ=="); two give three symbols and "="
  // ("Ma" becomes "TWE=").
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    throw Error("Invalid base64: the length " + std::to_string(text.size()) + " is not a multiple of 4");
  }
  std::size_t pad = 0;
  // At most two closing "=" count as padding. In "T===" the one at offset 1 lies before them and
  // is refused below.
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool padding = i >= text.size() - pad;
    int v = 0;
    if (!padding) {
      v = kValues[c];
      if (v < 0) {
        if (c == '=') throw Error("Invalid base64: padding at offset " + std::to_string(i));
        throw Error("Invalid base64: symbol " + describe(c) + " at offset " + std::to_string(i));
      }
    }
    // Padding adds six zero bits, so the real bits of the last group still land in their usual
    // byte positions.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    if (i % 4 == 3) {
      out += static_cast<char>((acc >> 16) & 0xFF);
      // Padding shortens only the last group; the offset test makes earlier groups write all three
      // bytes.
      if (pad < 2 || i + 1 < text.size()) out += static_cast<char>((acc >> 8) & 0xFF);
      if (pad < 1 || i + 1 < text.size()) out += static_cast<char>(acc & 0xFF);
      acc = 0;
    }
  }
  return out;
}

}  // namespace qm
