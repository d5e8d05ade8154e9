// The INI reader behind Setting.ini and tarvo.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "sjis/literal.h"
#include "platform/platform.h"
#include "store/page_markers.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own file path in the temporary folder, which tests fill with
// Write and query through ReadIniString with "fallback" as the default value.
class IniFile : public ::testing::Test {
 protected:
  // The name carries a random number, so tests running at the same time are unlikely to share a
  // file.
  IniFile() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("tarvo-ini-" + std::to_string(random()) + ".ini");
  }
  ~IniFile() override {
    // The error_code overload keeps the destructor from throwing when nothing was written. It also
    // removes the empty folder that FolderInPlaceOfTheFileGivesTheFallback leaves at the path.
    std::error_code error;
    fs::remove(path_, error);
  }
  void Write(std::string_view text) {
    // Binary mode writes lone CRs, byte order marks and Shift-JIS bytes as they are, and trunc
    // makes each case replace the text of the one before.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::string Read(const char* section, const char* key) {
    // Every caller expects a value: a missing file, section or key must come back as the fallback,
    // not as an error.
    return platform::ReadIniString(path_.string(), section, key, "fallback").value();
  }
  fs::path path_;
};

TEST_F(IniFile, FindsKeysByTheProfileRules) {
  struct Case {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "[Entry]\nTaxSet=1\n", "Entry", "TaxSet", "1"},
      {"names ignore case", "[entry]\r\ntaxset=2\r\n", "Entry", "TaxSet", "2"},
      {"blanks around name and value", "  [ Entry ]  \n\t TaxSet \t=\t 3 \t\n", "Entry", "TaxSet", "3"},
      {"quotes removed", "[Entry]\nReadSet=\" spaced \"\n", "Entry", "ReadSet", " spaced "},
      {"single quotes removed", "[Entry]\nReadSet='x'\n", "Entry", "ReadSet", "x"},
      {"unmatched quote kept", "[Entry]\nReadSet=\"x\n", "Entry", "ReadSet", "\"x"},
      {"empty value is a value", "[Entry]\nTaxSet=\n", "Entry", "TaxSet", ""},
      {"first key wins", "[Entry]\nTaxSet=1\nTaxSet=2\n", "Entry", "TaxSet", "1"},
      {"key of another section", "[Other]\nTaxSet=1\n[Entry]\nReadSet=x\n", "Entry", "TaxSet", "fallback"},
      {"only the first section of a name", "[Entry]\nA=1\n[X]\n[Entry]\nTaxSet=9\n", "Entry", "TaxSet", "fallback"},
      {"comments", "[Entry]\n;TaxSet=1\n#TaxSet=2\nTaxSet=3\n", "Entry", "TaxSet", "3"},
      {"before any section", "TaxSet=1\n[Entry]\n", "Entry", "TaxSet", "fallback"},
      {"no section", "", "Entry", "TaxSet", "fallback"},
      {"equals sign in the value", "[Store]\nBaseUrl=http://h/?a=b\n", "Store", "BaseUrl", "http://h/?a=b"},
      {"lone CR line ends", "[Entry]\rTaxSet=4\r", "Entry", "TaxSet", "4"},
      {"Shift-JIS bytes as they are", "[Entry]\r\nPurachaseSet=" + std::string("未購入"_sj) + "\r\n", "Entry",
       "PurachaseSet", std::string("未購入"_sj)},
#if !defined(_WIN32)
      {"UTF-8 file converted", "[Entry]\nPurachaseSet=未購入\n", "Entry", "PurachaseSet", std::string("未購入"_sj)},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF[Entry]\nReadSet=未読\n", "Entry", "ReadSet",
       std::string("未読"_sj)},
#endif
  };
  // One file is rewritten for each case, and SCOPED_TRACE names the case that fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.text);
    EXPECT_EQ(Read(c.section, c.key), c.expected);
  }
}

// Nothing is written, so no file exists at the path.
TEST_F(IniFile, MissingFileGivesTheFallback) { EXPECT_EQ(Read("Entry", "TaxSet"), "fallback"); }

TEST_F(IniFile, FolderInPlaceOfTheFileGivesTheFallback) {
  // A folder stands at the path, and the reader must still give the fallback.
  fs::create_directory(path_);
  EXPECT_EQ(Read("Entry", "TaxSet"), "fallback");
}

// A file is read once into a table: a section of 20,000 keys is one read (it once took a read of
// the whole file per key, 107 s). A file over 1 MB is not read at all, and said so.
TEST_F(IniFile, ReadOnceAndHeldToOneMegabyte) {
  std::string section = "[Markers]\n";
  // None of these 20,000 keys is a marker key, so each adds exactly one problem. The Title line
  // comes last, so it is read only if the whole section is read.
  for (int k = 0; k < 20000; ++k) section += "Key" + std::to_string(k) + "=<b class=\"x" + std::to_string(k) + "\">\n";
  Write(section + "Title=<h1 class=\"bkTitle\">\n");
  const MarkerSettings markers = ReadMarkerSettings(path_.string());
  ASSERT_EQ(markers.problems.size(), 20000u);
  // Messages about keys name only the file name, while the size message below gives the full path.
  EXPECT_EQ(markers.problems.back(), path_.filename().string() + " [Markers] Key19999: no such marker key; ignored");
  EXPECT_EQ(markers.markers.Text(kTitleMarker), "<h1 class=\"bkTitle\">");

  // Both sides of the limit are checked: exactly kMaxSettingsFileBytes is read, and one byte more
  // is refused.
  for (const std::uint64_t size : {platform::kMaxSettingsFileBytes, platform::kMaxSettingsFileBytes + 1}) {
    SCOPED_TRACE(size);
    const std::string start = "[Store]\nBaseUrl=http://h/\n;";
    // The start is 27 bytes and ends in ';', so the filler of size minus 27 'x' bytes is one
    // comment line and never hides BaseUrl.
    Write(start + std::string(static_cast<std::size_t>(size) - start.size(), 'x'));
    const platform::StatusOr<std::string> url = platform::ReadIniString(path_.string(), "Store", "BaseUrl", "");
    const MarkerSettings read = ReadMarkerSettings(path_.string());
    if (size == platform::kMaxSettingsFileBytes) {
      EXPECT_EQ(url.value(), "http://h/");
      EXPECT_TRUE(read.problems.empty());
      continue;
    }
    // Past the limit, ReadIniString and ReadIniKeys both fail with kTooLarge, and
    // ReadMarkerSettings reports a single problem instead of one per key.
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.status().kind(), platform::StatusKind::kTooLarge);
    EXPECT_EQ(platform::ReadIniKeys(path_.string(), "Store").status().kind(), platform::StatusKind::kTooLarge);
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0],
              path_.string() + ": larger than 1 MB, the most a settings file may hold; every marker keeps its default");
  }
}

}  // namespace
}  // namespace tarvo
