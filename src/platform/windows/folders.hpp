#pragma once
// Environment variables and known folders for the Windows platform files.
#include <windows.h>

#include <shlobj.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qm::platform {

// An environment variable's value; nothing when it is unset or empty.
inline std::optional<std::wstring> wenv(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n <= 1) return std::nullopt;
  std::wstring v(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, v.data(), n);
  if (got == 0 || got >= n) return std::nullopt;
  v.resize(got);
  return v;
}

inline std::optional<std::filesystem::path> env_path(const wchar_t* name) {
  if (auto v = wenv(name)) return std::filesystem::path(*v);
  return std::nullopt;
}

inline std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw))) {
    CoTaskMemFree(raw);
    return std::nullopt;
  }
  std::filesystem::path p(raw);
  CoTaskMemFree(raw);
  return p;
}

}  // namespace qm::platform
