#pragma once
// The embedded pages and what both hosts (the window and the loopback test host) serve: the
// page files at their fixed paths, the page bridge in the app's own top-level page, and the
// pictures and texts of the data folder.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The bridge script with its configuration filled in; `key` empty where the page never holds it
// (the window keeps it in the command channel's own script world, bridge_world_script).
[[nodiscard]] std::string bridge_script(std::string_view transport, std::string_view key, const Json& endpoints);

// The window's command channel with the run's key, for a script world of its own.
[[nodiscard]] std::string bridge_world_script(std::string_view key);

// Puts `script` into `html` as an inline script at the start of its head (or of the document).
[[nodiscard]] std::string inject_script(std::string_view html, std::string_view script);

// A file of the data folder served to the pages (`convertSrc`), with the type it is served as.
struct LocalFile {
  fs::path path;
  std::string content_type;
};

// A local file the pages may load: an existing regular file inside the data folder after
// resolving links and "..", or one read through a folder the player linked inside an instance (a
// "screenshots" kept elsewhere; no other link leads out), that is a picture or plain text by the
// resolved file's name (never a page, a script or an SVG picture, which would run script at the
// app's origin) and is no token store or copy of one (by name, or as a file with a second name).
// nullopt otherwise.
[[nodiscard]] std::optional<LocalFile> allowed_local_file(std::string_view requested);

// The type a data-folder file named `name` is served as: a picture type or plain text; nullopt
// for every other file.
[[nodiscard]] std::optional<std::string> local_file_type(std::string_view name);

// Sent with every local file: the type is not guessed again from the content, and a file shown
// as a page of its own runs no script and has an origin of its own.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kLocalFileHeaders{{
    {"X-Content-Type-Options", "nosniff"},
    {"Content-Security-Policy", "sandbox; default-src 'none'"},
}};

// The MIME type of a file by its extension ("application/octet-stream" when unknown).
[[nodiscard]] std::string content_type_for(std::string_view path);

}  // namespace qm::shell
