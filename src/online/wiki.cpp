/*
 * Searches a wiki and fetches its articles through the wiki's API script. wiki_search and
 * wiki_page trim and bound their input, then send a parameter list through wiki_get, which turns
 * transport failures and statuses from 300 up into Error texts and returns parsed JSON. Both check
 * the shape of that answer before picking members out of it, and search snippets also pass through
 * clean_snippet. No state is kept between calls.
 */
#include "online/wiki.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/utf8_text.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace qm {

namespace {

constexpr std::string_view kUserAgent = "Quillmora-Launcher/0.5 (Minecraft launcher by Pelloran / OSTREVIK)";
// Far above a real article or hit list, far below what could exhaust memory.
constexpr std::uint64_t kSearchLimit = 2ULL * 1024 * 1024;
constexpr std::uint64_t kPageLimit = 16ULL * 1024 * 1024;

// Builds a new string in one pass, so text just inserted is not searched again: "&amp;amp;"
// becomes "&amp;". `from` must not be empty, or `at` would never advance.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (auto hit = s.find(from); hit != std::string::npos; hit = s.find(from, at)) {
    out.append(s, at, hit - at);
    out.append(to);
    at = hit + from.size();
  }
  out.append(s, at);
  s = std::move(out);
}

// One GET of the API script with the parameters in order; the body parsed as JSON.
Json wiki_get(const std::vector<std::pair<std::string, std::string>>& params, std::chrono::seconds timeout,
              std::uint64_t limit) {
  HttpSettings s;
  s.user_agent = std::string(kUserAgent);
  s.connect_timeout = timeout;
  s.read_timeout = timeout;
  s.total_timeout = timeout;
  s.max_body = limit;
  // No redirects (the client's default): a moved address could hand back another site's article.
  HttpClient client(s);
  HttpRequest req;
  req.url = endpoint("wikiApi") + "?" + form_encode(params);
  HttpResponse resp;
  try {
    resp = client.send(req);
  } catch (const HttpError& e) {
    // A reply over the limit did reach us: say what was wrong with it.
    if (e.too_large()) throw Error("The wiki's reply is larger than " + std::to_string(limit) + " bytes");
    throw Error("Could not reach the wiki: " + e.text());
  }
  // A redirect that was not followed arrives here as a 3xx status and fails too.
  if (resp.status >= 300) throw Error("Could not reach the wiki: " + resp.status_text());
  return read_json_body(resp.body);
}

}  // namespace

// Reduces a snippet to plain text: private-use characters and tags are dropped, then three
// entities are decoded. "<b>Iron</b> &amp; coal" becomes "Iron & coal".
std::string clean_snippet(std::string_view snippet) {
  std::string out;
  out.reserve(snippet.size());
  bool in_tag = false;
  for (std::size_t i = 0; i < snippet.size();) {
    const auto c = static_cast<unsigned char>(snippet[i]);
    // U+E000..U+F8FF is EE 80 80 .. EF A3 BF in UTF-8.
    if (c == 0xEE || (c == 0xEF && i + 1 < snippet.size() && static_cast<unsigned char>(snippet[i + 1]) <= 0xA3)) {
      if (i + 2 < snippet.size()) {
        i += 3;
        continue;
      }
    }
    // The lead byte gives the length of the sequence, so a character is copied or dropped whole.
    std::size_t len = 1;
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    // A sequence cut off by the end of the text is shortened to the bytes present.
    len = std::min(len, snippet.size() - i);
    if (c == '<')
      in_tag = true;
    else if (c == '>')
      in_tag = false;
    else if (!in_tag)
      out.append(snippet.substr(i, len));
    i += len;
  }
  // Other entities, such as &lt; and &gt;, stay encoded.
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&amp;", "&");
  replace_all(out, "&#039;", "'");
  return out;
}

Json wiki_search(std::string_view query) {
  // The limit below counts bytes after trimming, not characters: 80 ASCII letters pass, 41
  // two-byte letters (82 bytes) do not.
  const auto q = trim_unicode_space(query);
  // One message for an empty and an over-long query, as the pages expect.
  if (q.empty() || q.size() > 80) throw Error("Type something to search");
  const Json answer = wiki_get({{"action", "query"},
                                {"list", "search"},
                                {"srsearch", q},
                                {"srlimit", "15"},
                                {"srprop", "snippet"},
                                {"format", "json"}},
                               std::chrono::seconds(10), kSearchLimit);
  Json hits = Json::array();
  // An answer of another shape counts as no hits, not as an error.
  if (!answer.is_object() || !answer.contains("query") || !answer["query"].is_object()) return hits;
  // The answer is const, and reading an absent key with [] is not allowed there, hence the
  // contains checks first.
  const Json& search = answer["query"].contains("search") ? answer["query"]["search"] : Json();
  if (!search.is_array()) return hits;
  for (const auto& item : search) {
    // An unusable entry still gives a hit, so the list keeps the length and order of the wiki's.
    if (!item.is_object()) {
      hits.push_back(Json{{"title", nullptr}, {"snippet", ""}});
      continue;
    }
    const Json title = item.contains("title") ? item["title"] : Json(nullptr);
    const auto snippet = item.contains("snippet") && item["snippet"].is_string()
                             ? clean_snippet(item["snippet"].get_ref<const std::string&>())
                             : std::string();
    hits.push_back(Json{{"title", title}, {"snippet", snippet}});
  }
  return hits;
}

Json wiki_page(std::string_view title) {
  const auto t = trim_unicode_space(title);
  if (t.empty() || t.size() > 120) throw Error("Bad page name");
  const Json answer = wiki_get({{"action", "parse"},
                                {"page", t},
                                {"prop", "text"},
                                {"redirects", "1"},
                                {"disableeditsection", "1"},
                                {"disabletoc", "1"},
                                {"format", "json"},
                                {"formatversion", "2"}},
                               std::chrono::seconds(20), kPageLimit);
  // The API reports a missing page inside an ordinary JSON reply, which the status check in
  // wiki_get lets through. Every "error" member gets this one text.
  if (answer.is_object() && answer.contains("error")) throw Error("That page does not exist");
  // Without a usable "parse" object an empty one stands in, so title and html both come back as
  // null.
  const Json parse =
      answer.is_object() && answer.contains("parse") && answer["parse"].is_object() ? answer["parse"] : Json::object();
  // Each member is a text or missing (null); any other kind is not an article.
  const auto text_of = [&](const char* key) -> Json {
    if (!parse.contains(key) || parse[key].is_null()) return nullptr;
    if (!parse[key].is_string()) throw Error("The wiki's answer is not an article");
    return parse[key];
  };
  return Json{{"title", text_of("title")}, {"html", text_of("text")}};
}

}  // namespace qm
