#include "transfer/handover_inbox.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

std::string trim(const std::string& s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool names_archive(const std::string& text) { return text.size() > 6 && ascii_lower(text).ends_with(".qminst"); }

bool plain_text(const std::string& s, std::size_t max) {
  return !s.empty() && s.size() <= max &&
         std::none_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f || c == ' '; });
}

bool account_id(const std::string& s) {
  return !s.empty() && s.size() <= 40 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::optional<std::string> text_member(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The text of a finished hand-over file "<n>.txt", trimmed; nullopt for anything else.
std::optional<std::string> handover_text(const fs::path& inbox, const fs::path& name, const platform::EntryInfo& info) {
  if (!info.is_file || name.extension() != ".txt") return std::nullopt;
  auto text = read_file(inbox / name, Links::never);
  if (!text || !is_utf8(*text)) return std::nullopt;
  return trim(*text);
}

// The stamp in a hand-over file's name ("<n>.txt"); 0 when it holds none.
std::uint64_t name_stamp(const fs::path& name) {
  const std::string stem = path_to_string(name.stem());
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), n);
  return ec == std::errc() && end == stem.data() + stem.size() ? n : 0;
}

constexpr std::string_view kRequestKey = "quillmoraStart";
constexpr std::size_t kMaxInstance = 256;
// How far a request's stamp may lie ahead of this copy's clock (a clock set back a little while it
// was written).
constexpr std::uint64_t kFutureSlackNs = 60'000'000'000ULL;

std::uint64_t stamp_now() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

}  // namespace

std::string start_request_text(const StartRequest& request) {
  Json j = Json::object();
  const bool launch = !request.instance.empty() || request.unknown;
  j[std::string(kRequestKey)] = launch ? "launch" : "show";
  if (launch && (request.unknown || !plain_text(request.instance, kMaxInstance))) {
    j["unknown"] = true;
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  if (!request.instance.empty()) j["instance"] = request.instance;
  if (request.account) j["account"] = *request.account;
  if (request.join && !request.join->empty()) j["join"] = *request.join;
  if (request.join_refused) j["joinRefused"] = true;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<StartRequest> parse_start_request(const std::string& text) {
  if (text.empty() || text.front() != '{' || names_archive(text)) return std::nullopt;
  const Json j = Json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto kind = text_member(j, kRequestKey.data());
  StartRequest out;
  if (kind == "show") return out;
  if (kind != "launch") return std::nullopt;
  if (const auto it = j.find("unknown");
      it != j.end() && it->is_boolean() && it->get<bool>() && !j.contains("instance")) {
    out.unknown = true;
    return out;
  }
  const auto instance = text_member(j, "instance");
  if (!instance || !plain_text(*instance, kMaxInstance)) return std::nullopt;
  out.instance = *instance;
  if (auto account = text_member(j, "account"); account && account_id(*account)) out.account = std::move(account);
  if (auto join = text_member(j, "join"); join && plain_text(*join, 255)) out.join = std::move(join);
  if (const auto refused = j.find("joinRefused"); refused != j.end() && *refused == true) out.join_refused = true;
  return out;
}

std::vector<std::string> take_inbox(const fs::path& inbox) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& [name, info] : platform::list_folder_entries(inbox, ec)) {
    const fs::path p = inbox / name;
    // "<n>.tmp" is a hand-over still being written by a second start; it becomes "<n>.txt".
    if (name.extension() == ".tmp") continue;
    if (const auto text = handover_text(inbox, name, info)) {
      if (names_archive(*text)) {
        out.push_back(*text);
      } else if (parse_start_request(*text)) {
        continue;  // for the start requests' reader
      }
    }
    // Everything else is consumed too, so nothing is looked at again at every poll: a folder
    // (even one named "9.txt") goes with what it holds, a link as the link (its target stays).
    (void)platform::remove_tree(p);
  }
  return out;
}

std::vector<StartRequest> take_start_requests(const fs::path& inbox, std::uint64_t since) {
  std::vector<std::pair<std::uint64_t, StartRequest>> found;
  const std::uint64_t latest = stamp_now() + kFutureSlackNs;
  std::error_code ec;
  for (const auto& [name, info] : platform::list_folder_entries(inbox, ec)) {
    const auto text = handover_text(inbox, name, info);
    auto request = text ? parse_start_request(*text) : std::nullopt;
    if (!request) continue;
    // Removed before it is acted on: a file that cannot be removed is not acted on at every poll.
    if (platform::remove_tree(inbox / name)) continue;
    const std::uint64_t stamp = name_stamp(name);
    if (stamp >= since && stamp <= latest) found.emplace_back(stamp, std::move(*request));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<StartRequest> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::uint64_t remove_stale_handovers(const fs::path& inbox) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto now_unix = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  std::uint64_t removed = 0;
  std::error_code ec;
  for (const auto& [name, info] : platform::list_folder_entries(inbox, ec)) {
    if (name.extension() != ".tmp" || !info.is_file) continue;
    // Written within the last minute: a second start may still be writing it.
    if (info.modified_unix + 60 > now_unix) continue;
    if (!platform::remove_file(inbox / name)) ++removed;
  }
  return removed;
}

}  // namespace qm
