#pragma once
// The community wiki's MediaWiki API: search hits with cleaned snippets, and one article's
// rendered HTML (which the pages sanitise before they show it).
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qm {

// A search snippet as text: tags and private-use characters dropped, &quot; &amp; &#039; decoded
// (in that order, nothing else).
[[nodiscard]] std::string clean_snippet(std::string_view snippet);

// [{title, snippet}, ...]. Errors: "Type something to search", "The search is too long (at most
// 80 bytes)", "Could not reach the wiki: {}", "The wiki's reply is larger than {} bytes", "Failed to
// read JSON: {}".
[[nodiscard]] Json wiki_search(std::string_view query);

// {title, html}, each a text or null. Errors: "Bad page name", "That page does not exist", "Could
// not reach the wiki: {}", "The wiki's reply is larger than {} bytes", "Failed to read JSON: {}",
// "The wiki's answer is not an article".
[[nodiscard]] Json wiki_page(std::string_view title);

}  // namespace qm
