#include "instances/log_upload.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/json.hpp"
#include "core/secret_mask.hpp"
#include "core/utf8_text.hpp"
#include "instances/log_files.hpp"
#include "net/endpoints.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kReadTimeout{30};
constexpr std::chrono::seconds kTotalTimeout{60};
constexpr std::uint64_t kMaxReply = 1 << 20;

constexpr std::size_t kMaxReason = 200;
constexpr std::size_t kMaxLink = 2000;

std::string paste_address() {
  std::string base = endpoint("pasteApi");
  while (base.ends_with('/')) base.pop_back();
  return base + "/1/log";
}

// An outside text shown to the player: valid UTF-8, control characters as blanks, at most
// `limit` bytes cut at a character's edge with "..." after it.
// Direction marks, embeddings, overrides and isolates: in an outside text they could turn the
// rest of a message around.
bool is_bidi_control(std::uint32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

std::string shown_text(std::string_view text, std::size_t limit) {
  const std::string valid = utf8_lossy(text);
  std::string t;
  t.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto [cp, n] = utf8_code_point_at(valid, i);
    if (cp < 0x20 || cp == 0x7f) {
      t += ' ';
    } else if (!is_bidi_control(cp)) {
      t.append(valid, i, n);
    }
    i += n;
  }
  if (t.size() <= limit) return t;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
  return t.substr(0, cut) + "...";
}

// The link is handed on to the clipboard and the page: only an https address on the service's
// own link host, with nothing that could break out of a URL.
bool own_link(std::string_view url) {
  const std::string prefix = "https://" + endpoint("linkPaste") + "/";
  if (url.size() > kMaxLink || !url.starts_with(prefix) || url.size() == prefix.size()) return false;
  for (const unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '"' || c == '<' || c == '>' || c == '\'') return false;
  }
  return true;
}

}  // namespace

HttpSettings paste_http_settings(std::string_view user_agent) {
  HttpSettings s;
  s.user_agent = std::string(user_agent);
  s.connect_timeout = kConnectTimeout;
  s.read_timeout = kReadTimeout;
  s.total_timeout = kTotalTimeout;
  s.max_redirects = 0;
  s.max_body = kMaxReply;
  return s;
}

std::string post_log_to_paste(std::string_view text, const HttpSettings& settings) {
  HttpRequest req;
  req.method = "POST";
  req.url = paste_address();
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = form_encode({{"content", mask_secrets(text)}});
  HttpResponse resp;
  try {
    HttpClient client(settings);
    resp = client.send(req);
  } catch (const HttpError& e) {
    throw Error(std::string("Upload failed: ") + e.what());
  }
  if (resp.status >= 400) throw Error("Upload failed: " + resp.status_text());
  if (resp.status >= 300) {
    throw Error("Upload failed: the log-paste service sent the upload elsewhere (status " +
                std::to_string(resp.status) + ")");
  }

  Json reply;
  try {
    reply = read_json_body(resp.body);
  } catch (const Error& e) {
    throw Error(shown_text(e.what(), kMaxReason));
  }
  // Only the boolean true means stored (a text "true" does not).
  const auto success = reply.is_object() ? reply.find("success") : reply.end();
  const bool stored = success != reply.end() && success->is_boolean() && success->get<bool>();
  if (stored) {
    // A stored log without a link gives the player nothing to share.
    const auto url = get_string(reply, "url");
    if (!url || url->empty()) throw Error("Upload failed");
    if (!own_link(*url)) throw Error("Upload failed: the log-paste service answered with a link that is not its own");
    return *url;
  }
  const auto reason = reply.is_object() ? get_string(reply, "error") : std::nullopt;
  const std::string shown = reason ? shown_text(*reason, kMaxReason) : std::string();
  throw Error(shown.empty() ? "Upload failed" : shown);
}

std::string upload_log(std::string_view instance_id) {
  // Read where the player keeps the logs (a linked folder is read through); a log that is itself a
  // link is refused by name; only a log that is not there is "no log yet". One that is there but
  // is not a plain file, or cannot be read, is named with its reason.
  constexpr std::string_view kShown = "logs/launcher.log";
  const fs::path file = instance_folder_of(instance_id, "logs", Access::read) / "launcher.log";
  const auto info = platform::entry_info(file);
  if (info && info->is_link) throw Error(linked_entry_text(kShown));
  if (!info || info->is_dir) throw Error("There is no log yet");
  if (!info->is_file) throw Error(special_file_text(kShown));
  std::string bytes;
  try {
    bytes = read_file_end(file, kLaunchLogUploadTail + kMaskMargin, Links::never);
  } catch (const Error& e) {
    rethrow_in_instance(e, file, kShown);
  }
  return post_log_to_paste(masked_tail(bytes, kLaunchLogUploadTail), paste_http_settings(kUploadLogAgent));
}

std::string upload_log_file(std::string_view instance_id, std::string_view kind, std::string_view name) {
  return post_log_to_paste(read_masked_log_tail(log_file_path(instance_id, kind, name, LogUse::send)).text,
                           paste_http_settings(kUploadLogFileAgent));
}

}  // namespace qm
