// A store that renamed its markers, followed with [Markers] in tarvo.ini instead of a new plug-in:
// the sample store, then the same pages with the title, author, price and cover classes and the
// label word renamed, served at one address (so that every PageURL stays the same), looked up and
// checked by the real programs installed in a folder of their own.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sjis/text.h"
#include "store/page_markers.h"
#include "support/installed_programs.h"
#include "support/store_fixture.h"

namespace tarvo::test_support {
namespace {

using nlohmann::json;

const fs::path kSample = fs::path(TARVO_SAMPLE_DIR);

struct Rename {
  const char* key;  // the marker's key
  const char* from;
  const char* to;
};
const Rename kRenames[] = {
    {"Title", "<h1 class=\"stTitle\">", "<h1 class=\"bkTitle\">"},
    {"AuthorBlock", "<p class=\"stAuthor\"><span>", "<p class=\"bkAuthor\"><span>"},
    {"Price", "<span class=\"stPrice\">", "<span class=\"bkPrice\">"},
    {"Cover", "image/webp", "image/avif"},
    {"Label", "レーベル", "ブランド"},
};

std::string Renamed(std::string text) {
  for (const Rename& r : kRenames) {
    const std::string from = r.from, to = r.to;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The override set for the renamed store, as a user saves tarvo.ini (Shift-JIS).
std::string OverrideIni() {
  std::string ini = "[Markers]\r\n";
  for (const Rename& r : kRenames) ini += std::string(r.key) + "=" + platform::Utf8ToCp932(r.to) + "\r\n";
  return ini;
}

std::set<std::string> Keys(const json& list) {
  std::set<std::string> keys;
  for (const json& item : list) keys.insert(item["key"].get<std::string>());
  return keys;
}

class RenamedStore : public InstalledPrograms {
 protected:
  void SetUp() override {
    fs::copy(kSample / "store", store_.path(), fs::copy_options::recursive);
    fs::copy(kSample / "data", data_.path(), fs::copy_options::recursive);
    ASSERT_TRUE(server_.Start());
    for (const std::string& code : SplitLines(ReadFile(kSample / "codes.txt"))) codes_ += " " + Quote(code);
  }
  void TearDown() override {
    server_.Stop();
    InstalledPrograms::TearDown();
  }

  // The store's product pages from now on: those of the renamed store.
  void RenameMarkers() {
    for (const fs::directory_entry& page : fs::directory_iterator(store_.path() / "product")) {
      WriteFile(page.path(), Renamed(ReadFile(page.path())));
    }
  }
  static void InstallIni(const std::string& text) { WriteFile(InstallDir() / "tarvo.ini", text); }

  // `mardel lookup` of the sample codes; the output file's bytes.
  std::string LookUp(RunResult* result = nullptr) {
    const fs::path out = work_.path() / "out.txt";
    const RunResult r = RunProgram(Program("mardel"), "lookup --data-dir " + Quote(data_.path().string()) +
                                                         " --out " + Quote(out.string()) + " --store " +
                                                         Quote(server_.BaseUrl()) + codes_);
    if (result != nullptr) *result = r;
    return fs::exists(out) ? ReadFile(out) : "(no file)";
  }
  RunResult Doctor(const std::string& program, const std::string& args = "") {
    const std::string command = program == "mardel" ? "doctor --format json --store " + Quote(server_.BaseUrl()) + " "
                                                    : "--format json ";
    return RunProgram(Program(program), command + args + codes_,
                      program == "mardel" ? "" : "TARVO_STORE_URL=" + Quote(server_.BaseUrl()));
  }

  TempDir store_;
  TempDir data_;
  TempDir work_;
  host::SampleStore server_{store_.path().string()};
  std::string codes_;
};

TEST_F(RenamedStore, OverridesBringBackTheOriginalOutput) {
  const std::string original = LookUp();
  ASSERT_NE(SplitLines(original).size(), 0u);

  RenameMarkers();
  // Without overrides every page lacks its title line, so no book is written, and the doctor
  // names each renamed marker by its key.
  RunResult r;
  EXPECT_EQ(LookUp(&r), "");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("page without a title"), std::string::npos) << r.out;
  std::set<std::string> renamed;
  for (const Rename& rename : kRenames) renamed.insert(rename.key);
  for (const char* program : {"mardel", "tarvo-doctor"}) {
    SCOPED_TRACE(program);
    const RunResult d = Doctor(program);
    EXPECT_EQ(d.exitCode, 1) << d.err;
    const json report = json::parse(d.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << d.out << d.err;
    EXPECT_EQ(Keys(report["verdict"]["missingMarkers"]), renamed);
    for (const json& page : report["pages"]) {
      for (const char* field : {"Title", "Author1", "Label", "Price", "ImageURL"}) {
        EXPECT_NE(std::find(page["page"]["lacks"].begin(), page["page"]["lacks"].end(), field),
                  page["page"]["lacks"].end())
            << field;
      }
    }
  }

  // The set tried first as a candidate, then installed beside the plug-in.
  const fs::path candidate = work_.path() / "candidate.ini";
  WriteFile(candidate, OverrideIni());
  const RunResult tried = Doctor("mardel", "--ini " + Quote(candidate.string()));
  EXPECT_EQ(tried.exitCode, 0) << tried.err;
  EXPECT_EQ(json::parse(tried.out, nullptr, false)["verdict"]["missingMarkers"], json::array());
  EXPECT_EQ(LookUp(), "");  // trying the set installs nothing

  InstallIni(OverrideIni());
  EXPECT_TRUE(LookUp() == original) << "the output file differs from the original store's";
  for (const char* program : {"mardel", "tarvo-doctor"}) {
    SCOPED_TRACE(program);
    const RunResult d = Doctor(program);
    EXPECT_EQ(d.exitCode, 0) << d.err;
    const json report = json::parse(d.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << d.out << d.err;
    EXPECT_EQ(report["verdict"]["missingMarkers"], json::array());
    for (const json& marker : report["markers"]) {
      const std::string key = marker["key"];
      SCOPED_TRACE(key);
      EXPECT_EQ(marker["source"], renamed.count(key) ? (InstallDir() / "tarvo.ini").string() : "default");
    }
  }
}

// A refused override is named with its key and reason, keeps its default, and the batch runs: with
// every line of this set refused, the output is that of no set at all.
TEST_F(RenamedStore, BadOverridesKeepTheirDefaults) {
  const std::string original = LookUp();
  struct Row {
    std::string line;
    const char* says;
  };
  const Row rows[] = {
      {"Titel=<h1 class=\"bkTitle\">", "tarvo.ini [Markers] Titel: no such marker key; ignored"},
      {"Price=", "tarvo.ini [Markers] Price: empty; the default is used"},
      {"Label=" + std::string(201, 'x'), "tarvo.ini [Markers] Label: longer than 200 bytes; the default is used"},
      {"SearchPath=/netstore/search_10.html", "tarvo.ini [Markers] SearchPath: needs exactly one {isbn13}; the default is used"},
  };
  std::string ini = "[Markers]\n";
  for (const Row& row : rows) ini += row.line + "\n";
  ini += "Cover=image/webp\n";  // a good one among them is taken
  InstallIni(ini);
  RunResult r;
  EXPECT_TRUE(LookUp(&r) == original) << "the output file differs from that without tarvo.ini";
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_NE(r.err.find(std::string(row.says) + "\n"), std::string::npos) << r.err;
  }
  // The doctor shows the same refusals, and the one override it took.
  const RunResult d = Doctor("mardel");
  const json report = json::parse(d.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << d.out << d.err;
  EXPECT_EQ(report["markerProblems"].size(), std::size(rows));
  for (const json& marker : report["markers"]) {
    EXPECT_EQ(marker["source"], marker["key"] == "Cover" ? (InstallDir() / "tarvo.ini").string() : "default")
        << marker["key"];
  }
}

// tarvo.ini.sample is where a user finds the keys: each with its default, commented out.
TEST(MarkerKeys, SampleSettingsListEveryKeyWithItsDefault) {
  const std::string sample = ReadFile(kSample.parent_path() / "tarvo.ini.sample");
  const std::size_t section = sample.find("\n[Markers]\n");
  ASSERT_NE(section, std::string::npos);
  for (const PageMarker& m : kPageMarkers) {
    const std::string line = ";" + std::string(m.key) + "=" + platform::Cp932ToUtf8(m.text) + "\n";
    EXPECT_NE(sample.find(line, section), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
