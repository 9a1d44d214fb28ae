// Base64, the guarded picture download and the skin cache file format.
#include <gtest/gtest.h>

#include "auth/skin_data.hpp"
#include "auth/texture_base64.hpp"
#include "auth/texture_fetch.hpp"
#include "core/error.hpp"
#include "unit/auth/auth_fakes.hpp"

namespace qm {
namespace {

using test::png_of;

// The rows walk through each remainder of the length divided by 3: "foob" is one full group,
// "Zm9v", plus one byte, which gives "Yg==". The last row passes its length of 4 explicitly, since
// a plain literal would end at the zero byte.
TEST(Base64, EncodesAndDecodesPadded) {
  const struct {
    std::string bytes, text;
  } rows[] = {{"", ""},
              {"f", "Zg=="},
              {"fo", "Zm8="},
              {"foo", "Zm9v"},
              {"foob", "Zm9vYg=="},
              {"fooba", "Zm9vYmE="},
              {"foobar", "Zm9vYmFy"},
              {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="}};
  for (const auto& row : rows) {
    EXPECT_EQ(base64_encode(row.bytes), row.text);
    EXPECT_EQ(base64_decode(row.text), row.bytes);
  }
  // Every byte value once, so zero bytes and those above 127 must survive the round trip. 256 is
  // 85 groups of 3 plus one byte, so the text also ends in "==".
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

// Each row pins the message as well as the refusal. In "Zm9v-_==" only the first bad symbol is
// named, '-' at offset 4, and a space is reported by its byte value, 32. "Z===" fails at offset 1
// because one symbol carries 6 bits, less than a byte.
TEST(Base64, RefusesWhatIsNotPaddedStandardBase64) {
  const struct {
    std::string text, message;
  } rows[] = {{"Zg", "Invalid base64: the length 2 is not a multiple of 4"},
              {"Zg=a", "Invalid base64: padding at offset 2"},
              {"Z===", "Invalid base64: padding at offset 1"},
              {"Zm9v-_==", "Invalid base64: symbol '-' at offset 4"},
              {"Zm 9", "Invalid base64: symbol byte 32 at offset 2"},
              {"=Zm9", "Invalid base64: padding at offset 0"}};
  for (const auto& row : rows) {
    try {
      (void)base64_decode(row.text);
      // Reached only when nothing was thrown; without it a decoder that accepts the text would
      // pass unnoticed.
      ADD_FAILURE() << row.text;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

class Texture : public test::AuthFakes {
 protected:
  // Turns the outcome into text so that the tests can compare whole messages. A fetch that
  // succeeds yields "<no error>", which matches none of the expected messages; an exception other
  // than Error passes through and fails the test.
  std::string fetch_error(const std::string& address, const std::string& prefix) {
    try {
      (void)fetch_texture(address, prefix);
      return "<no error>";
    } catch (const Error& e) {
      return e.what();
    }
  }
};

TEST_F(Texture, FetchesPngsFromTheAllowedPrefixOverHttps) {
  const std::string prefix = texture_server_prefix();
  EXPECT_EQ(prefix, textures.url("/"));
  textures.get("/texture/ok", 200, png_of(4));
  // "http://" becomes "https://" before the prefix check.
  EXPECT_EQ(fetch_texture(texture_link("ok"), prefix), png_of(4));
  EXPECT_EQ(fetch_texture(textures.url("/texture/ok"), prefix), png_of(4));
  // Both fetches must have reached the server. This is an ASSERT because the next line indexes the
  // first request seen.
  ASSERT_EQ(textures.count(), 2u);
  EXPECT_EQ(textures.seen()[0].user_agent, "Quillmora/0.5.0");
}

TEST_F(Texture, RefusesOtherAddressesWithoutAsking) {
  const std::string prefix = texture_server_prefix();
  // The other server holds a valid picture at the same path, so a fetch that wrongly went there
  // would succeed and be counted.
  fallback.get("/texture/ok", 200, png_of(10));
  for (const std::string& address : std::vector<std::string>{
           fallback.url("/texture/ok"), std::string("https://textures.example/x.png"), std::string("ftp://x/") + prefix,
           "HTTPS://" + textures.url("/texture/ok").substr(8), std::string()}) {
    EXPECT_EQ(fetch_error(address, prefix), "Unexpected texture address") << address;
  }
  EXPECT_EQ(fallback.count(), 0u);
  EXPECT_EQ(textures.count(), 0u);
}

TEST_F(Texture, FailuresAndTheSizeLimit) {
  const std::string prefix = texture_server_prefix();
  textures.get("/texture/png3", 200, "PNG");
  textures.get("/texture/sig3", 200, "\x89PN");
  textures.get("/texture/gif", 200, "GIF89a....");
  textures.get("/texture/gone", 404, "");
  // The limit is inclusive: exactly kMaxPictureBytes passes, and one byte more fails.
  textures.get("/texture/limit", 200, png_of(kMaxPictureBytes));
  textures.get("/texture/over", 200, png_of(kMaxPictureBytes + 1));
  textures.get("/texture/big", 200, png_of(3 * 1024 * 1024));
  EXPECT_EQ(fetch_error(textures.url("/texture/png3"), prefix), "The skin server did not return an image");
  EXPECT_EQ(fetch_error(textures.url("/texture/sig3"), prefix), "The skin server did not return an image");
  EXPECT_EQ(fetch_error(textures.url("/texture/gif"), prefix), "The skin server did not return an image");
  EXPECT_EQ(fetch_error(textures.url("/texture/gone"), prefix),
            "Network error: " + textures.url("/texture/gone") + ": status code 404");
  EXPECT_EQ(fetch_texture(textures.url("/texture/limit"), prefix).size(), kMaxPictureBytes);
  // A picture over the limit is a failure, never its first 2 MiB.
  for (const std::string& path : std::vector<std::string>{"/texture/over", "/texture/big"}) {
    EXPECT_EQ(fetch_error(textures.url(path), prefix),
              "Network error: " + textures.url(path) + ": Network Error: the reply is larger than 2097152 bytes");
  }
  // The closed address is its own prefix, so it passes the address check and the failure comes
  // from the connection. Only the start of the message is compared.
  const std::string closed = "https://127.0.0.1:1/";
  const std::string e = fetch_error(closed + "x", closed);
  EXPECT_TRUE(e.starts_with("Network error: https://127.0.0.1:1/x: Connection Failed: ")) << e;
}

TEST(SkinData, WritesCompactInDeclaredOrder) {
  EXPECT_EQ(write_skin_data(SkinData{"Alex", "QUJD", true, "Q0FQ", "mojang"}),
            R"({"name":"Alex","skin":"QUJD","slim":true,"cape":"Q0FQ","source":"mojang"})");
  // Unset optionals are written as null, not left out, and the quote in the name is escaped.
  EXPECT_EQ(write_skin_data(SkinData{"a\"b", "", std::nullopt, std::nullopt, "backup"}),
            R"({"name":"a\"b","skin":"","slim":null,"cape":null,"source":"backup"})");
}

// Key order and surrounding blanks don't matter, slim and cape may be absent, and unknown keys are
// skipped even when they hold duplicates inside. A repeated name, a value of the wrong type, a
// missing source or anything but blanks after the object makes the file unusable.
TEST(SkinData, ReadsOnlyUsableCacheFiles) {
  const struct {
    std::string text;
    bool usable;
  } rows[] = {
      {R"({"name":"A","skin":"S","slim":false,"cape":"C","source":"mojang"})", true},
      {R"( {"source":"mojang","cape":null,"name":"A","skin":"S"}  )"
       "\n",
       true},
      {R"({"name":"A","skin":"S","source":"mojang","extra":{"x":[1,{"y":1,"y":2}]}})", true},
      {R"({"name":"A","skin":"S"})", false},
      {R"({"name":"A","skin":"S","source":5})", false},
      {R"({"name":"A","skin":"S","source":"mojang","slim":"yes"})", false},
      {R"({"name":"A","skin":"S","source":"mojang","cape":1})", false},
      {R"({"name":"A","name":"B","skin":"S","source":"mojang"})", false},
      {R"({"name":"A","skin":"S","source":"mojang"} x)", false},
      {R"({"name":"A","skin":"S","source":"mojang"}{})", false},
      {R"([{"name":"A","skin":"S","source":"mojang"}])", false},
      {R"({"name":"A","skin":"S","source":"mojang")", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(read_skin_data(row.text).has_value(), row.usable) << row.text;
  // The keys come in another order here, and writing them back restores the declared one.
  const auto d = read_skin_data(R"({"source":"mojang","cape":null,"name":"A","skin":"S","slim":true})");
  ASSERT_TRUE(d);
  EXPECT_EQ(write_skin_data(*d), R"({"name":"A","skin":"S","slim":true,"cape":null,"source":"mojang"})");
}

}  // namespace
}  // namespace qm
