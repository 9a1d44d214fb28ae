#pragma once
// Sharing a log as a link: the end of a log, with token-shaped text masked, posted to the public
// log-paste service, whose reply names the link.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace qm {

inline constexpr std::uint64_t kLaunchLogUploadTail = 400'000;
inline constexpr std::string_view kUploadLogAgent = "Quillmora/0.5.0";
inline constexpr std::string_view kUploadLogFileAgent = "Quillmora-Launcher/0.14";

// The client settings of an upload: the User-Agent, connect and whole-request time-outs, no
// redirects (the log is posted to the service's own address only), a small reply limit.
[[nodiscard]] HttpSettings paste_http_settings(std::string_view user_agent);

// Posts `text` (masked first) as the form field "content" to the service's "/1/log" and returns
// the link of its reply, which must be an https address on the service's link host
// (`linkPaste`). Errors: "Upload failed: {}" (transport, HTTP status, a redirect, a foreign
// link), "Failed to read JSON: {}", the service's own reason (at most 200 bytes, control
// characters as blanks), "Upload failed" (no reason, or no link).
[[nodiscard]] std::string post_log_to_paste(std::string_view text, const HttpSettings& settings);

// The last 400,000 bytes of the instance's launch log, uploaded; "There is no log yet" without one.
[[nodiscard]] std::string upload_log(std::string_view instance_id);

// The last 300,000 bytes of a listed log or crash report, uploaded.
[[nodiscard]] std::string upload_log_file(std::string_view instance_id, std::string_view kind, std::string_view name);

}  // namespace qm
