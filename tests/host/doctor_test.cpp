// `mardel doctor` against the sample store, and against copies of it whose pages changed the way
// a real store's do: a marker renamed or gone. Each store is served on 127.0.0.1 by this test.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "sjis/text.h"
#include "support/store_fixture.h"

namespace tarvo::test_support {
namespace {

using nlohmann::json;

const fs::path kSampleStore = fs::path(TARVO_SAMPLE_DIR) / "store";

// Every `from` in UTF-8 `text` replaced by `to` (a byte search: the library's ReplaceAll reads
// Shift-JIS).
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::size_t SampleCodeCount() { return SplitLines(ReadFile(fs::path(TARVO_SAMPLE_DIR) / "codes.txt")).size(); }

// A copy of the sample store, with `from` replaced by `to` in every page of one folder.
class CopiedStore {
 public:
  CopiedStore(const std::string& folder, const std::string& from, const std::string& to)
      : server_(dir_.path().string()) {
    fs::copy(kSampleStore, dir_.path(), fs::copy_options::recursive);
    if (from.empty()) return;
    for (const fs::directory_entry& page : fs::directory_iterator(dir_.path() / folder)) {
      WriteFile(page.path(), Replaced(ReadFile(page.path()), from, to));
    }
  }
  host::SampleStore& server() { return server_; }

 private:
  TempDir dir_;
  host::SampleStore server_;
};

RunResult Doctor(const std::string& store, const std::string& args = "") {
  return RunProgram(TARVO_MARDEL_PATH, "doctor --store " + Quote(store) + " " + args);
}

json Parsed(const RunResult& r) {
  json report = json::parse(r.out, nullptr, false);
  EXPECT_TRUE(report.is_object()) << r.out << r.err;
  return report.is_object() ? report : json::object();
}

std::vector<std::string> Names(const json& list) {
  std::vector<std::string> names;
  for (const json& item : list) names.push_back(item.is_object() ? item["name"].get<std::string>() : item.get<std::string>());
  return names;
}

TEST(Doctor, SampleStoreHasEveryMarkerAndEveryTitle) {
  CopiedStore store("product", "", "");
  ASSERT_TRUE(store.server().Start());
  const RunResult r = Doctor(store.server().BaseUrl(), "--format json");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const json report = Parsed(r);
  const json& verdict = report["verdict"];
  EXPECT_EQ(verdict["pagesMayHaveChanged"], false);
  EXPECT_EQ(verdict["productPagesChecked"], SampleCodeCount());
  EXPECT_TRUE(verdict["missingMarkers"].empty());
  ASSERT_EQ(report["pages"].size(), SampleCodeCount());

  // The first sample book, field by field as the parser reads it; its page as the README of
  // sample/ describes it.
  const json& first = report["pages"][0];
  EXPECT_EQ(first["search"]["productLink"], "/product/30418276.html");
  EXPECT_EQ(first["search"]["resultMarker"]["lines"], json::array({28}));
  const json& page = first["page"];
  EXPECT_EQ(page["source"], "product page");
  EXPECT_EQ(page["yields"]["Title"], "星渡りの図書館");
  EXPECT_EQ(page["yields"]["Volume"], "3");
  EXPECT_EQ(page["yields"]["Price"], "1430");
  EXPECT_EQ(page["yields"]["PubYear"], "2024");
  EXPECT_EQ(page["yields"]["Pages"], "320");
  EXPECT_EQ(page["lacks"], json::array({"Subtitle", "OtherAuthors"}));
  std::set<std::string> markers;
  for (const json& m : page["markers"]) {
    markers.insert(m["name"].get<std::string>());
    EXPECT_EQ(m["found"], !m["lines"].empty());
  }
  EXPECT_EQ(markers.size(), 13u);
  const json title = page["markers"][0];
  EXPECT_EQ(title["name"], "title");
  EXPECT_EQ(title["lines"], json::array({94}));
  for (const json& p : report["pages"]) EXPECT_EQ(p["title"], true) << p["code"];
}

// The text report says the same as the JSON one.
TEST(Doctor, TextReportEndsWithTheVerdict) {
  CopiedStore store("product", "<span class=\"stPrice\">", "<span class=\"stCost\">");
  ASSERT_TRUE(store.server().Start());
  const RunResult r = Doctor(store.server().BaseUrl(), "9784861203312 4877359702");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* text : {"Store: ", "\n9784861203312\n", "\n4877359702  (ISBN-13 9784877359706)\n",
                           "    title             <h1 class=\"stTitle\">        line 94\n",
                           "    price             <span class=\"stPrice\">      missing\n",
                           "\nVerdict: the store's pages may have changed.\n",
                           "  Missing from every product page checked (2):\n", "  Fields affected: Price\n",
                           "  Every page yields a title.\n"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

TEST(Doctor, ChangedPagesNameTheMarkersAndFields) {
  using Fields = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* folder;
    const char* from;
    const char* to;
    int exitCode;
    Fields missing;
    Fields affected;
    bool searchMarkerMissing;
    const char* lacking;  // a field that some page no longer yields
  };
  const Case cases[] = {
      {"price marker renamed", "product", "<span class=\"stPrice\">", "<span class=\"stCost\">", 0, {"price"},
       {"Price"}, false, "Price"},
      {"title marker renamed", "product", "<h1 class=\"stTitle\">", "<h1 class=\"stName\">", 1, {"title"},
       {"Title", "Subtitle", "Volume"}, false, "Title"},
      {"cart button renamed", "product", "dy_put_cart", "dy_add_cart", 0, {"cart"},
       {"Publisher", "Label", "BookSize", "Price", "PubYear", "PubMonth", "PubDay", "Pages"}, false, nullptr},
      {"description heading in English", "product", "商品説明", "Description", 0, {"description"},
       {"Description"}, false, nullptr},
      {"overview closed without its comment", "product", "<!-- .stOverview--></div>", "</div>", 0,
       {"author block end"}, {"Author1", "Author2", "OtherAuthors", "Price"}, false, nullptr},
      {"search result marker renamed", "search", "<div class=\"stContents\">", "<div class=\"stResults\">", 1, {},
       {}, true, "Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopiedStore store(c.folder, c.from, c.to);
    ASSERT_TRUE(store.server().Start());
    const RunResult r = Doctor(store.server().BaseUrl(), "--format json");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const json report = Parsed(r);
    const json& verdict = report["verdict"];
    EXPECT_EQ(verdict["pagesMayHaveChanged"], true);
    EXPECT_EQ(verdict["searchMarkerMissing"], c.searchMarkerMissing);
    EXPECT_EQ(Names(verdict["missingMarkers"]), c.missing);
    EXPECT_EQ(Names(verdict["fieldsAffected"]), c.affected);
    EXPECT_NE(verdict["text"].get<std::string>().find("the store's pages may have changed"), std::string::npos);
    if (c.lacking != nullptr) {
      bool seen = false;
      for (const json& p : report["pages"]) {
        for (const json& field : p["page"]["lacks"]) seen = seen || field == c.lacking;
      }
      EXPECT_TRUE(seen) << c.lacking;
    }
    store.server().Stop();
  }
}

// The pages come through the plug-in's download layer: a busy answer is tried again, a page that
// is missing or not UTF-8 is said as such, and only a page that yields a title counts.
TEST(Doctor, DownloadsAsThePluginDoes) {
  CopiedStore store("product", "", "");
  int busy = 1;
  store.server().SetHook([&](const std::string& path, host::SampleStore::Reply& reply) {
    if (path == "/netstore/search_109784861203312.html" && busy > 0) {
      --busy;
      reply.status = 503;
      return true;
    }
    if (path == "/product/30522914.html") {
      reply.status = 404;
      return true;
    }
    if (path == "/product/29877031.html") {
      reply.body = "<html>\n\xFF\xFE\n</html>\n";
      return true;
    }
    return false;
  });
  ASSERT_TRUE(store.server().Start());
  const RunResult r = Doctor(store.server().BaseUrl(), "--format json 9784861203312 4877359702 9784801541542");
  EXPECT_EQ(r.exitCode, 1);
  const json report = Parsed(r);
  ASSERT_EQ(report["pages"].size(), 3u) << r.out;
  EXPECT_EQ(report["pages"][0]["title"], true);  // after the 503
  EXPECT_EQ(report["pages"][1]["page"]["downloaded"], false);
  EXPECT_EQ(report["pages"][2]["page"]["utf8"], false);
  EXPECT_EQ(report["verdict"]["productPagesChecked"], 1);
  EXPECT_EQ(report["verdict"]["codesWithoutTitle"], json::array({"4877359702", "9784801541542"}));
}

// The store's address is shown without its password, whose downloads still use it; a store that
// cannot be reached is named with the cause.
TEST(Doctor, ShowsTheAddressWithoutItsPasswordAndWhyItFailed) {
  CopiedStore store("product", "", "");
  ASSERT_TRUE(store.server().Start());
  const std::string base = store.server().BaseUrl();
  const std::string withPassword = "http://alice:S3cret@" + base.substr(std::string("http://").size());
  struct Case {
    std::string store;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {withPassword, 0, "Store: " + base + "  (1 code)\n"},
      {withPassword, 0, "  search page   " + base + "/netstore/search_109784861203312.html"},
      {"http://alice:S3cret@127.0.0.1:1", 1,
       "  ! the search page could not be downloaded (http://127.0.0.1:1/netstore/search_109784861203312.html"
       "?srchf=1&tbty=1: connection refused)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const RunResult r = Doctor(c.store, "9784861203312");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find("S3cret"), std::string::npos) << r.out << r.err;
  }
}

// With a data folder the report lists the files the plug-in reads there: how it takes each one
// and which lines it cannot read, by number. A dictionary over the limit is named with it.
TEST(Doctor, DataFolderFilesWithTheirEncodingEntriesAndUnreadLines) {
  CopiedStore store("product", "", "");
  ASSERT_TRUE(store.server().Start());
  TempDir data;
  // Shift-JIS: line 2 ends in a lone lead byte, line 3 holds a NUL, line 4 is no entry.
  const char authors[] = "|a|A|\r\n|b|B\x81\r\n|c|\0|\r\n\r\n|d|D|\r\n";
  WriteFile(data.path() / "AuthDB.dat", std::string(authors, sizeof authors - 1));
  // UTF-8 with the mark; line 2 is Shift-JIS, which is no UTF-8.
  WriteFile(data.path() / "PubDB.dat", "\xEF\xBB\xBF|06|\xE5\xB1\xB1\xE7\x94\xB0\r\n|07|\x8E\x52\r\n|08|x\n");
  const RunResult r = Doctor(store.server().BaseUrl(), "--format json --data-dir " + Quote(data.path().string()) +
                                                           " 9784861203312");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const json files = Parsed(r)["dataFiles"];
  ASSERT_EQ(files.size(), 4u) << r.out;
  struct Want {
    const char* name;
    bool present;
    json encoding;
    std::size_t entries;
    json unread;
  } wants[] = {
      {"AuthDB.dat", true, "Shift-JIS", 4, json::array({2, 3})},
      {"PubDB.dat", true, "UTF-8 with byte-order mark", 2, json::array({2})},
      {"LabelsDB.dat", false, nullptr, 0, json::array()},
      {"Setting.ini", false, nullptr, 0, json::array()},  // none beside the test's mardel
  };
  for (std::size_t k = 0; k < std::size(wants); ++k) {
    SCOPED_TRACE(wants[k].name);
    EXPECT_EQ(files[k]["name"], wants[k].name);
    EXPECT_EQ(files[k]["present"], wants[k].present);
    EXPECT_EQ(files[k]["encoding"], wants[k].encoding);
    EXPECT_EQ(files[k]["entries"], wants[k].entries);
    EXPECT_EQ(files[k]["unreadLines"], wants[k].unread);
  }

  const RunResult text = Doctor(store.server().BaseUrl(), "--data-dir " + Quote(data.path().string()) + " 9784861203312");
  EXPECT_NE(text.out.find("Shift-JIS, 4 entries\n    lines it cannot read (2): 2, 3\n"), std::string::npos) << text.out;

  WriteFile(data.path() / "AuthDB.dat", "");
  fs::resize_file(data.path() / "AuthDB.dat", (std::uintmax_t{64} << 20) + 1);
  const RunResult tooLarge = Doctor(store.server().BaseUrl(), "--data-dir " + Quote(data.path().string()));
  EXPECT_EQ(tooLarge.exitCode, 1);
  EXPECT_NE(tooLarge.err.find("AuthDB.dat: more than 64 MB"), std::string::npos) << tooLarge.err;
}

TEST(Doctor, BadUsageExitsWithTwo) {
  struct Case {
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"doctor --store ftp://x", "--store ftp://x: scheme other than http or https"},
      {"doctor --store http://127.0.0.1:1 9784861203313", "not a book code: 9784861203313: check digit should be 2"},
      {"doctor --store http://127.0.0.1:1 --data-dir /nonexistent/dir", "no data directory"},
      {"doctor --format xml", "--format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = RunProgram(TARVO_MARDEL_PATH, c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
