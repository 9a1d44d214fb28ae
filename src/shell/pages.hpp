#pragma once
// The embedded pages and what both hosts (the window and the loopback test host) serve: the
// page files at their fixed paths, the page bridge in the app's own top-level page, and local
// files from inside the data folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm::shell {

namespace fs = std::filesystem;

// The page shown at start.
inline constexpr std::string_view kStartPage = "/index.html";

struct Page {
  std::string body;  // decompressed
  std::string content_type;
};

// A command call from a page: the command name and its argument object.
struct PageCall {
  std::string cmd;
  Json args;
  std::vector<std::string> duplicate_keys;  // member names repeated inside args (Request::duplicate_keys)
};

// A bridge message {"key": .., "cmd": .., "args": {..}} (args may be left out); nullopt when the
// key is not the run's key or the message is malformed (too deeply nested, a member of the call
// given twice), so it never reaches the command layer.
[[nodiscard]] std::optional<PageCall> accept_page_call(std::string_view message, std::string_view key);

// The page file at `path` ("/index.html", "/app.js", ...; "/" is the start page), or nullopt.
[[nodiscard]] std::optional<Page> find_page_file(std::string_view path);

// As find_page_file, with the bridge script for `transport` ("http") and `key` in the start page.
// (The window gives the bridge to its top-level page alone, never through a served file that a
// frame could load.)
[[nodiscard]] std::optional<Page> find_page(std::string_view path, std::string_view transport, std::string_view key);

// The service addresses handed to the pages (a JSON object; empty when the override file is bad).
[[nodiscard]] Json bridge_endpoints();

// The bridge script with its configuration filled in.
[[nodiscard]] std::string bridge_script(std::string_view transport, std::string_view key, const Json& endpoints);

// Puts `script` into `html` as an inline script at the start of its head (or of the document).
[[nodiscard]] std::string inject_script(std::string_view html, std::string_view script);

// A local file the pages may load (`convertSrc`): only an existing regular file inside the data
// folder, after resolving links and "..". nullopt otherwise.
[[nodiscard]] std::optional<fs::path> allowed_local_file(std::string_view requested);

// The MIME type of a file by its extension ("application/octet-stream" when unknown).
[[nodiscard]] std::string content_type_for(std::string_view path);

}  // namespace qm::shell
