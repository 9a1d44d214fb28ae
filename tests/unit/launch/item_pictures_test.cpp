/*
 * Checks the two commands that serve item and block pictures out of a downloaded client jar: one
 * lists a page of matches, the other returns a single picture. Each test first writes small jars
 * under a temporary data folder, then sends a command by name through the app and compares the
 * JSON reply or the error text. The files on disk are the state both sides share, so a jar has to
 * be in place before the command that should find it. The order of the refusals is checked too: a
 * missing jar is reported before a bad kind, and a bad kind before an unreadable jar.
 */
#include "launch/item_pictures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "core/base64.hpp"
#include "core/zip.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::write_text;

// Compared as a whole with the error of both commands, so any change of wording in the launcher
// has to be made here as well.
constexpr std::string_view kNoVersion =
    "No Minecraft version is downloaded yet. Press Play on any instance once, then try again";
// Both prefixes end in a slash because the tests append the bare picture name and ".png" directly.
constexpr std::string_view kItems = "assets/minecraft/textures/item/";
constexpr std::string_view kBlocks = "assets/minecraft/textures/block/";

// A small stand-in for a PNG file whose bytes name the picture.
std::string png(std::string_view name) { return "\x89PNG\r\n\x1a\n" + std::string(name); }

// The helpers and the commands meet through the folder on disk: jars are written under the
// temporary home's data folder, and the app looks there when a command is invoked.
class ItemPictures : public test::TempHomeTest {
 protected:
  App app;

  fs::path versions() const { return home.data() / "shared" / "versions"; }

  // Writes "<version>/<version>.jar" with the given entries, as the launch preparation leaves it.
  void jar(const std::string& version, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The version folder has to exist before the archive is created in it; a folder that is
    // already there is no error.
    fs::create_directories(versions() / version);
    ZipWriter zip(versions() / version / (version + ".jar"));
    for (const auto& [name, data] : entries) zip.add_bytes(name, data);
    zip.commit();
  }

  // A jar with a few items and blocks, and entries that are not pictures of either kind.
  void standard_jar(const std::string& version) {
    // The iron_ingot bytes include the version, so a reply shows which of two jars was read:
    // "1.9:iron_ingot" or "1.21.4:iron_ingot". The sub-folder entry, the .mcmeta file and the
    // golem under entity must stay out of the item list, and iron_block must appear for blocks
    // only.
    jar(version, {
                     {std::string(kItems) + "iron_ingot.png", png(version + ":iron_ingot")},
                     {std::string(kItems) + "iron_nugget.png", png("iron_nugget")},
                     {std::string(kItems) + "raw_iron_ingot_old.png", png("raw_iron_ingot_old")},
                     {std::string(kItems) + "diamond_sword.png", png("diamond_sword")},
                     {std::string(kItems) + "sub/iron_ingot_deep.png", png("deep")},
                     {std::string(kItems) + "iron_ingot.png.mcmeta", "{}"},
                     {std::string(kBlocks) + "iron_block.png", png("iron_block")},
                     {"assets/minecraft/textures/entity/iron_golem.png", png("golem")},
                 });
  }

  Reply icons(const Json& version, std::string_view kind, std::string_view query, std::uint64_t offset,
              std::uint64_t limit) {
    // The version key is sent even when it is null; tests for an absent key have to call the
    // dispatcher directly.
    return test::invoke(
        app, "item_icons",
        Json{{"version", version}, {"kind", kind}, {"query", query}, {"offset", offset}, {"limit", limit}});
  }

  Reply icon(const Json& version, std::string_view kind, std::string_view name) {
    return test::invoke(app, "item_icon", Json{{"version", version}, {"kind", kind}, {"name", name}});
  }
};

// Keeps the order of the reply, so comparing the result with a list also checks the sorting.
std::vector<std::string> names_of(const Json& reply) {
  std::vector<std::string> out;
  for (const Json& item : reply.at("items")) out.push_back(item.at("n").get<std::string>());
  return out;
}

// Byte order is not version order: "1.9" sorts after "1.21.4" because '9' is greater than '2', so
// 1.9 is the fallback here. The folders 1.99 and 2.0 sort later still, but are passed over because
// neither holds a regular file named after its version.
TEST_F(ItemPictures, AMissingOrRefusedVersionFallsBackToTheLastInByteOrder) {
  standard_jar("1.21.4");
  standard_jar("1.9");
  fs::create_directories(versions() / "1.99");                      // no jar at all
  fs::create_directories(versions() / "2.0" / "2.0.jar");           // a folder, not a jar
  write_text(versions() / "1.10" / "client.jar", "not this name");  // jar under another name

  struct Row {
    // Held as JSON so that a row can ask with null as well as with a string.
    Json version;
    std::string used;
  };
  // Unknown names, path-like names and the empty string give no error: they end at the same
  // fallback as null. Only the first row gets the version it asks for.
  const std::vector<Row> rows = {
      {"1.21.4", "1.21.4"}, {nullptr, "1.9"}, {"1.20", "1.9"},      {"2.0", "1.9"},
      {"..", "1.9"},        {"a/b", "1.9"},   {"../1.21.4", "1.9"}, {"1.21.4/../1.21.4", "1.9"},
      {"", "1.9"},          {".", "1.9"},     {"C:x", "1.9"},
  };
  for (const Row& row : rows) {
    // The query also matches raw_iron_ingot_old, but the limit of 1 keeps the first name in order,
    // iron_ingot, whose bytes tell the jar.
    const Reply r = icons(row.version, "item", "iron_ingot", 0, 1);
    ASSERT_TRUE(r.ok) << row.version << ": " << r.error;
    EXPECT_EQ(r.value.at("version"), row.used) << row.version;
    ASSERT_EQ(r.value.at("items").size(), 1U) << row.version;
    EXPECT_EQ(base64_decode(r.value.at("items")[0].at("png").get<std::string>()), png(row.used + ":iron_ingot"))
        << row.version;
  }
  EXPECT_EQ(locate_client_jar(home.data(), std::string("1.21.4")).jar, versions() / "1.21.4" / "1.21.4.jar");
}

TEST_F(ItemPictures, WithoutAnyJarBothCommandsGiveTheNoVersionText) {
  EXPECT_EQ(error_of(icons("1.21.4", "item", "", 0, 96)), kNoVersion);  // no versions folder
  fs::create_directories(versions() / "1.21.4");
  // A file ending in .jar.part does not count as the version's jar, so the folder is treated as
  // having none.
  write_text(versions() / "1.21.4" / "1.21.4.jar.part", "half");
  EXPECT_EQ(error_of(icons("1.21.4", "item", "", 0, 96)), kNoVersion);
  EXPECT_EQ(error_of(icon(nullptr, "item", "iron_ingot")), kNoVersion);
  // A bad kind is found out only once a jar is there.
  EXPECT_EQ(error_of(icon(nullptr, "items", "iron_ingot")), kNoVersion);
  EXPECT_EQ(error_of(icons(nullptr, "items", "", 0, 96)), kNoVersion);
}

TEST_F(ItemPictures, ItemIconRepliesOnePictureOrTheRightRefusal) {
  standard_jar("1.21.4");
  const Reply ok = icon("1.21.4", "item", "diamond_sword");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.value, base64_encode(png("diamond_sword")));
  // With one jar present, a null version falls back to it, and the block kind reads from the other
  // texture folder.
  EXPECT_EQ(icon(nullptr, "block", "iron_block").value, base64_encode(png("iron_block")));

  struct Row {
    std::string kind;
    std::string name;
    std::string error;
  };
  // Names with capitals, hyphens, dots, slashes, spaces or accented letters, and the empty name,
  // are refused as malformed. The last three rows are well formed but absent from the folder of
  // their kind: iron_ingot_deep lies in a sub-folder and is not found by its bare name.
  const std::vector<Row> rows = {
      {"item", "", "bad name"},
      {"item", "Iron_ingot", "bad name"},
      {"item", "iron-ingot", "bad name"},
      {"item", "../iron_ingot", "bad name"},
      {"item", "sub/iron_ingot_deep", "bad name"},
      {"item", "iron ingot", "bad name"},
      {"item", "\u00e9p\u00e9e", "bad name"},
      {"items", "iron_ingot", "bad picture kind"},
      {"Item", "iron_ingot", "bad picture kind"},
      {"", "iron_ingot", "bad picture kind"},
      {"item", "iron_block", "That picture is not in this version"},
      {"block", "iron_ingot", "That picture is not in this version"},
      {"item", "iron_ingot_deep", "That picture is not in this version"},
  };
  for (const Row& row : rows) EXPECT_EQ(error_of(icon("1.21.4", row.kind, row.name)), row.error) << row.name;
}

TEST_F(ItemPictures, TheQueryIsTrimmedLoweredAndSpacesBecomeUnderscores) {
  standard_jar("1.21.4");
  struct Row {
    std::string query;
    std::vector<std::string> names;
  };
  // The cleaned query is matched anywhere in the name: "  Iron Ingot " becomes iron_ingot and also
  // finds raw_iron_ingot_old. Trimming covers tabs and the no-break space, a blank query lists
  // everything, and an asterisk is an ordinary character, not a wildcard.
  const std::vector<Row> rows = {
      {"  Iron Ingot ", {"iron_ingot", "raw_iron_ingot_old"}},
      {"\t IRON\u00a0", {"iron_ingot", "iron_nugget", "raw_iron_ingot_old"}},
      {"", {"diamond_sword", "iron_ingot", "iron_nugget", "raw_iron_ingot_old"}},
      {"   ", {"diamond_sword", "iron_ingot", "iron_nugget", "raw_iron_ingot_old"}},
      {"deep", {}},  // only inside a sub-folder
      {"golem", {}},
      {"iron*", {}},
  };
  for (const Row& row : rows) {
    const Reply r = icons("1.21.4", "item", row.query, 0, 96);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(names_of(r.value), row.names) << row.query;
    // No match is still a successful reply, with a total of 0.
    EXPECT_EQ(r.value.at("total"), row.names.size()) << row.query;
  }
  const Reply blocks = icons("1.21.4", "block", "", 0, 96);
  EXPECT_EQ(names_of(blocks.value), std::vector<std::string>{"iron_block"});
  EXPECT_EQ(blocks.value.at("items")[0].at("png"), base64_encode(png("iron_block")));
}

TEST_F(ItemPictures, PagingSkipsCapsAndCountsLeftOutPictures) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 250; ++i) {
    char name[16];
    // Three padded digits make the sorted order equal the numeric order, which the page positions
    // below rely on.
    std::snprintf(name, sizeof name, "p%03d", i);
    entries.emplace_back(std::string(kItems) + name + ".png", png(name));
  }
  // Sorted among the others: a picture just under the bound, one at it and one far over it.
  entries.emplace_back(std::string(kItems) + "p000a.png", std::string(39'999, 'a'));
  // The bound is exclusive: 39,999 bytes are listed, 40,000 are not.
  entries.emplace_back(std::string(kItems) + "p000b.png", std::string(40'000, 'b'));
  entries.emplace_back(std::string(kItems) + "p000c.png", std::string(1'000'000, 'c'));
  jar("1.21.4", entries);
  // The 250 numbered pictures plus the three of special size; total counts those left out as well.
  constexpr std::size_t kTotal = 253;

  struct Row {
    std::uint64_t offset;
    std::uint64_t limit;
    std::vector<std::string> names;  // empty: only the count is checked
    std::size_t count;
  };
  // Offset and limit count names before the large pictures are dropped. Offset 1 with limit 2
  // covers p000a and p000b, and only p000a is delivered; the page is not filled up from later
  // names. The row with UINT64_MAX twice would wrap if the two were simply added, and must give an
  // empty page.
  const std::vector<Row> rows = {
      {0, 5, {"p000", "p000a", "p001"}, 3},  // p000b and p000c left out but counted
      {1, 2, {"p000a"}, 1},
      {kTotal - 1, 96, {"p249"}, 1},
      {kTotal, 96, {}, 0},
      {kTotal + 10, 96, {}, 0},
      {UINT64_MAX, UINT64_MAX, {}, 0},
      {0, 0, {}, 0},
      {0, 500, {}, 198},  // 200 names, two of them too large
      {4, 200, {}, 200},
  };
  for (const Row& row : rows) {
    const Reply r = icons("1.21.4", "item", "", row.offset, row.limit);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.at("total"), kTotal);
    EXPECT_EQ(r.value.at("version"), "1.21.4");
    EXPECT_EQ(r.value.at("items").size(), row.count) << row.offset << "+" << row.limit;
    if (!row.names.empty()) {
      EXPECT_EQ(names_of(r.value), row.names) << row.offset << "+" << row.limit;
    }
  }
  const Reply page = icons("1.21.4", "item", "", 0, 500);
  // The limit of 500 is cut to 200 names, positions 0 to 199. The three extra names sort right
  // after p000, so position 199 holds p196.
  EXPECT_EQ(names_of(page.value).back(), "p196");
  EXPECT_EQ(page.value.at("items")[1].at("png"), base64_encode(std::string(39'999, 'a')));
  // One picture alone has no size limit.
  EXPECT_EQ(icon("1.21.4", "item", "p000c").value, base64_encode(std::string(1'000'000, 'c')));
}

// One picture has no size limit of its own, but an entry past 64 MiB is a damaged jar, not a
// picture: it is refused rather than read into memory.
TEST_F(ItemPictures, ItemIconRefusesAnEntryPastSixtyFourMiB) {
  constexpr std::size_t kCap = 64U << 20;
  jar("1.21.4", {{std::string(kItems) + "at_cap.png", std::string(kCap, 'a')},
                 {std::string(kItems) + "past_cap.png", std::string(kCap + 1, 'b')}});
  const Reply at = icon("1.21.4", "item", "at_cap");
  ASSERT_TRUE(at.ok) << at.error;
  // Base64 writes four characters for every three bytes begun: 67,108,864 bytes make 22,369,622
  // groups, or 89,478,488 characters.
  EXPECT_EQ(at.value.get<std::string>().size(), (kCap + 2) / 3 * 4);
  EXPECT_EQ(error_of(icon("1.21.4", "item", "past_cap")),
            "The archive entry " + std::string(kItems) + "past_cap.png is larger than 67108864 bytes");
  // The list leaves both out and counts them.
  const Reply listed = icons("1.21.4", "item", "", 0, 96);
  EXPECT_EQ(listed.value.at("total"), 2);
  // With nothing to deliver, items is still an empty array rather than null.
  EXPECT_EQ(listed.value.at("items"), Json::array());
}

TEST_F(ItemPictures, AJarThatIsNotAZipGivesTheReadersText) {
  // The right file name is enough for the version to be found; the content is noticed only when
  // the archive is opened, so the error is the zip reader's and not the no-version text.
  write_text(versions() / "1.21.4" / "1.21.4.jar", "this is not a zip archive at all");
  const std::string listed = error_of(icons("1.21.4", "item", "", 0, 96));
  EXPECT_EQ(listed, "Not a zip archive");
  EXPECT_EQ(error_of(icon("1.21.4", "item", "iron_ingot")), listed);
  // The kind is checked before the jar is opened.
  EXPECT_EQ(error_of(icon("1.21.4", "items", "iron_ingot")), "bad picture kind");
  EXPECT_EQ(error_of(icons("1.21.4", "items", "", 0, 96)), "bad picture kind");
}

TEST_F(ItemPictures, ArgumentsDecodeInOrderWithTheDispatcherTexts) {
  standard_jar("1.21.4");
  struct Row {
    std::string command;
    Json args;
    // Only the beginning is compared, which leaves the detail after the colon open.
    std::string error_start;
  };
  // Parsed from text as a page's request is, so that whole numbers arrive unsigned.
  const std::vector<Row> rows = {
      {"item_icons", Json::parse(R"({"kind":"item","query":"","offset":0})"),
       "command item_icons missing required key limit"},
      {"item_icons", Json::parse(R"({"kind":"item","query":"","offset":-1,"limit":1})"),
       "invalid args `offset` for command `item_icons`: "},
      {"item_icons", Json::parse(R"({"kind":"item","query":"","offset":0,"limit":1.5})"),
       "invalid args `limit` for command `item_icons`: "},
      {"item_icons", Json::parse(R"({"version":1,"kind":"item","query":"","offset":0,"limit":1})"),
       "invalid args `version` for command `item_icons`: "},
      {"item_icons", Json::parse(R"({"kind":"item","offset":0,"limit":1})"),
       "command item_icons missing required key query"},
      {"item_icon", Json::parse(R"({"kind":"item"})"), "command item_icon missing required key name"},
      {"item_icon", Json::parse(R"({"kind":null,"name":"x"})"), "invalid args `kind` for command `item_icon`: "},
      {"item_icon", Json::parse(R"([])"), "command item_icon missing required key kind"},
  };
  for (const Row& row : rows) {
    const std::string error = error_of(test::invoke(app, row.command, row.args));
    EXPECT_TRUE(error.starts_with(row.error_start)) << row.args << ": " << error;
  }
  // Without the version key the fallback is used.
  const Reply r =
      test::invoke(app, "item_icons", Json::parse(R"({"kind":"item","query":"sword","offset":0,"limit":9})"));
  EXPECT_EQ(r.value.at("version"), "1.21.4");
  // No version was sent, yet the reply names the one used, so a page can tell which jar its
  // pictures came from.
  EXPECT_EQ(names_of(r.value), std::vector<std::string>{"diamond_sword"});
}

}  // namespace
}  // namespace qm
