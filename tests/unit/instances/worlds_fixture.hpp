#pragma once
// A temporary data folder with instance folders, and calls of the instance-page commands through
// the dispatcher as the pages make them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/dispatch.hpp"
#include "core/files.hpp"
#include "launch/running.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

class InstanceFilesTest : public TempHomeTest {
 protected:
  Reply call(const std::string& name, const Json& args) { return invoke(app, name, args); }
  // The reply's value; fails the test on an error reply.
  Json ok(const std::string& name, const Json& args) {
    const Reply r = call(name, args);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.value;
  }
  [[nodiscard]] fs::path inst(const std::string& id) const { return home.data() / "instances" / id; }
  // A world with a level.dat, an icon and nested region and data folders.
  fs::path make_world(const std::string& id, const std::string& name) const {
    const fs::path w = inst(id) / "saves" / utf8_path(name);
    write_text(w / "level.dat", "level of " + name);
    write_text(w / "icon.png", "\x89PNG icon");
    write_text(w / "region" / "r.0.0.mca", std::string(3000, 'r'));
    write_text(w / "data" / "deep" / "deeper" / "raids.dat", "raids");
    return w;
  }

  App app{nullptr, std::make_shared<Running>()};
};

// Every file below `dir` as relative path -> content, to compare two trees.
inline std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    out[rel] = e.is_directory() ? "<dir>" : read_text(e.path());
  }
  return out;
}

// Bytes of all files below `dir`.
inline std::uint64_t bytes_below(const fs::path& dir) {
  std::uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) n += e.file_size();
  }
  return n;
}

}  // namespace qm::test
