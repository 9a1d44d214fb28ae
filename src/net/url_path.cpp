/*
 * Walks the path of an address segment by segment and reports whether one consists of one or two
 * dots, so that callers can refuse the address before sending it.
 */
#include "net/url_path.hpp"

#include <string>

namespace qm {

bool has_dot_segment(std::string_view url) {
  const auto scheme = url.find("://");
  // The search starts behind "://", or the scheme's own slashes would count as the path.
  const auto path_start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (path_start == std::string_view::npos) return false;
  std::string_view path = url.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty()) {
    path.remove_prefix(1);  // the "/"
    const auto end = path.find('/');
    std::string_view segment = path.substr(0, end);
    std::string dots;
    while (!segment.empty()) {
      if (segment.front() == '.') {
        segment.remove_prefix(1);
      } else if (segment.size() >= 3 && segment[0] == '%' && segment[1] == '2' &&
                 (segment[2] == 'e' || segment[2] == 'E')) {
        segment.remove_prefix(3);
      } else {
        break;
      }
      dots += '.';
    }
    // Leftover text means an ordinary name: "..a" stops at "a" and passes, while "%2E." is read as
    // ".." and is reported.
    if (segment.empty() && (dots == "." || dots == "..")) return true;
    if (end == std::string_view::npos) break;
    path.remove_prefix(end);
  }
  return false;
}

}  // namespace qm
