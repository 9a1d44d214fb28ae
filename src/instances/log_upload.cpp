#include "instances/log_upload.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/token_mask.hpp"
#include "core/utf8_text.hpp"
#include "instances/log_files.hpp"
#include "net/endpoints.hpp"

namespace qm {
namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kReadTimeout{30};
constexpr std::chrono::seconds kTotalTimeout{60};
constexpr std::uint64_t kMaxReply = 1 << 20;

std::string paste_address() {
  std::string base = endpoint("pasteApi");
  while (base.ends_with('/')) base.pop_back();
  return base + "/1/log";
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
  req.body = form_encode({{"content", mask_access_tokens(text)}});
  HttpResponse resp;
  try {
    HttpClient client(settings);
    resp = client.send(req);
  } catch (const HttpError& e) {
    throw Error(std::string("Upload failed: ") + e.what());
  }
  if (resp.status >= 400) throw Error("Upload failed: " + resp.status_text());

  const Json reply = read_json_body(resp.body);
  // Only the boolean true means stored (a text "true" does not).
  const auto success = reply.is_object() ? reply.find("success") : reply.end();
  const bool stored = success != reply.end() && success->is_boolean() && success->get<bool>();
  if (stored) {
    // A stored log without a link gives the player nothing to share.
    const auto url = get_string(reply, "url");
    if (!url || url->empty()) throw Error("Upload failed");
    return *url;
  }
  const auto reason = reply.is_object() ? get_string(reply, "error") : std::nullopt;
  if (!reason || reason->empty()) throw Error("Upload failed");
  throw Error(*reason);
}

std::string upload_log(std::string_view instance_id) {
  const fs::path file = launch_log_path(instance_dir(instance_id));
  const auto bytes = read_file_tail(file, kLaunchLogUploadTail);
  if (!bytes) throw Error("There is no log yet");
  return post_log_to_paste(utf8_lossy(*bytes), paste_http_settings(kUploadLogAgent));
}

std::string upload_log_file(std::string_view instance_id, std::string_view kind, std::string_view name) {
  const std::string text = read_log_tail(log_file_path(instance_id, kind, name));
  return post_log_to_paste(text, paste_http_settings(kUploadLogFileAgent));
}

}  // namespace qm
