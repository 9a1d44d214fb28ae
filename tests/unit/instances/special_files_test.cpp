// Special files and links in place of an instance's files: each synchronous reader and writer
// refuses a pipe, a device, a folder and a link out of the instance without waiting and without
// reading or writing through it. The instance's own folder may be a link: it counts as the
// instance.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "content/content_files.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/ui_log.hpp"
#include "instances/content_files.hpp"
#include "instances/log_upload.hpp"
#include "instances/options.hpp"
#include "support/temp_data.hpp"
#include "support/thrown.hpp"

namespace qm {
namespace {

using test::read_text;
using test::TempHomeTest;
using test::write_text;

enum class Kind { fifo, link_out, link_to_zero, folder };

struct Special {
  Kind kind;
  const char* name;
};

constexpr Special kKinds[] = {
    {Kind::fifo, "a FIFO"},
    {Kind::link_out, "a link to a private file outside"},
    {Kind::link_to_zero, "a link to /dev/zero"},
    {Kind::folder, "a folder"},
};

class SpecialFiles : public TempHomeTest {
 protected:
  fs::path secret() const { return home.root() / "private" / "secret.txt"; }

  // Puts the special file at `p`; the private file outside holds "secret".
  void make(Kind kind, const fs::path& p) const {
    write_text(secret(), "secret");
    fs::create_directories(p.parent_path());
    switch (kind) {
      case Kind::fifo:
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        break;
      case Kind::link_out:
        fs::create_symlink(secret(), p);
        break;
      case Kind::link_to_zero:
        fs::create_symlink("/dev/zero", p);
        break;
      case Kind::folder:
        fs::create_directories(p);
        break;
    }
  }
};

TEST_F(SpecialFiles, OptionsReadersAndWriters) {
  int n = 0;
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string id = "sp" + std::to_string(n++);
    const fs::path file = instance_dir(id) / "options.txt";
    make(k.kind, file);
    // A link the player made to a file is read through; anything else that is no plain file
    // (a link to a device too) reads as no options, never waited on.
    write_text(instance_dir("dst") / "options.txt", "mine");
    if (k.kind == Kind::link_out) {
      EXPECT_EQ(read_options(id), "secret");
      EXPECT_EQ(read_options(id, true), "secret");
      EXPECT_EQ(copy_options(id, "dst").copied, 1u);
      EXPECT_EQ(read_text(instance_dir("dst") / "options.txt"), "secret");
    } else {
      EXPECT_EQ(read_options(id), "");
      EXPECT_THROW((void)read_options(id, true), Error);
      // Copying from it finds no saved options.
      EXPECT_THROW((void)copy_options(id, "dst"), Error);
      EXPECT_EQ(read_text(instance_dir("dst") / "options.txt"), "mine");
    }
    // Nothing is written through it, or over it.
    EXPECT_THROW(write_options(id, "fov:1"), Error);
    EXPECT_EQ(read_text(secret()), "secret");
  }
}

TEST_F(SpecialFiles, ContentListsAndHashes) {
  int n = 0;
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string id = "cf" + std::to_string(n++);
    write_text(instance_dir(id) / "mods" / "real.jar", "jar");
    make(k.kind, instance_dir(id) / "mods" / "special.jar");
    // A link the player made to a file counts as that file; a pipe, a folder or a link to a
    // device is no content file.
    const bool file = k.kind == Kind::link_out;
    const std::vector<std::string> listed =
        file ? std::vector<std::string>{"real.jar", "special.jar"} : std::vector<std::string>{"real.jar"};
    EXPECT_EQ(list_files(id, "mods"), listed);
    const auto hashes = hash_files(id, "mods");
    ASSERT_EQ(hashes.size(), file ? 2u : 1u);
    for (const auto& h : hashes) {
      if (h.file == "special.jar") {
        EXPECT_EQ(h.size, 6u);  // "secret", from where the link leads
      }
    }
  }
  // A content folder the player linked (shared between instances) is listed and hashed through.
  write_text(home.root() / "private" / "mods" / "secret.jar", "secret");
  fs::create_directories(instance_dir("cfl"));
  fs::create_directory_symlink(home.root() / "private" / "mods", instance_dir("cfl") / "mods");
  EXPECT_EQ(list_files("cfl", "mods"), std::vector<std::string>{"secret.jar"});
  const auto hashes = hash_files("cfl", "mods");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].file, "secret.jar");
}

// A socket bound at `p` for the life of the object.
class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& p) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    fs::create_directories(p.parent_path());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd_ < 0 || p.native().size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, p.c_str(), p.native().size());
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  [[nodiscard]] bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// What is there but cannot be used is named with its reason, never taken for a file that is not
// there, and no error shows the data folder's path.
TEST_F(SpecialFiles, OptionsAndLogErrorsNameTheFileInsideTheInstance) {
  using test::thrown_text;
  const std::string special = "options.txt is not a plain file (a pipe or device): Quillmora does not use it";
  // A pipe and a socket in the source's place: the copy says so, not "no saved options yet".
  make(Kind::fifo, instance_dir("pipe0001") / "options.txt");
  const BoundSocket sock(instance_dir("sock0001") / "options.txt");
  ASSERT_TRUE(sock.bound());
  write_text(instance_dir("dst00001") / "options.txt", "mine");
  for (const char* id : {"pipe0001", "sock0001"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(thrown_text([&] { (void)copy_options(id, "dst00001"); }), special);
    EXPECT_EQ(thrown_text([&] { write_options(id, "fov:1"); }), special);
  }
  EXPECT_EQ(read_text(instance_dir("dst00001") / "options.txt"), "mine");
  // A link in the source's place is read through; one in the target's place is never written
  // through: that file is skipped, named (the error when nothing else was copied).
  make(Kind::link_out, instance_dir("link0001") / "options.txt");
  EXPECT_EQ(copy_options("link0001", "dst00001").copied, 1u);
  EXPECT_EQ(read_text(instance_dir("dst00001") / "options.txt"), "secret");
  EXPECT_EQ(thrown_text([&] { (void)copy_options("dst00001", "link0001"); }),
            "options.txt is a link to another place: Quillmora does not follow it");
  EXPECT_EQ(read_text(secret()), "secret");
  // A folder in the target's place, and in the place write_options writes.
  write_text(instance_dir("src00001") / "options.txt", "fov:70");
  make(Kind::folder, instance_dir("dirt0001") / "options.txt");
  for (const std::string& text : {thrown_text([&] { (void)copy_options("src00001", "dirt0001"); }),
                                  thrown_text([&] { write_options("dirt0001", "fov:1"); })}) {
    EXPECT_EQ(text.rfind("options.txt: ", 0), 0u) << text;
    EXPECT_NE(text.find("(os error "), std::string::npos) << text;
    EXPECT_EQ(text.find(home.data().string()), std::string::npos) << text;
  }
  EXPECT_TRUE(fs::is_directory(instance_dir("dirt0001") / "options.txt"));

  // The launch log: a pipe or a socket there is named (nothing is sent); a missing one is no log yet.
  make(Kind::fifo, instance_dir("pipe0001") / "logs" / "launcher.log");
  const BoundSocket log_sock(instance_dir("sock0001") / "logs" / "launcher.log");
  ASSERT_TRUE(log_sock.bound());
  for (const char* id : {"pipe0001", "sock0001"}) {
    EXPECT_EQ(thrown_text([&] { (void)upload_log(id); }),
              "logs/launcher.log is not a plain file (a pipe or device): Quillmora does not use it")
        << id;
  }
  make(Kind::link_out, instance_dir("link0001") / "logs" / "launcher.log");
  EXPECT_EQ(thrown_text([&] { (void)upload_log("link0001"); }),
            "logs/launcher.log is a link to another place: Quillmora does not follow it");
  EXPECT_EQ(thrown_text([&] { (void)upload_log("none0001"); }), "There is no log yet");
}

// The player may keep an instance on another disk behind a link: its own folder counts as the
// instance, and only links inside it are refused.
TEST_F(SpecialFiles, AnInstanceFolderThatIsALinkCountsAsTheInstance) {
  const fs::path real = home.root() / "disk" / "far00000";
  write_text(real / "options.txt", "fov:90");
  write_text(real / "mods" / "a.jar", "a");
  fs::create_directories(instance_dir("far00000").parent_path());
  fs::create_directory_symlink(real, instance_dir("far00000"));
  EXPECT_EQ(read_options("far00000", true), "fov:90");
  EXPECT_EQ(list_files("far00000", "mods"), std::vector<std::string>{"a.jar"});
  EXPECT_EQ(hash_files("far00000", "mods").size(), 1u);
  write_options("far00000", "fov:100");
  EXPECT_EQ(read_text(real / "options.txt"), "fov:100");
  EXPECT_EQ(read_text(real / "options.txt.quillmora-old"), "fov:90");
}

// The page log: a pipe, a link or a folder named "ui.log" drops the line at once and the program
// goes on; nothing is written through a link.
TEST_F(SpecialFiles, PageLogAppender) {
  const fs::path log = home.data() / "ui.log";
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.name);
    make(k.kind, log);
    EXPECT_NO_THROW(ui_log("a line"));
    EXPECT_EQ(read_text(secret()), "secret");
    std::error_code ec;
    fs::remove_all(log, ec);
  }
  ui_log("first");
  ui_log("second\nline");
  const std::string text = read_text(log);
  EXPECT_NE(text.find("] first\n"), std::string::npos);
  EXPECT_NE(text.find("] secondline\n"), std::string::npos);
}

}  // namespace
}  // namespace qm
