// Reading a chosen picture as a data URL: types by extension, the size limit, and what is not a
// plain file.
#include "app/open_image.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/invoke.hpp"
#include "support/links.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::write_text;

class ReadImage : public test::TempHomeTest {
 protected:
  Reply call(const fs::path& p) { return test::invoke(app, "read_image", {{"path", p.string()}}); }
  fs::path pics = home.root() / "pics";
  App app;
};

TEST_F(ReadImage, TypesByExtension) {
  const struct {
    std::string name;
    std::string expected;  // media type, or the error text
  } rows[] = {
      {"skin.png", "image/png"},
      {"skin.PNG", "image/png"},
      {"a.jpg", "image/jpeg"},
      {"a.JpEg", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"a.webp", "image/webp"},
      {"a.bmp", "image/bmp"},
      {"..png", "image/png"},
      {"a.b.png", "image/png"},
      {".png", "That is not a picture"},  // only a leading full stop: no extension
      {"png", "That is not a picture"},
      {"a.svg", "That is not a picture"},
      {"a.png.txt", "That is not a picture"},
      {"a.", "That is not a picture"},
  };
  for (const auto& row : rows) {
    write_text(pics / row.name, "abc");
    const Reply r = call(pics / row.name);
    if (row.expected.starts_with("image/")) {
      EXPECT_EQ(r.value, Json("data:" + row.expected + ";base64,YWJj")) << row.name << " " << r.error;
    } else {
      EXPECT_EQ(error_of(r), row.expected) << row.name;
    }
  }
}

TEST_F(ReadImage, EncodesTheWholeFile) {
  const struct {
    std::string bytes;
    std::string base64;
  } rows[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {std::string("\x89PNG\r\n\x1a\n\0\xff", 10), "iVBORw0KGgoA/w=="},
  };
  for (const auto& row : rows) {
    write_text(pics / "p.png", row.bytes);
    EXPECT_EQ(call(pics / "p.png").value, Json("data:image/png;base64," + row.base64));
  }
}

TEST_F(ReadImage, SizeLimit) {
  write_text(pics / "exact.png", std::string(kMaxPictureBytes, 'x'));
  const Reply exact = call(pics / "exact.png");
  ASSERT_TRUE(exact.ok) << exact.error;
  EXPECT_EQ(exact.value.get<std::string>().size(), std::string("data:image/png;base64,").size() + 16'777'216u);

  write_text(pics / "big.png", std::string(kMaxPictureBytes + 1, 'x'));
  EXPECT_EQ(error_of(call(pics / "big.png")), "Pictures must be under 12 MB");
}

TEST_F(ReadImage, WhatIsNotAPlainFile) {
  fs::create_directories(pics / "folder.png");
  EXPECT_EQ(error_of(call(pics / "folder.png")), "That is not a picture file");
  EXPECT_EQ(error_of(call(pics / "missing.png")), "File not found");

  // Links are followed.
  write_text(pics / "real.bin", "abc");
  test::make_link(pics / "real.bin", pics / "link.png");
  EXPECT_EQ(call(pics / "link.png").value, Json("data:image/png;base64,YWJj"));

#ifndef _WIN32  // a FIFO and a Linux device
  // A pipe would never end; a device is no picture.
  ASSERT_EQ(::mkfifo((pics / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(error_of(call(pics / "pipe.png")), "That is not a picture file");
  fs::create_symlink("/dev/zero", pics / "zero.png");
  EXPECT_EQ(error_of(call(pics / "zero.png")), "That is not a picture file");
#endif
}

TEST_F(ReadImage, ALinkToNothingIsNotFound) {
  fs::create_directories(pics);
  test::make_link(pics / "gone.bin", pics / "dangling.png");
  EXPECT_EQ(error_of(call(pics / "dangling.png")), "File not found");
}

#ifndef _WIN32  // this process's memory through /proc
TEST_F(ReadImage, ReadFailureGivesTheOsText) {
  // A plain file whose reading fails (even for root): this process's memory from address 0.
  fs::create_directories(pics);
  fs::create_symlink("/proc/self/mem", pics / "mem.png");
  const std::string err = error_of(call(pics / "mem.png"));
  EXPECT_NE(err.find(" (os error "), std::string::npos) << err;
}
#endif

}  // namespace
}  // namespace qm
