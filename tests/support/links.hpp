#pragma once
// Symbolic links for tests on every system. Under Wine a program cannot make one (its
// CreateSymbolicLinkW reports success and makes nothing), so the link is made from the host's side
// by its own `ln -s`, which Wine then shows as it shows the player's links.
#include <filesystem>

namespace qm::test {

// Makes `link` a symbolic link to `target` (a file or a folder). Fails the test when it cannot.
void make_link(const std::filesystem::path& target, const std::filesystem::path& link);

// Removes the link `link` itself (Wine's own removal takes what a link leads to instead).
void remove_link(const std::filesystem::path& link);

// Whether `p` is a link itself, as the platform tells it (the Windows build of std::filesystem
// answers is_symlink with what the link leads to).
[[nodiscard]] bool is_link(const std::filesystem::path& p);

// Under Wine, removes the folder `folder` and all in it from the host's side, links as links (what
// the platform's removal cannot remove there: Wine's removal of a link takes what it leads to, and
// the Windows build of std::filesystem follows links). Answers false elsewhere, doing nothing.
bool remove_tree_on_host(const std::filesystem::path& folder);

}  // namespace qm::test
