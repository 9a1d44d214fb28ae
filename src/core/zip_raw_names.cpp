/*
 * Walks a zip archive's central directory directly in the file, without the archive library, so
 * that names come out byte for byte. The end of the file is searched for the end record, which
 * gives the entry count and the directory's offset, and the entries are then read one after
 * another from there. A signature that does not match, a short read or a qm::Error gives nullopt,
 * not a partial list.
 */
#include "core/zip_raw_names.hpp"

#include <algorithm>
#include <cstdint>

#include "core/error.hpp"
#include "core/files.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;

// Little-endian: the bytes 50 4b 05 06 give 0x06054b50. The caller keeps the range inside `b`; the
// unsigned cast stops bytes from 0x80 up from sign-extending.
std::uint64_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// False on a short read, so after true the caller may index all `n` bytes.
bool read_at(platform::OpenFile& in, std::uint64_t offset, std::size_t n, std::string& out) {
  out = read_file_range(in, offset, n);
  return out.size() == n;
}

// Throws qm::Error when the archive cannot be opened or read.
std::optional<std::vector<RawZipEntry>> entry_names(const fs::path& archive) {
  const auto in_file = open_file_for_reading(archive, Links::follow);
  platform::OpenFile& in = *in_file;
  const std::uint64_t end = in.size();
  if (end < kEndSize) return std::nullopt;
  // A file of 100000 bytes is read from 100000 - 22 - 65535 = 34443, a small one from 0.
  const std::uint64_t tail_start = end > kEndSize + kMaxComment ? end - kEndSize - kMaxComment : 0;
  std::string tail;
  if (!read_at(in, tail_start, static_cast<std::size_t>(end - tail_start), tail)) return std::nullopt;

  // The last end-of-directory record (searched backwards, past a comment).
  std::size_t eocd = std::string::npos;
  // Starts where a whole 22-byte record still fits, which keeps the field reads below inside the
  // tail.
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (le(tail, i, 4) == kEndOfDirectory) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string::npos) return std::nullopt;
  std::uint64_t count = le(tail, eocd + 10, 2);
  std::uint64_t offset = le(tail, eocd + 16, 4);
  // A field at its maximum defers to the zip64 record, whose offset stands at byte 8 of the
  // 20-byte locator just before the end record.
  if ((count == 0xFFFF || offset == 0xFFFFFFFF) && eocd >= 20 && le(tail, eocd - 20, 4) == kZip64Locator) {
    std::string rec;
    if (!read_at(in, le(tail, eocd - 20 + 8, 8), 56, rec) || le(rec, 0, 4) != kZip64End) return std::nullopt;
    count = le(rec, 32, 8);
    offset = le(rec, 48, 8);
  }

  constexpr std::uint64_t kUtf8Flag = 1 << 11;
  std::vector<RawZipEntry> names;
  std::uint64_t at = offset;
  std::string head;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!read_at(in, at, 46, head) || le(head, 0, 4) != kDirectoryEntry) return std::nullopt;
    const auto name_len = static_cast<std::size_t>(le(head, 28, 2));
    const std::uint64_t extra = le(head, 30, 2);
    const std::uint64_t comment = le(head, 32, 2);
    std::string name;
    if (!read_at(in, at + 46, name_len, name)) return std::nullopt;
    names.push_back(RawZipEntry{std::move(name), (le(head, 8, 2) & kUtf8Flag) != 0});
    // With a 9-byte name, no extra field and a 5-byte comment the next header is 60 bytes on.
    at += 46 + name_len + extra + comment;
  }
  return names;
}

}  // namespace

// An archive without entries gives an empty vector, which is not the same as nullopt.
std::optional<std::vector<RawZipEntry>> zip_raw_entries(const fs::path& archive) {
  try {
    return entry_names(archive);
  } catch (const Error&) {
    return std::nullopt;
  }
}

bool has_control_byte(std::string_view raw_name) {
  return std::any_of(raw_name.begin(), raw_name.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would otherwise be negative and pass for a
    // control byte.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace qm
