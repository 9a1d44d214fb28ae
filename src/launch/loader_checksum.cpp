/*
 * Computes SHA-1 digests of memory and of files, and fetches the digest a repository publishes
 * beside a file. Both kinds come out as lower-case hex, so a caller can compare them as plain
 * text.
 */
#include "launch/loader_checksum.hpp"

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "download/download.hpp"
#include "download/sha1.hpp"

namespace qm::loader_checksum {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string sha1_hex(std::string_view data) {
  Sha1 h;
  h.update(data.data(), data.size());
  return h.hex();
}

std::string file_sha1_hex(const std::filesystem::path& file) {
  Sha1 h;
  // Hashed chunk by chunk, so a large file need not be held in memory whole.
  read_file_chunks(file, 0, Links::follow, [&](std::string_view chunk) { h.update(chunk.data(), chunk.size()); });
  return h.hex();
}

std::string fetch_published_sha1(HttpClient& client, std::string_view file_url) {
  const std::string url = std::string(file_url) + ".sha1";
  const std::string body = fetch_document(client, url).body;
  // The first word; some repositories add the file name after it.
  std::size_t start = 0;
  while (start < body.size() &&
         (body[start] == ' ' || body[start] == '\t' || body[start] == '\r' || body[start] == '\n')) {
    ++start;
  }
  std::size_t end = start;
  while (end < body.size() && is_hex_digit(body[end])) ++end;
  const bool word_ends =
      end == body.size() || body[end] == ' ' || body[end] == '\t' || body[end] == '\r' || body[end] == '\n';
  // A blank body leaves zero digits, and a longer hash, such as one of 64 digits, leaves too many:
  // both are refused.
  if (end - start != 40 || !word_ends) throw Error("Bad checksum file " + url);
  std::string sha1;
  for (std::size_t i = start; i < end; ++i) sha1.push_back(lower(body[i]));
  return sha1;
}

}  // namespace qm::loader_checksum
