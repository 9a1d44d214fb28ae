#include "shell/pages.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "auth/token_store.hpp"
#include "core/data_dir.hpp"
#include "core/dispatch.hpp"
#include "core/embedded.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/invoke_key.hpp"
#include "core/utf8_text.hpp"
#include "net/endpoints.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

QM_EMBEDDED_SET(qm_ui);
QM_EMBEDDED_SET(qm_bridge);

namespace qm::shell {

std::optional<Page> find_page_file(std::string_view path) {
  if (path == "/") path = kStartPage;
  if (!path.starts_with('/')) return std::nullopt;
  const EmbeddedFile* file = find_embedded(qm_embedded_qm_ui(), path.substr(1));
  if (file == nullptr) return std::nullopt;
  return Page{embedded_text(*file), content_type_for(path)};
}

std::optional<Page> find_page(std::string_view path, std::string_view transport, std::string_view key) {
  auto page = find_page_file(path);
  if (page && (path == "/" || path == kStartPage)) {
    page->body = inject_script(page->body, bridge_script(transport, key, bridge_endpoints()));
  }
  return page;
}

std::optional<PageCall> accept_page_call(std::string_view message, std::string_view key) {
  CallText call;
  try {
    call = read_call_text(message);
  } catch (const Error&) {
    return std::nullopt;
  }
  const Json& m = call.message;
  if (!m.is_object()) return std::nullopt;
  const auto k = m.find("key");
  const auto cmd = m.find("cmd");
  const auto args = m.find("args");
  if (k == m.end() || !k->is_string() || !same_key(k->get<std::string>(), key)) return std::nullopt;
  if (cmd == m.end() || !cmd->is_string()) return std::nullopt;
  if (args != m.end() && !args->is_object()) return std::nullopt;
  return PageCall{cmd->get<std::string>(), args != m.end() ? *args : Json::object(), std::move(call.duplicate_keys)};
}

Json bridge_endpoints() {
  try {
    return endpoints_json();
  } catch (const Error& e) {
    // The requests that need an address report the same fault; the pages still start.
    std::fprintf(stderr, "%s\n", e.what());
    return Json::object();
  }
}

namespace {

// `script` with `slot` replaced by `value` as JSON. "<" never appears raw, so no text in the value
// can end an inline script.
std::string fill_slot(std::string script, std::string_view slot, const Json& value) {
  std::string text;
  for (const char c : value.dump()) {
    if (c == '<') {
      text += "\\u003c";
    } else {
      text += c;
    }
  }
  const auto at = script.find(slot);
  script.replace(at, slot.size(), text);
  return script;
}

}  // namespace

std::string bridge_script(std::string_view transport, std::string_view key, const Json& endpoints) {
  const EmbeddedFile* file = find_embedded(qm_embedded_qm_bridge(), "bridge.js");
  Json cfg = {{"transport", transport}, {"endpoints", endpoints}};
  if (!key.empty()) cfg["key"] = key;
  return fill_slot(embedded_text(*file), "/*QM_BRIDGE_CONFIG*/ null", cfg);
}

std::string bridge_world_script(std::string_view key) {
  const EmbeddedFile* file = find_embedded(qm_embedded_qm_bridge(), "bridge_world.js");
  return fill_slot(embedded_text(*file), "/*QM_BRIDGE_KEY*/ null", Json(key));
}

std::string inject_script(std::string_view html, std::string_view script) {
  const std::string tag = "<script>" + std::string(script) + "</script>";
  const std::string lower = ascii_lower(html);
  std::size_t at = 0;
  for (std::size_t pos = lower.find("<head"); pos != std::string::npos; pos = lower.find("<head", pos + 1)) {
    const char next = pos + 5 < lower.size() ? lower[pos + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      const auto close = lower.find('>', pos);
      if (close != std::string::npos) at = close + 1;
      break;
    }
  }
  std::string out(html);
  out.insert(at, tag);
  return out;
}

namespace {

// A token store or one of its copies: never served, whatever it is named or linked as. A file
// with a second name (a hard link) may be one under any name, so none is served.
bool is_token_store(const fs::path& file, const std::array<fs::path, 2>& stores) {
  if (is_token_store_name(path_to_string(file.filename()))) return true;
  const auto names = platform::file_name_count(file);
  if (!names || *names != 1) return true;
  for (const fs::path& store : stores) {
    std::error_code ec;
    if (fs::equivalent(file, store, ec)) return true;
  }
  return false;
}

}  // namespace

std::optional<LocalFile> allowed_local_file(std::string_view requested) {
  fs::path data;
  std::array<fs::path, 2> stores;
  try {
    data = data_dir();
    stores = {account_tokens_file(), network_token_file()};
  } catch (const Error&) {
    return std::nullopt;
  }
  // A name cut short at a NUL would be another file than the one asked for.
  if (has_nul(requested)) return std::nullopt;
  const fs::path wanted = utf8_path(requested);
  if (!wanted.is_absolute()) return std::nullopt;
  // Links resolved by the platform (std::filesystem's canonical on Windows resolves none).
  const auto root = platform::resolve_links(data);
  const auto resolved = platform::resolve_links(wanted);
  if (!root || !resolved) return std::nullopt;
  const fs::path file = without_long_path_prefix(*resolved);
  const auto info = platform::entry_info(file);
  if (!info || !info->is_file) return std::nullopt;
  // Inside the data folder, or a picture or log read through the player's own link at its place
  // in an instance (a "screenshots" kept elsewhere, a log linked in); no other link leads out.
  if (!path_within(file, *root)) {
    try {
      const auto shown = shown_through_instance_links(wanted);
      if (!shown || *shown == Shown::folder) return std::nullopt;
    } catch (const Error&) {
      return std::nullopt;
    }
  }
  auto type = local_file_type(path_to_string(file.filename()));
  if (!type || is_token_store(file, stores)) return std::nullopt;
  return LocalFile{file, std::move(*type)};
}

std::optional<std::string> local_file_type(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".log", "text/plain; charset=utf-8"},
  }};
  const std::string lower = ascii_lower(name);
  for (const auto& [ext, type] : kTypes) {
    if (lower.size() > ext.size() && lower.ends_with(ext)) return std::string(type);
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".log", "text/plain; charset=utf-8"},
  }};
  const std::string lower = ascii_lower(path);
  for (const auto& [ext, type] : kTypes) {
    if (lower.ends_with(ext)) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace qm::shell
