#include "online/srv_lookup.hpp"

#include <vector>

#include "core/error.hpp"
#include "core/json_member.hpp"
#include "core/utf8_text.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace qm {
namespace {

constexpr std::int64_t kSrvType = 33;

// The parts of a text between runs of Unicode white space.
std::vector<std::string_view> split_space(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = utf8_code_point_at(text, i);
    if (is_unicode_space(cp)) {
      if (start != std::string_view::npos) parts.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) parts.push_back(text.substr(start));
  return parts;
}

// A port: decimal digits, optionally after one "+", at most 65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<SrvTarget> srv_from_reply(const Json& reply) {
  const Json& answers = member(reply, "Answer");
  if (!answers.is_array() || answers.empty()) return std::nullopt;
  for (const Json& record : answers) {
    if (!record.is_object()) continue;
    const Json& type = member(record, "type");
    // Only an integer 33: 33.0 or "33" are not taken.
    if (!type.is_number_integer() || type.get<std::int64_t>() != kSrvType) continue;
    // The first SRV record decides; later ones are never looked at.
    const Json& data = member(record, "data");
    if (!data.is_string()) return std::nullopt;
    const auto parts = split_space(data.get_ref<const std::string&>());
    if (parts.size() < 4) return std::nullopt;
    const auto port = parse_port(parts[2]);
    if (!port) return std::nullopt;
    std::string_view host = parts[3];
    while (host.ends_with('.')) host.remove_suffix(1);
    return SrvTarget{std::string(host), *port};
  }
  return std::nullopt;
}

std::optional<SrvTarget> srv_lookup(std::string_view host, std::chrono::seconds timeout) {
  try {
    HttpSettings settings;
    settings.user_agent.clear();  // the client's default: no User-Agent
    settings.connect_timeout = timeout;
    settings.read_timeout = timeout;
    settings.total_timeout = timeout;
    settings.max_body = kMaxJsonReply;
    // No redirects (the client's default): the answer must come from the resolver asked.
    HttpClient client(settings);
    HttpRequest request;
    request.url = endpoint("dohResolver") + "/dns-query?name=_minecraft._tcp." + std::string(host) + "&type=SRV";
    request.headers.emplace_back("accept", "application/dns-json");
    const HttpResponse response = client.send(request);
    if (response.status >= 300) return std::nullopt;
    return srv_from_reply(parse_json(response.body));
  } catch (const Error&) {
    // No resolver, a time-out, a body that is not JSON: the caller falls back.
    return std::nullopt;
  }
}

}  // namespace qm
