// The zip writer: files deflated ahead on several threads, stored files and files too large to
// deflate ahead all read back whole, and a file that cannot be read fails the archive by name.
#include <ctime>

#include "core/error.hpp"
#include "core/zip.hpp"
#include "unit/content/content_fakes.hpp"

namespace qm::test {
namespace {

struct Written {
  std::string name;
  std::string data;
  ZipMethod method;
};

class ZipWriterTest : public TempHomeTest {
 protected:
  fs::path src = home.root() / "src";
  fs::path target = home.root() / "out.zip";

  void write_archive(const std::vector<Written>& files) {
    ZipWriter zip(target);
    zip.add_bytes("bytes.txt", "in memory");
    for (const auto& f : files) {
      write_text(src / f.name, f.data);
      zip.add_file(f.name, src / f.name, f.method);
    }
    zip.commit();
  }
};

std::string text_of(std::size_t n, int seed) {
  const std::string line = "enabled=true\nrenderDistance=" + std::to_string(seed) + "\n# settings\n";
  std::string out;
  while (out.size() < n) out += line;
  out.resize(n);
  return out;
}

TEST_F(ZipWriterTest, EveryKindOfEntryReadsBackWhole) {
  std::vector<Written> files = {
      {"empty.txt", "", ZipMethod::deflate},
      {"small.txt", "hello", ZipMethod::deflate},
      {"text.txt", text_of(3 << 20, 1), ZipMethod::deflate},
      // Bytes that do not shrink stay deflated entries (in stored blocks), no larger than they were.
      {"noise.bin", noise(300'000, 2), ZipMethod::deflate},
      {"noise-small.bin", noise(5000, 5), ZipMethod::deflate},
      // Above the size deflated ahead: the archive library deflates it while writing.
      {"large.txt", text_of(9 << 20, 3), ZipMethod::deflate},
      {"kept.jar", noise(5000, 4), ZipMethod::store},
  };
  // More files than threads, each different.
  for (int i = 0; i < 200; ++i) {
    files.push_back(
        {"many/f" + std::to_string(i) + ".txt", text_of(static_cast<std::size_t>(i) * 97, i), ZipMethod::deflate});
  }
  write_archive(files);

  std::map<std::string, std::string> expected{{"bytes.txt", "in memory"}};
  for (const auto& f : files) expected[f.name] = f.data;
  const auto entries = read_zip(target);
  EXPECT_EQ((std::map<std::string, std::string>(entries.begin(), entries.end())), expected);
  // In the order added.
  ASSERT_EQ(entries.size(), files.size() + 1);
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(entries[i + 1].first, files[i].name);

  int code = 0;
  zip_t* za = zip_open(path_to_string(target).c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr);
  const auto stat_of = [za](const std::string& name) {
    zip_stat_t st;
    EXPECT_EQ(zip_stat(za, name.c_str(), 0, &st), 0) << name;
    return st;
  };
  for (const auto& f : files) {
    const zip_stat_t st = stat_of(f.name);
    EXPECT_EQ(st.comp_method, f.method == ZipMethod::store ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << f.name;
    const time_t t = st.mtime;
    const std::tm* tm = std::localtime(&t);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(std::vector<int>({tm->tm_year, tm->tm_mon, tm->tm_mday, tm->tm_hour, tm->tm_min}),
              std::vector<int>({80, 0, 1, 0, 0}))
        << f.name;
  }
  EXPECT_LT(stat_of("text.txt").comp_size, (3u << 20) / 20);
  EXPECT_LT(stat_of("large.txt").comp_size, (9u << 20) / 20);
  EXPECT_LE(stat_of("noise.bin").comp_size, 300'000u + 100);
  zip_discard(za);

  // The program's own reader unpacks every entry as well.
  const ZipReader reader(target);
  UnpackBudget budget(UnpackLimits{});
  for (std::size_t i = 0; i < reader.size(); ++i) {
    const fs::path out = home.root() / "back" / std::to_string(i);
    reader.extract(i, out, budget, ZipReader::Placement::replacing);
    EXPECT_EQ(read_text(out), entries[i].second) << entries[i].first;
  }
}

// Files are read on the deflating threads: one gone by then fails the archive with its name and
// leaves nothing at the target or beside it.
TEST_F(ZipWriterTest, FileGoneBeforeItIsReadFailsWithItsName) {
  for (const char* gone : {"a.txt", "f150.txt", "large.txt"}) {
    std::error_code ec;
    fs::remove_all(src, ec);
    ZipWriter zip(target);
    for (int i = 0; i < 300; ++i) {
      const std::string name = "f" + std::to_string(i) + ".txt";
      write_text(src / name, text_of(1000, i));
      zip.add_file(name, src / name);
    }
    write_text(src / "a.txt", "a");
    zip.add_file("a.txt", src / "a.txt");
    write_text(src / "large.txt", text_of(9 << 20, 1));
    zip.add_file("large.txt", src / "large.txt");
    fs::remove(src / gone);
    try {
      zip.commit();
      ADD_FAILURE() << "no error for " << gone;
    } catch (const Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("Could not read " + path_to_string(src / gone) + ": ")) << e.what();
    }
    for (const auto& e : fs::directory_iterator(home.root())) {
      EXPECT_FALSE(e.path().filename().string().starts_with("out.zip")) << gone << ": " << e.path();
    }
  }
}

}  // namespace
}  // namespace qm::test
