#pragma once
// Registration of the launcher for this user (menu links, the installed-apps entry, the ".qminst"
// file type), uninstall and autostart.
#include <filesystem>
#include <string>

#include "core/app.hpp"

namespace qm {

namespace fs = std::filesystem;

inline constexpr std::string_view kProgramVersion = "0.5.0";

// The running program's own path; throws qm::Error with the system's text when it cannot be found.
[[nodiscard]] fs::path self_path();

// The marker text: the program's path, "|", the version, "|", the program icon's hash, "|assoc1".
[[nodiscard]] std::string registration_marker(const std::string& program, const std::string& icon_hash_text);

// Registers now when the marker differs from "registered.txt"; true when it did.
[[nodiscard]] bool register_app();

// Unregisters, removes the autostart entry and starts the delayed clean-up of the program file
// (and of both data folders when `delete_data`); then asks the application to end.
void uninstall(App& app, bool delete_data);

// Adds or removes the sign-in start of the program.
void set_autostart(bool on);
// Whether the sign-in start is there now (an uninstall removes it; the settings show what is).
[[nodiscard]] bool autostart_on();

}  // namespace qm
