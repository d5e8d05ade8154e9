// Whole batches through the real mardel program and plug-in library, against a store of pages
// written by each test and served on 127.0.0.1.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include "host/basics/comma_text.h"
#include "host/sample/library_stand_in.h"
#include "abi/identity.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "store/page_cache.h"
#include "support/installed_programs.h"
#include "support/store_fixture.h"

namespace tarvo::test_support {
namespace {

using nlohmann::json;

// Books of the test store: the code, its product page id, the heading and what the parser reads
// from it.
struct Book {
  // The thirteen-digit code that tests list for lookup. Tests also search request paths for it,
  // because a book's search request carries its code, as searchPath in
  // TransientFailuresAreTriedAgainTwiceAtMost shows.
  const char* isbn13;
  // Product page id. ProductUrl builds the page address from it, and the request counts below
  // match "<id>.html" to find the book's product download.
  const char* id;
  // The heading written into the product page. title and volume are what the parser is expected to
  // read from it. For example, "星の庭 3 (青葉文庫)" gives title "星の庭" and volume "3", and the label in
  // parentheses is dropped.
  const char* heading;
  const char* title;
  const char* volume;
};
// The five books differ in code, id and heading, so a mix-up between two codes shows in any
// checked field. Each test registers only the books it needs.
const Book kStar{"9784861203312", "1001", "星の庭 3 (青葉文庫)", "星の庭", "3"};
const Book kMoon{"9784801541542", "1002", "月の舟 2 (ひだまりコミックス)", "月の舟", "2"};
const Book kWind{"9784792214043", "1003", "風の坂道 1 (白鷺文庫)", "風の坂道", "1"};
const Book kKnight{"9784815798406", "1004", "錆びた騎士 5 (汐見文庫)", "錆びた騎士", "5"};
const Book kRecipe{"9784770635488", "1005", "風の街の台所 2 (こもれび文庫)", "風の街の台所", "2"};
// Valid codes the store knows nothing about unless a test adds pages for them.
const char* const kSpareCodes[] = {"9784833100496", "9784754060749", "9784846280963", "9784884326661"};

// Runs the installed mardel against a TestStore on 127.0.0.1. Tests register pages and hooks on
// store_, call store_.Start(), then run mardel once or several times. Results are read back from
// the JSON on stdout, the messages on stderr and the host's file at OutFile(). Setting.ini and
// tarvo.ini are written into InstallDir() and removed again by the tests that use them.
class MardelBatch : public InstalledPrograms {
 protected:
  // Hands the book's code, id and heading to the test store. The tests below rely on it to serve
  // both a search page and a product page for the book.
  void AddBook(const Book& b) { store_.AddBook(b.isbn13, b.id, b.heading); }

  // `mardel lookup --format json` of `codes` against the test store.
  RunResult Lookup(const std::vector<std::string>& codes, const std::string& extra = "") {
    // --data-dir and --out keep every run inside the test's temporary folders. `extra` is placed
    // before the codes, so options such as --cache-days or --resume apply to the whole batch. Each
    // path and code is quoted, so a path with a space stays one argument.
    std::string args = "lookup --format json --data-dir " + Quote(data_.path().string()) + " --out " +
                       Quote(OutFile().string()) + " --store " + Quote(store_.BaseUrl()) + " " + extra;
    for (const std::string& code : codes) args += " " + Quote(code);
    // RunResult carries the exit code, stdout and stderr. stdout holds the per-code rows because
    // --format json is given.
    return RunProgram(Mardel(), args);
  }

  // Every code's row of `--format json`.
  static json Rows(const RunResult& r) {
    // The parse does not throw: a report that is not JSON becomes a discarded value. The EXPECT
    // then records both streams, and the caller gets an empty array, so its loops do nothing and
    // its size checks fail instead of the test aborting.
    json rows = json::parse(r.out, nullptr, false);
    EXPECT_TRUE(rows.is_array()) << "stdout: " << r.out << "\nstderr: " << r.err;
    return rows.is_array() ? rows : json::array();
  }
  // The host's fields of each found book.
  static json Books(const RunResult& r) {
    json books = json::array();
    // Only rows with status "found" carry hostFields. Invalid, no-hit and failed codes are
    // skipped, so the books follow the order of the found codes, not of the listed ones. In
    // LooksUpABatchOfCodesInOrder, five codes give three books.
    for (const json& row : Rows(r)) {
      if (row.value("status", "") == "found") books.push_back(row["hostFields"]);
    }
    return books;
  }

  // mardel with `args`, its standard input read from `file`.
  static RunResult WithStdin(const std::string& args, const fs::path& file) {
    // The shell starts mardel with its stdin redirected from the file. The program path and the
    // file are quoted inside the command, and the whole command is quoted once more so it reaches
    // sh as the single argument after -c.
    return RunProgram("/bin/sh", "-c " + Quote(Quote(Mardel()) + " " + args + " <" + Quote(file.string())));
  }

  // The host's result file that Lookup names with --out. Tests that run twice compare its bytes,
  // so each run leaves only its own lines there.
  fs::path OutFile() const { return work_.path() / "result.txt"; }
  // The output file's lines, split into columns.
  std::vector<std::vector<std::string>> OutputRows() const {
    std::vector<std::vector<std::string>> rows;
    // Each line is split with the host's comma-text splitter, so the indexes used below (16, 20,
    // 36, 46) are the host's column positions, counted from zero.
    for (const std::string& line : SplitLines(ReadFile(OutFile()))) rows.push_back(host::SplitCommaText(line));
    return rows;
  }
  std::string ProductUrl(const Book& b) const { return store_.BaseUrl() + "/product/" + b.id + ".html"; }

  static bool HasLine(const std::string& text, const std::string& line) {
    // A newline is put in front of the text so that the first line can match. The needle ends in a
    // newline so only a whole line matches: "found 3 of 5" does not match a line "found 3 of 50",
    // and a last line with no newline after it never matches.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  }

  // Serves the pages each test registers and records every request path and connection, which the
  // tests count after a run.
  TestStore store_;
  // The data directory given as --data-dir. The sample tests copy their dictionaries here, and the
  // failure test plants AuthDB.dat here.
  TempDir data_;
  // Scratch folder for the result file, code lists, saved reports and cache folders, so nothing a
  // run writes lands outside the test.
  TempDir work_;
};

TEST_F(MardelBatch, LooksUpABatchOfCodesInOrder) {
  // kMoon and kWind keep the pages AddBook gives them. kStar's product page is registered again
  // with a description whose two paragraphs are split by <br>.
  for (const Book& b : {kStar, kMoon, kWind}) AddBook(b);
  store_.AddProduct(kStar.id, ProductPage(kStar.heading, "一段落目です。<br>二段落目です。"));
  store_.Start();
  // Five codes: kStar; a copy of it whose check digit 3 should be 2; kMoon as the ISBN-10
  // 4801541542; a valid spare code with no page; and kWind. Three books are expected, the invalid
  // code is never sent to the store, and the spare code is a no-hit.
  const RunResult r = Lookup({kStar.isbn13, "9784861203313", "4801541542", kSpareCodes[0], kWind.isbn13});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  struct Expected {
    const Book& book;
    const char* isbn;  // as listed
  };
  // kMoon is listed in its ten-digit form, and its book's ISBN field keeps that form rather than
  // 9784801541542.
  const Expected expected[] = {{kStar, kStar.isbn13}, {kMoon, "4801541542"}, {kWind, kWind.isbn13}};
  const json books = Books(r);
  ASSERT_EQ(books.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    SCOPED_TRACE(expected[k].isbn);
    const json& book = books[k];
    EXPECT_EQ(book["ISBN"], expected[k].isbn);
    EXPECT_EQ(book["Title"], expected[k].book.title);
    EXPECT_EQ(book["Volume"], expected[k].book.volume);
    EXPECT_EQ(book["PageURL"], ProductUrl(expected[k].book));
    EXPECT_EQ(book["Purchase"], "購入");
    EXPECT_EQ(book["Tax"], "0");
    EXPECT_EQ(book["TaxAgain"], "0");
    EXPECT_EQ(book["ReadState"], "既読");
  }
  // The <br> becomes a newline in the JSON field, while the host's file holds "$$" at that place,
  // as rows[0][36] checks.
  EXPECT_EQ(books[0]["Description"], "一段落目です。\n二段落目です。");  // "$$" in the host's file
  EXPECT_TRUE(HasLine(r.err, "  not found: 9784861203313: invalid code: check digit should be 2")) << r.err;
  EXPECT_TRUE(HasLine(r.err, std::string("  not found: ") + kSpareCodes[0] + ": no hit in the store")) << r.err;
  EXPECT_TRUE(HasLine(r.err, "found 3 of 5")) << r.err;

  // The host's file: one line a book, CR LF after each, 68 columns, fields in their columns.
  const std::string file = ReadFile(OutFile());
  // Only found books get a line, so the invalid and no-hit codes add nothing to the host's file.
  EXPECT_EQ(SplitLines(file).size(), 3u);
  EXPECT_TRUE(EndsWith(file, "\r\n"));
  const auto rows = OutputRows();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    // Every line has exactly 68 columns. Columns 19 and 40 are expected empty, and 20 and 46 hold
    // the purchase and read-state words of the defaults.
    ASSERT_EQ(row.size(), 68u);
    EXPECT_EQ(row[19], "");
    // _sj gives the Shift-JIS bytes of the literal. The host's file is compared in that encoding,
    // while the JSON report is compared as UTF-8.
    EXPECT_EQ(row[20], "購入"_sj);
    EXPECT_EQ(row[40], "");
    EXPECT_EQ(row[46], "既読"_sj);
  }
  EXPECT_EQ(rows[1][16], ProductUrl(kMoon));
  EXPECT_EQ(rows[0][36], "一段落目です。$$二段落目です。"_sj);

  // The invalid code is never searched; each program keeps one connection for its downloads.
  for (const std::string& path : store_.server().RequestedPaths()) EXPECT_EQ(path.find("9784861203313"), npos);
  // The bound covers the whole batch. Opening a connection for each download would exceed two with
  // three found books, since each needs a search and a product page.
  EXPECT_LE(store_.server().ConnectionCount(), 2);
}

TEST_F(MardelBatch, CodesWithTheSecondBarcodeCarryClassificationAndPrice) {
  AddBook(kKnight);
  AddBook(kRecipe);
  store_.Start();
  struct Case {
    const char* code;
    const char* isbn;
    const char* ccode;
    const char* price;
  };
  // Each code is a book code followed by a second barcode's digits: 18 digits in all after an
  // ISBN-10, 26 after an ISBN-13. The ISBN field keeps only the book part. For example,
  // 9784770635488 followed by 1920193006803 gives CCode 0193 and Price 680, and the all-zero price
  // of the fourth row gives an empty Price.
  const Case cases[] = {
      {"481579840001930880", "4815798400", "0193", "880"},
      {"481579840001930098", "4815798400", "0193", "098"},
      {"481579840001931200", "4815798400", "0193", "1200"},
      {"481579840001930000", "4815798400", "0193", ""},
      {"97847706354881920193006803", "9784770635488", "0193", "680"},
      {"97847706354881923079015005", "9784770635488", "3079", "1500"},
  };
  std::vector<std::string> codes;
  for (const Case& c : cases) codes.emplace_back(c.code);
  // Six lookups against two books: every 18-digit code carries kKnight's ISBN-10, and every
  // 26-digit code carries kRecipe's ISBN-13.
  const RunResult r = Lookup(codes);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const json books = Books(r);
  ASSERT_EQ(books.size(), std::size(cases)) << r.err;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].code);
    EXPECT_EQ(books[k]["ISBN"], cases[k].isbn);
    EXPECT_EQ(books[k]["CCode"], cases[k].ccode);
    EXPECT_EQ(books[k]["Price"], cases[k].price);
  }
  // The titles show that the extra digits did not change which book was found.
  EXPECT_EQ(books[0]["Title"], kKnight.title);
  EXPECT_EQ(books[4]["Title"], kRecipe.title);
}

TEST_F(MardelBatch, SettingsComeFromSettingIniBesideTheHost) {
  AddBook(kStar);
  store_.Start();
  struct Case {
    const char* name;
    std::string settingIni;  // empty: no file
    const char* purchase;
    const char* tax;
    const char* readState;
  };
  // Case by case: with no file the defaults apply; a UTF-8 file sets purchase and tax; a Shift-JIS
  // file with CR LF lines, and with section and key names in lower case, still sets the read
  // state; keys under another section change nothing.
  const Case cases[] = {
      {"no Setting.ini", "", "購入", "0", "既読"},
      {"UTF-8 file", "[Entry]\nPurachaseSet=未購入\nTaxSet=1\n", "未購入", "1", "既読"},
      {"Shift-JIS file", "[entry]\r\nreadset=" + std::string("未読"_sj) + "\r\n", "購入", "0", "未読"},
      {"keys of another section", "[Other]\nTaxSet=5\nReadSet=x\n", "購入", "0", "既読"},
  };
  // All cases reuse the one running store. Setting.ini is removed at the start of each case, so a
  // file from the case before never carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    fs::remove(InstallDir() / "Setting.ini", error);
    if (!c.settingIni.empty()) WriteFile(InstallDir() / "Setting.ini", c.settingIni);
    const json books = Books(Lookup({kStar.isbn13}));
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0]["Purchase"], c.purchase);
    EXPECT_EQ(books[0]["Tax"], c.tax);
    // TaxAgain follows Tax in every case, so one expected value checks both fields.
    EXPECT_EQ(books[0]["TaxAgain"], c.tax);
    EXPECT_EQ(books[0]["ReadState"], c.readState);
  }
}

TEST_F(MardelBatch, StoreUrlFromEnvironmentThenTarvoIni) {
  AddBook(kStar);
  store_.Start();
  // The "connection refused" expected below for this address shows that nothing answers on port 1,
  // so any case that uses it cannot find the book.
  const std::string dead = "http://127.0.0.1:1";
  struct Case {
    const char* name;
    std::string environment;
    std::string tarvoIni;
    bool found;
    const char* unreachable = "";  // the address tried and the cause
  };
  const Case cases[] = {
      {"environment", store_.BaseUrl(), "", true},
      {"tarvo.ini, slash at the end", "", "[Store]\nBaseUrl = " + store_.BaseUrl() + "/\n", true},
      {"environment before tarvo.ini", store_.BaseUrl(), "[Store]\nBaseUrl=" + dead + "\n", true},
      {"tarvo.ini when the environment has none", "", "[Store]\nBaseUrl=" + dead + "\n", false,
       "http://127.0.0.1:1: connection refused"},
      {"placeholder default", "", "", false, "https://store.invalid: host not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    fs::remove(InstallDir() / "tarvo.ini", error);
    if (!c.tarvoIni.empty()) WriteFile(InstallDir() / "tarvo.ini", c.tarvoIni);
    // An empty environment value adds no variable at all, so only the cases that name it set
    // TARVO_STORE_URL.
    const std::string env = c.environment.empty() ? "" : "TARVO_STORE_URL=" + Quote(c.environment);
    const RunResult r = RunProgram(Mardel(), "lookup --format json " + std::string(kStar.isbn13), env);
    EXPECT_EQ(Books(r).size(), c.found ? 1u : 0u) << r.err;
    EXPECT_EQ(r.exitCode, c.found ? 0 : 1);
    if (!c.found) {
      // An unreachable store gives the Japanese offline message on a line of its own. The code's
      // reason names the address that was tried and the cause, such as connection refused or host
      // not found.
      EXPECT_TRUE(HasLine(r.err, "インターネットに接続されていません")) << r.err;
      EXPECT_TRUE(HasLine(r.err, std::string("  not found: ") + kStar.isbn13 + ": store unreachable: " + c.unreachable))
          << r.err;
    }
  }
}

// A failure that ends the batch after a book was found writes that book first, then shows its
// message; the codes after it are not looked up.
TEST_F(MardelBatch, FailureAfterBooksWereFoundKeepsThem) {
  // The spare code has no pages of its own. Each case gives it a search page through AddSearch
  // inside the loop, pointing at product 2001 or 2002.
  const std::string second = kSpareCodes[1];
  const fs::path authorDictionary = data_.path() / "AuthDB.dat";
  struct Case {
    const char* name;
    std::function<void()> arrange;  // run when the first book's product page is served
    std::string secondSearch;
    std::string message;
  };
  // Invalid UTF-8 bytes are inserted before <body>: one in the second code's search page and two
  // in product page 2002. Each non-UTF-8 case therefore breaks at a known page after kStar is
  // found.
  std::string badUtf8Search = SearchPage("/product/2001.html");
  badUtf8Search.insert(badUtf8Search.find("<body>"), "\x80\n");
  std::string badUtf8Product = ProductPage("壊れた頁 1 (文庫)");
  badUtf8Product.insert(badUtf8Product.find("<body>"), "\xBF\xBF\n");
  const Case cases[] = {
      {"search page not UTF-8", nullptr, badUtf8Search, "UTF-8 Unknown code."},
      {"product page not UTF-8", nullptr, SearchPage("/product/2002.html"), "UTF-8 Unknown code."},
      // /proc/self/mem is a regular file that even root cannot read from its start.
      {"dictionary cannot be read",
       [&] { fs::create_symlink("/proc/self/mem", authorDictionary); }, SearchPage("/product/2001.html"),
       "AuthDB.dat\": Input/output error"},
      // Last: the store stays closed afterwards.
      {"store stops answering", [this] { store_.server().RefuseConnections(); }, SearchPage("/product/2001.html"),
       "インターネットに接続されていません"},
  };
  // Product 2001 is a valid page for the dictionary and store cases. Product 2002 carries the
  // invalid bytes for the product-page case.
  AddBook(kStar);
  AddBook(kWind);
  store_.AddProduct("2001", ProductPage("二番目の本 1 (文庫)"));
  store_.AddProduct("2002", badUtf8Product);
  // Tells the hook which case is running. It is set before each Lookup and is only read while a
  // run is asking for pages.
  Case const* current = nullptr;
  store_.server().SetHook([&](const std::string& path, host::SampleStore::Reply&) {
    // arrange runs while kStar's product page is being served, so the fault begins after the first
    // book's download. Returning false lets the store send its normal reply.
    if (path == "/product/1001.html" && current->arrange) current->arrange();
    return false;
  });
  store_.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    std::error_code error;
    // Removes the symlink left by the dictionary case. create_symlink fails on a name that already
    // exists, and a later case must not read the planted link.
    fs::remove(authorDictionary, error);
    store_.AddSearch(second, c.secondSearch);
    const RunResult r = Lookup({kStar.isbn13, second, kWind.isbn13});
    EXPECT_EQ(r.exitCode, 1);
    const auto rows = OutputRows();
    // Only kStar's line is written: the second code's lookup ends the batch and kWind is never
    // asked for.
    ASSERT_EQ(rows.size(), 1u) << r.err;
    EXPECT_EQ(rows[0][0], kStar.isbn13);
    EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << r.err;
    EXPECT_TRUE(HasLine(r.err, std::string("  not found: ") + kWind.isbn13 +
                                   ": not looked up (the batch ended before it)"))
        << r.err;
  }
  std::error_code error;
  // Clears the data directory of any planted dictionary once all cases have run.
  fs::remove(authorDictionary, error);
}

// Before each download the scratch page is deleted: a failed download yields nothing rather
// than the page of the code before. The code counts as not looked up, with the cause.
TEST_F(MardelBatch, FailedDownloadNeverReadsTheLastPage) {
  // In both cases, kStar's product page is the last page downloaded before the second code's
  // failed download. A leftover scratch page would therefore hold kStar's product.
  const std::string second = kSpareCodes[2];
  AddBook(kStar);
  // Also a page the parser would take for a book, should it be read in place of the product.
  std::string searchWithTitle = SearchPage("/product/missing.html");
  // The inserted heading turns this search page into one that parses as a book. If the failed
  // product download were replaced by the search page just read, a second row would appear.
  searchWithTitle.insert(searchWithTitle.find("</body>"), "<h1 class=\"stTitle\">罠の本 9 (罠文庫)</h1>\n<p></p>\n");
  struct Case {
    const char* name;
    int searchStatus;
    std::string secondSearch;
    const char* reason;
  };
  const Case cases[] = {
      {"search page not downloaded", 404, SearchPage("/product/1001.html"),
       "search page could not be downloaded: HTTP 404"},
      {"product page not downloaded", 200, searchWithTitle, "product page could not be downloaded: HTTP 404"},
  };
  // While the status is 200 the hook lets every request through. Otherwise it answers only the
  // second code's search path with that status and takes over the reply.
  int searchStatus = 200;
  store_.server().SetHook([&](const std::string& path, host::SampleStore::Reply& reply) {
    // Search requests take the form "/netstore/search_10" + code + ".html". Every other path is
    // left to the store.
    if (path != "/netstore/search_10" + second + ".html" || searchStatus == 200) return false;
    reply.status = searchStatus;
    return true;
  });
  store_.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    searchStatus = c.searchStatus;
    store_.AddSearch(second, c.secondSearch);
    const RunResult r = Lookup({kStar.isbn13, second});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto rows = OutputRows();
    // Exactly one row: a second line would mean a stale page was parsed in place of the failed
    // download.
    ASSERT_EQ(rows.size(), 1u) << r.err;
    EXPECT_EQ(rows[0][0], kStar.isbn13);
    EXPECT_TRUE(HasLine(r.err, "  not found: " + second + ": " + c.reason)) << r.err;
  }
}

TEST_F(MardelBatch, ProductLinkFormsAndSearchPagesWithoutAHit) {
  // There is no AddBook here: kStar's product page is the only product page. Each case's search
  // page links to it in a different form, and every found code is expected to carry kStar's title.
  store_.AddProduct(kStar.id, ProductPage(kStar.heading));
  std::string markerAtTheEnd = SearchPage("/product/1001.html");
  // Cuts the page just before the first result item, so the page ends without any link after it.
  markerAtTheEnd = markerAtTheEnd.substr(0, markerAtTheEnd.find("<div class=\"srItem\">"));  // ends on the marker
  struct Case {
    const char* name;
    const char* code;
    std::string search;  // no search page when empty
    bool found;
    std::string pageUrl;
    const char* reason;
  };
  // A vector, because the link forms that need the store's port can only be filled in after Start.
  // pageUrl is the expected PageURL; a leading '/' is made absolute further down.
  std::vector<Case> cases = {
      {"root-relative link", "9784861203312", SearchPage("/product/1001.html"), true, "/product/1001.html", ""},
      {"absolute link, upper-case scheme", "9784801541542", "", true, "", ""},
      {"link that redirects", "9784792214043", SearchPage("/go/1001"), true, "/go/1001", ""},
      {"relative link", "9784833100496", SearchPage("product/1001.html"), false, "", "no hit in the store"},
      {"scheme-relative link", "9784754060749", "", false, "", "no hit in the store"},
      {"marker on the last line", "9784846280963", markerAtTheEnd, false, "", "no hit in the store"},
      {"search page that is the product page", "9784884326661", ProductPage(kStar.heading), true, "", ""},
      {"no search page", "9784815798406", "", false, "", "no hit in the store"},
  };
  // /go/1001 answers with a 302 to the product page. The found book's PageURL is expected to be
  // the link as written, /go/1001, not where the link led.
  store_.server().SetHook([](const std::string& path, host::SampleStore::Reply& reply) {
    if (path != "/go/1001") return false;
    reply.status = 302;
    reply.headers.emplace_back("Location", "/product/1001.html");
    return true;
  });
  store_.Start();
  const std::string hostPart = store_.BaseUrl().substr(std::string("http:").size());  // "//127.0.0.1:port"
  // The scheme is written "HTTP:" in upper case. The link is still followed, and PageURL keeps
  // that spelling.
  cases[1].search = SearchPage("HTTP:" + hostPart + "/product/1001.html");
  cases[1].pageUrl = "HTTP:" + hostPart + "/product/1001.html";
  // The same address without a scheme, starting with "//". The expectation is no hit rather than a
  // request to that host.
  cases[4].search = SearchPage(hostPart + "/product/1001.html");
  std::vector<std::string> codes;
  for (Case& c : cases) {
    if (!c.search.empty()) store_.AddSearch(c.code, c.search);
    // A root-relative expectation such as "/go/1001" becomes the store's base followed by that
    // path.
    if (c.found && c.pageUrl.front() == '/') c.pageUrl = store_.BaseUrl() + c.pageUrl;
    codes.emplace_back(c.code);
  }
  const RunResult r = Lookup(codes);
  const json books = Books(r);
  // next walks the books list in step with the found cases only, since Books leaves out the rows
  // of codes that were not found.
  std::size_t next = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.found) {
      EXPECT_TRUE(HasLine(r.err, std::string("  not found: ") + c.code + ": " + c.reason)) << r.err;
      continue;
    }
    ASSERT_LT(next, books.size());
    EXPECT_EQ(books[next]["ISBN"], c.code);
    EXPECT_EQ(books[next]["Title"], kStar.title);
    EXPECT_EQ(books[next]["PageURL"], c.pageUrl);
    ++next;
  }
  // The books list must hold no book beyond those of the found cases.
  EXPECT_EQ(next, books.size());
}

TEST_F(MardelBatch, TransientFailuresAreTriedAgainTwiceAtMost) {
  AddBook(kStar);
  const std::string searchPath = std::string("/netstore/search_10") + kStar.isbn13 + ".html";
  struct Case {
    const char* name;
    std::vector<int> failures;  // statuses of the first answers for the search page
    const char* retryAfter;
    bool found;
    int searchRequests;
    std::chrono::milliseconds atLeast;
  };
  // "429 then 503": two waits that together take at least 700 ms, then a third request that
  // succeeds. "Retry-After honoured": one 503 whose header asks for a second. "three 5xx": the two
  // retries are used up, giving three requests and no book. "404 is final": no retry.
  const Case cases[] = {
      {"429 then 503", {429, 503}, nullptr, true, 3, std::chrono::milliseconds(700)},
      {"Retry-After honoured", {503}, "1", true, 2, std::chrono::milliseconds(1000)},
      {"three 5xx", {500, 502, 503}, nullptr, false, 3, std::chrono::milliseconds(0)},
      {"404 is final", {404}, nullptr, false, 1, std::chrono::milliseconds(0)},
  };
  const Case* current = nullptr;
  int searchRequests = 0;
  store_.server().SetHook([&](const std::string& path, host::SampleStore::Reply& reply) {
    if (path != searchPath) return false;
    // k is the position of this search request within the run. The first failures.size() requests
    // get the listed statuses, and later ones get the normal page.
    const std::size_t k = static_cast<std::size_t>(searchRequests++);
    if (k >= current->failures.size()) return false;
    reply.status = current->failures[k];
    // Every failing answer of the Retry-After case carries the header, and no answer of the other
    // cases does.
    if (current->retryAfter != nullptr) reply.headers.emplace_back("Retry-After", current->retryAfter);
    return true;
  });
  store_.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    // Reset before each run, so both the hook's index and the final count start from that run's
    // first search request.
    searchRequests = 0;
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = Lookup({kStar.isbn13});
    // The time is measured around the whole process, start-up included, so only a lower bound can
    // be checked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast);
    EXPECT_EQ(Books(r).size(), c.found ? 1u : 0u) << r.err;
    EXPECT_EQ(searchRequests, c.searchRequests);
  }
}

// Polite batches: the store sees the starts of two requests, the plug-in's own search downloads
// and the product downloads it asks the host for alike, at least the interval apart.
TEST_F(MardelBatch, MinIntervalHoldsBetweenRequestStarts) {
  AddBook(kStar);
  AddBook(kMoon);
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::vector<Clock::time_point> starts;
  // Records when the store sees each request on any path. The hook returns false, so replies are
  // unchanged.
  store_.server().SetHook([&](const std::string&, host::SampleStore::Reply&) {
    const std::lock_guard<std::mutex> lock(mutex);
    starts.push_back(Clock::now());
    return false;
  });
  store_.Start();
  constexpr int kInterval = 200;
  // The store sees a request a little after it starts, and the first request of each program
  // also opens its connection: this much of the interval may seem missing.
  constexpr auto kSlack = std::chrono::milliseconds(50);
  struct Case {
    const char* name;
    std::string option;
    std::string tarvoIni;
  };
  // The interval is taken from the option, from tarvo.ini, or from the option when tarvo.ini says
  // 0. Each source must give the same spacing.
  const Case cases[] = {
      {"--min-interval-ms", "--min-interval-ms " + std::to_string(kInterval), ""},
      {"MinIntervalMs in tarvo.ini", "", "[Store]\nMinIntervalMs=" + std::to_string(kInterval) + "\n"},
      {"the option before tarvo.ini", "--min-interval-ms " + std::to_string(kInterval), "[Store]\nMinIntervalMs=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    fs::remove(InstallDir() / "tarvo.ini", error);
    if (!c.tarvoIni.empty()) WriteFile(InstallDir() / "tarvo.ini", c.tarvoIni);
    starts.clear();
    // Two books give four requests. With kSlack, each gap between consecutive starts must be at
    // least 150 ms.
    const RunResult r = Lookup({kStar.isbn13, kMoon.isbn13}, c.option);
    EXPECT_EQ(Books(r).size(), 2u) << r.err;
    // Held while reading, because the hook writes `starts` from the store's thread.
    const std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(starts.size(), 4u);  // search, product, search, product
    for (std::size_t k = 1; k < starts.size(); ++k) {
      EXPECT_GE(starts[k] - starts[k - 1], std::chrono::milliseconds(kInterval) - kSlack) << "request " << k + 1;
    }
  }
}

TEST_F(MardelBatch, CodesFileAndCsv) {
  AddBook(kStar);
  store_.Start();
  WriteFile(work_.path() / "codes.txt", "# my books\r\n978-4-86120-331-2\r\n\r\n  9784861203313  \r\n");
  const RunResult r = RunProgram(Mardel(), "lookup --format csv --codes " + Quote((work_.path() / "codes.txt").string()) +
                                               " --store " + Quote(store_.BaseUrl()));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A row for every code, at its line in the list; a found book's fields in the same row.
  const LineList lines = SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_TRUE(StartsWith(lines[0], "position,code,status,reason,cached,isbn13,isbn10,title,subtitle,volume,"));
  // The found row carries kStar's code, its ISBN-10 4861203317, its title and volume.
  EXPECT_TRUE(StartsWith(lines[1], "2,9784861203312,found,,false,9784861203312,4861203317,星の庭,,3,3,")) << lines[1];
  EXPECT_TRUE(StartsWith(lines[2], "4,9784861203313,invalid,invalid code (line 4): check digit should be 2,false,"))
      << lines[2];
  // The invalid row has as many commas as the header, so every column is present even though only
  // the leading ones hold values.
  EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), ','), std::count(lines[0].begin(), lines[0].end(), ','));
  // The line of the list, blank lines and comments counted.
  EXPECT_TRUE(HasLine(r.err, "  not found: 9784861203313: invalid code (line 4): check digit should be 2")) << r.err;

  // The same list from stdin, and the host's file to stdout instead of the report.
  const RunResult piped = WithStdin("lookup --out - --codes - --store " + Quote(store_.BaseUrl()), work_.path() / "codes.txt");
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  const LineList hostLines = SplitLines(piped.out);
  ASSERT_EQ(hostLines.size(), 1u) << piped.out;
  EXPECT_EQ(host::SplitCommaText(hostLines[0]).size(), 68u);
  EXPECT_TRUE(StartsWith(piped.out, "9784861203312," + std::string("星の庭"_sj) + ",")) << piped.out;
  EXPECT_TRUE(EndsWith(piped.out, "\r\n"));
  EXPECT_TRUE(HasLine(piped.err, "found 1 of 2")) << piped.err;
}

TEST_F(MardelBatch, BadUsageExitsWithTwo) {
  WriteFile(work_.path() / "codes.txt", "9784861203312\n");
  const std::string codesFile = Quote((work_.path() / "codes.txt").string());
  struct Case {
    std::string args;
    const char* says;
  };
  // Every case must exit with 2 and show its words. The empty argument list expects "", which any
  // stderr contains, so only its exit code is really checked.
  const Case cases[] = {
      {"", ""},
      {"frobnicate", "unknown command \"frobnicate\" (commands: lookup, check, cache, info, doctor, demo, serve)"},
      {"lookup", "no codes to look up"},
      {"lookup --format xml 9784861203312", "--format"},
      {"lookup --cache-days 0 9784861203312", "--cache-days 0: not in range 1 to 365 (days)"},
      {"lookup --store ftp://x 9784861203312", "--store ftp://x: scheme other than http or https"},
      {"lookup --store 'http://store example' 9784861203312", "--store http://store example: a space or control"},
      {"lookup --store http://alice:S3cret@ 9784861203312", "--store http://: no host"},
      {"lookup --data-dir /nonexistent/dir 9784861203312", "no data directory"},
      // The true reason, not a range that a value with a point would lie in.
      {"lookup --min-interval-ms -1 9784861203312", "--min-interval-ms -1: not in range 0 to 600000"},
      {"lookup --min-interval-ms 600001 9784861203312", "--min-interval-ms 600001: not in range 0 to 600000"},
      {"lookup --min-interval-ms 1.5 9784861203312", "--min-interval-ms 1.5: not a whole number"},
      {"lookup --min-interval-ms fast 9784861203312", "--min-interval-ms fast: not a whole number"},
      {"lookup --codes /nonexistent/codes.txt", "no codes file"},
      {"lookup --codes " + codesFile + " 9784861203312", "not both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = RunProgram(Mardel(), c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("S3cret"), std::string::npos) << r.err;
  }
}

TEST_F(MardelBatch, ACodeListedTwiceIsFetchedOnceAndEveryCodeHasAStatusRow) {
  AddBook(kStar);
  // kMoon's search page links to a product page that is not there, so kMoon fails and the batch
  // exits with 1.
  store_.AddSearch(kMoon.isbn13, SearchPage("/product/" + std::string(kMoon.id) + ".html"));  // no product page
  store_.Start();
  // Six positions: kStar three times, a no-hit spare, an invalid code and the failing kMoon.
  const RunResult r =
      Lookup({kStar.isbn13, kSpareCodes[0], kStar.isbn13, "9784861203313", kMoon.isbn13, kStar.isbn13});
  EXPECT_EQ(r.exitCode, 1) << r.err;  // a page could not be downloaded
  struct Want {
    const char* code;
    const char* status;
    bool cached;
  } const want[] = {{kStar.isbn13, "found", false}, {kSpareCodes[0], "no-hit", false},
                    {kStar.isbn13, "found", true},  {"9784861203313", "invalid", false},
                    {kMoon.isbn13, "failed", false}, {kStar.isbn13, "found", true}};
  const json rows = Rows(r);
  ASSERT_EQ(rows.size(), std::size(want)) << r.out;
  for (std::size_t k = 0; k < std::size(want); ++k) {
    SCOPED_TRACE(k + 1);
    // Positions count from 1 in list order, repeats included.
    EXPECT_EQ(rows[k]["position"], k + 1);
    EXPECT_EQ(rows[k]["code"], want[k].code);
    EXPECT_EQ(rows[k]["status"], want[k].status);
    EXPECT_EQ(rows[k]["cached"], want[k].cached);
    EXPECT_EQ(rows[k].contains("hostFields"), std::string(want[k].status) == "found");
  }
  EXPECT_EQ(rows[2]["hostFields"]["Title"], kStar.title);
  EXPECT_EQ(rows[1]["reason"], "no hit in the store");
  EXPECT_TRUE(StartsWith(rows[4]["reason"].get<std::string>(), "product page could not be downloaded")) << rows[4];

  // One search and one product page for the three, and a result line for each.
  int starRequests = 0;
  for (const std::string& path : store_.server().RequestedPaths()) {
    // Counts the paths that name kStar's code (its search) or "1001.html" (its product). Two means
    // one download of each for all three listings.
    starRequests += path.find(kStar.isbn13) != npos || path.find(std::string(kStar.id) + ".html") != npos ? 1 : 0;
  }
  EXPECT_EQ(starRequests, 2);
  const auto lines = SplitLines(ReadFile(OutFile()));
  ASSERT_EQ(lines.size(), 3u);
  // One host line for each listing of kStar, all three identical.
  EXPECT_TRUE(lines[0] == lines[1] && lines[1] == lines[2]);
}

TEST_F(MardelBatch, ACachedBatchMakesNoRequestAndRunsWithTheStoreDown) {
  AddBook(kStar);
  AddBook(kMoon);
  store_.Start();
  const std::string folder = (work_.path() / "cache").string();
  // The cache keeps entries for two days, in a folder under work_.
  const std::string cache = "--cache-days 2 --cache-dir " + Quote(folder);
  const std::vector<std::string> codes = {kStar.isbn13, kSpareCodes[0], kMoon.isbn13};
  const RunResult first = Lookup(codes, cache);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string firstFile = ReadFile(OutFile());
  // Requests made while the cache was filled. The second run must add none.
  const int requests = store_.server().RequestCount();

  const RunResult second = Lookup(codes, cache);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(store_.server().RequestCount(), requests);
  EXPECT_EQ(ReadFile(OutFile()), firstFile);
  // The two reports are compared with the cached flag removed, so every other field must match
  // exactly.
  json firstRows = Rows(first), secondRows = Rows(second);
  ASSERT_EQ(secondRows.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(firstRows[k]["cached"], false);
    EXPECT_EQ(secondRows[k]["cached"], true);
    firstRows[k].erase("cached");
    secondRows[k].erase("cached");
  }
  EXPECT_EQ(secondRows, firstRows);

  // With the store stopped, the cache alone answers all three codes, including the spare code's
  // no-hit, and the host's file is unchanged.
  store_.server().Stop();
  const RunResult storeDown = Lookup(codes, cache);
  EXPECT_EQ(storeDown.exitCode, 0) << storeDown.err;
  EXPECT_EQ(ReadFile(OutFile()), firstFile);
  // --refresh asks the store again instead of using the entries. With the store down, no book is
  // found and the exit code is 1.
  const RunResult refreshed = Lookup(codes, cache + " --refresh");  // asks the store, which is down
  EXPECT_EQ(refreshed.exitCode, 1);
  EXPECT_EQ(Books(refreshed).size(), 0u);

  struct Step {
    const char* command;
    const char* says;
  } const steps[] = {{"stats", ": 3 entries, "}, {"clear", "3 entries removed"}, {"stats", ": 0 entries, 0 bytes"}};
  for (const Step& step : steps) {
    const RunResult r = RunProgram(Mardel(), std::string("cache ") + step.command + " --cache-dir " + Quote(folder));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(step.says), npos) << r.out;
  }
}

TEST_F(MardelBatch, CacheSettingsAndAFolderThatCannotBeWritten) {
  AddBook(kStar);
  store_.Start();
  WriteFile(work_.path() / "file", "x");
  struct Case {
    const char* what;
    std::string ini;    // tarvo.ini beside the plug-in
    std::string extra;  // mardel's options
    const char* says;   // once on stderr; empty: nothing about the cache
    bool cachedOnTheSecondRun;
  } const cases[] = {
      {"Days and Folder in tarvo.ini", "[Cache]\nDays=1\nFolder=" + (work_.path() / "ini-cache").string() + "\n", "",
       "", true},
      {"Days out of range", "[Cache]\nDays=366\n", "", "Setting Days=366 in ", false},
      {"a folder under a file", "", "--cache-days 1 --cache-dir " + Quote((work_.path() / "file" / "c").string()),
       "Page cache folder ", false},
      {"no cache unless asked", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The ini is written only for cases that have one, and is removed after the case's two runs so
    // the next case starts without it.
    if (!c.ini.empty()) WriteFile(InstallDir() / "tarvo.ini", c.ini);
    // The first run fills the cache when one is in use. The second run shows whether entries were
    // used and what stderr says about them.
    const RunResult first = Lookup({kStar.isbn13}, c.extra);
    const RunResult second = Lookup({kStar.isbn13}, c.extra);
    fs::remove(InstallDir() / "tarvo.ini");
    EXPECT_EQ(second.exitCode, 0) << second.err;
    ASSERT_EQ(Books(second).size(), 1u);
    EXPECT_EQ(Rows(second)[0]["cached"], c.cachedOnTheSecondRun);
    const std::string says = c.says;
    if (says.empty()) {
      // "ache" matches both "Cache" and "cache", so no word about the cache may appear on stderr.
      EXPECT_EQ(second.err.find("ache"), npos) << second.err;
    } else {
      const std::size_t at = second.err.find(says);
      EXPECT_NE(at, npos) << second.err;
      // Searching again from just past the first match finds any second copy of the warning.
      EXPECT_EQ(second.err.find(says, at + 1), npos) << "said more than once: " << second.err;
    }
  }
  // No case may create a cache folder named tarvo-cache in the data directory.
  EXPECT_FALSE(fs::exists(data_.path() / "tarvo-cache"));
}

// An ISBN-13 of the 978-4-87 range, its check digit computed.
std::string GeneratedIsbn(int k) {
  // Twelve digits and the terminating NUL: "97848" and seven zero-padded digits of k fill the
  // twelve digits for any k below 10,000,000.
  char digits[13];
  std::snprintf(digits, sizeof digits, "97848%07d", k);
  int sum = 0;
  // Weights alternate 1, 3, 1, 3 from the first digit. For k = 0, the digits 978480000000 sum to 9
  // + 21 + 8 + 12 + 8 = 58.
  for (int i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // The check digit is (10 - 58 % 10) % 10 = 2 for k = 0, giving 9784800000002. The outer % 10
  // turns a sum that ends in 0 into a check digit of 0 rather than 10.
  return std::string(digits, 12) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

TEST_F(MardelBatch, ABatchStoppedWithCtrlCAndRunAgainAsksOnlyForWhatItHadNotFound) {
  // 500 codes. The interrupted run is sent SIGINT when the store receives its 300th search
  // request.
  constexpr int kCodes = 500, kStopAtSearch = 300;
  std::string list;
  for (int k = 0; k < kCodes; ++k) {
    const std::string code = GeneratedIsbn(k);
    // Product ids start at 10000 and headings are numbered from 1, so every code has its own book.
    store_.AddBook(code, std::to_string(10000 + k), "本の題 " + std::to_string(k + 1) + " (青葉文庫)");
    list += code + "\n";
  }
  WriteFile(work_.path() / "codes.txt", list);
  const fs::path pidFile = work_.path() / "pid";
  // Atomics, because the hook runs on the store's thread while the test thread sets these values.
  std::atomic<int> searches{0};
  std::atomic<bool> interrupt{false};
  store_.server().SetHook([&](const std::string& path, host::SampleStore::Reply&) {
    // Only search paths are counted. interrupt is false during the first and last runs, so
    // counting there does nothing.
    if (StartsWith(path, "/netstore/") && ++searches == kStopAtSearch && interrupt.load()) {
      ::kill(std::atoi(ReadFile(pidFile).c_str()), SIGINT);
    }
    return false;
  });
  store_.Start();
  const auto run = [&](const fs::path& out, const std::string& extra) {
    const std::string args = "lookup --format json --codes " + Quote((work_.path() / "codes.txt").string()) +
                             " --data-dir " + Quote(data_.path().string()) + " --out " + Quote(out.string()) +
                             " --store " + Quote(store_.BaseUrl()) + " " + extra;
    // "$0" and "$@" receive the quoted mardel path and its arguments that follow the -c script.
    return RunProgram("sh", "-c " + Quote("echo $$ >" + Quote(pidFile.string()) + "; exec \"$0\" \"$@\"") + " " +
                                Quote(Mardel()) + " " + args);
  };
  // An uninterrupted run without a cache, kept as the reference output.
  const RunResult whole = run(work_.path() / "whole.txt", "");
  ASSERT_EQ(whole.exitCode, 0) << whole.err;

  const std::string cache = "--cache-days 1 --cache-dir " + Quote((work_.path() / "cache").string());
  interrupt = true;
  searches = 0;
  // Only this run and the next use the cache. The interrupted run must leave entries for the codes
  // it found so the rerun can skip them.
  const RunResult stopped = run(work_.path() / "result.txt", cache);
  interrupt = false;
  EXPECT_EQ(stopped.exitCode, 1) << stopped.err;
  std::set<std::string> foundBefore;
  for (const json& row : Rows(stopped)) {
    if (row["status"] == "found") foundBefore.insert(row["code"].get<std::string>());
  }
  // At most 299 codes can be found before the 300th search triggers the interrupt. The lower bound
  // of 250 requires most of them to be kept.
  EXPECT_GE(foundBefore.size(), 250u);
  EXPECT_LT(foundBefore.size(), static_cast<std::size_t>(kStopAtSearch));

  const std::size_t requestsBefore = store_.server().RequestedPaths().size();
  const RunResult again = run(work_.path() / "result.txt", cache);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  const std::vector<std::string> paths = store_.server().RequestedPaths();
  for (std::size_t k = requestsBefore; k < paths.size(); ++k) {
    for (const std::string& code : foundBefore) ASSERT_EQ(paths[k].find(code), npos) << paths[k];
  }
  // Each code not found before costs two requests, a search and a product page. The codes found
  // before cost none.
  EXPECT_EQ(paths.size() - requestsBefore, 2 * (kCodes - foundBefore.size()));
  // The rerun's host file must equal the uninterrupted run's byte for byte, cached and fresh lines
  // together in list order.
  EXPECT_EQ(ReadFile(work_.path() / "result.txt"), ReadFile(work_.path() / "whole.txt"));
}

TEST_F(MardelBatch, TheSampleBatchFromTheCacheIsByteForByteTheSampleBatch) {
  // TARVO_SAMPLE_DIR holds the sample store's pages, its data files and codes.txt.
  const fs::path sample = TARVO_SAMPLE_DIR;
  host::SampleStore store((sample / "store").string());
  ASSERT_TRUE(store.Start());
  // The three data files are copied into this test's data directory, so every run reads the same
  // dictionaries.
  for (const char* name : {"AuthDB.dat", "PubDB.dat", "LabelsDB.dat"}) fs::copy_file(sample / "data" / name, data_.path() / name);
  const auto run = [&](const std::string& out, const std::string& extra) {
    return RunProgram(Mardel(), "lookup --format json --codes " + Quote((sample / "codes.txt").string()) +
                                    " --data-dir " + Quote(data_.path().string()) + " --out " +
                                    Quote((work_.path() / out).string()) + " --store " + Quote(store.BaseUrl()) +
                                    " " + extra);
  };
  const std::string cache = "--cache-days 1 --cache-dir " + Quote((work_.path() / "cache").string());
  // Plain run without a cache, then a run that fills the cache, then a cached run that must make
  // no request. All three host files must match byte for byte.
  ASSERT_EQ(run("plain.txt", "").exitCode, 0);
  ASSERT_EQ(run("filling.txt", cache).exitCode, 0);
  const int requests = store.RequestCount();
  const RunResult cached = run("cached.txt", cache);
  EXPECT_EQ(cached.exitCode, 0) << cached.err;
  EXPECT_EQ(store.RequestCount(), requests);
  const std::string plain = ReadFile(work_.path() / "plain.txt");
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(ReadFile(work_.path() / "filling.txt"), plain);
  EXPECT_EQ(ReadFile(work_.path() / "cached.txt"), plain);
  for (const json& row : Rows(cached)) EXPECT_EQ(row["cached"], true) << row["code"];
}

// The sample batch with the library's stand-in beside the store: with the library off it is the
// sample batch byte for byte and asks the library nothing; with both, two codes the store does not
// have come from the library, and the store's books keep every column but the readings they lacked.
TEST_F(MardelBatch, TheSampleBatchWithTheLibraryFindsWhatTheStoreLacks) {
  const fs::path sample = TARVO_SAMPLE_DIR;
  host::SampleStore store((sample / "store").string());
  ASSERT_TRUE(store.Start());
  for (const char* name : {"AuthDB.dat", "PubDB.dat", "LabelsDB.dat"}) fs::copy_file(sample / "data" / name, data_.path() / name);
  std::string codes = ReadFile(sample / "codes.txt");
  // The sample codes, followed by two codes only the library knows, one of them with no readings.
  WriteFile(work_.path() / "codes.txt", codes + host::kLibraryOnlyIsbn + "\n" + host::kLibraryOnlyIsbnWithoutReadings + "\n");
  const auto run = [&](const fs::path& list, const std::string& out, const std::string& extra) {
    return RunProgram(Mardel(), "lookup --format json --codes " + Quote(list.string()) + " --data-dir " +
                                    Quote(data_.path().string()) + " --out " + Quote((work_.path() / out).string()) +
                                    " --store " + Quote(store.BaseUrl()) + " " + extra);
  };
  // Counts the requests whose path is exactly the library's path, one per code the library is
  // asked about.
  const auto libraryRequests = [&store] {
    const std::vector<std::string> paths = store.RequestedPaths();
    return std::count(paths.begin(), paths.end(), std::string(host::kLibraryPath));
  };
  const std::size_t sampleCodes = SplitLines(codes).size();
  // The library is served by the same sample store, at its library path.
  const std::string library = "--library-url " + Quote(store.BaseUrl());
  ASSERT_EQ(run(sample / "codes.txt", "plain.txt", "").exitCode, 0);
  // With --library off, the library URL is given but never used, and the host file equals the
  // plain run's.
  const RunResult off = run(sample / "codes.txt", "off.txt", "--library off " + library);
  EXPECT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(ReadFile(work_.path() / "off.txt"), ReadFile(work_.path() / "plain.txt"));
  EXPECT_EQ(libraryRequests(), 0);

  const RunResult both = run(work_.path() / "codes.txt", "both.txt", "--library both " + library);
  EXPECT_EQ(both.exitCode, 0) << both.err;
  // Each code is asked once: the store's books for their readings, the two it lacks for a book.
  EXPECT_EQ(libraryRequests(), static_cast<std::ptrdiff_t>(sampleCodes + 2));
  const json rows = Rows(both);
  ASSERT_EQ(rows.size(), sampleCodes + 2);
  std::size_t titleReadings = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k]["code"]);
    EXPECT_EQ(rows[k]["status"], "found");
    // Rows from position sampleCodes onward are the two library-only codes. All earlier rows come
    // from the store.
    const bool fromLibrary = k >= sampleCodes;
    EXPECT_EQ(rows[k]["book"]["source"], fromLibrary ? "library" : "store");
    // Counts the store's books that gained a title reading from the library. At least one must.
    if (!fromLibrary && !std::string(rows[k]["book"]["titleReading"]).empty()) ++titleReadings;
  }
  EXPECT_EQ(rows[sampleCodes]["book"]["isbn13"], host::kLibraryOnlyIsbn);
  EXPECT_FALSE(std::string(rows[sampleCodes]["book"]["titleReading"]).empty());
  EXPECT_EQ(rows[sampleCodes + 1]["book"]["isbn13"], host::kLibraryOnlyIsbnWithoutReadings);
  EXPECT_GT(titleReadings, 0u);
  // The result lines of the store's books differ from the plain batch's in the reading columns alone.
  const LineList plainLines = SplitLines(ReadFile(work_.path() / "plain.txt"));
  const LineList bothLines = SplitLines(ReadFile(work_.path() / "both.txt"));
  ASSERT_EQ(bothLines.size(), plainLines.size() + 2);
  for (std::size_t k = 0; k < plainLines.size(); ++k) {
    const std::vector<std::string> plainColumns = host::SplitCommaText(plainLines[k]);
    const std::vector<std::string> bothColumns = host::SplitCommaText(bothLines[k]);
    ASSERT_EQ(bothColumns.size(), plainColumns.size());
    for (std::size_t c = 0; c < plainColumns.size(); ++c) {
      // Columns 2, 6 and 8 hold readings. They may differ only where the plain run left them
      // empty, and every other column must match exactly.
      const bool reading = c == 2 || c == 6 || c == 8;
      if (!reading || !plainColumns[c].empty()) {
        EXPECT_EQ(bothColumns[c], plainColumns[c]) << "line " << k << " column " << c;
      }
    }
  }
}

// A library that answers badly fails only the code that needed it, naming the library and the
// cause; the store's book beside it is found as always. A 429 is tried again after its Retry-After.
TEST_F(MardelBatch, TheLibrarysTroublesFailOnlyTheCodesThatNeededIt) {
  host::SampleStore store((fs::path(TARVO_SAMPLE_DIR) / "store").string());
  ASSERT_TRUE(store.Start());
  // Started and stopped at once, so its address has nothing answering, which gives a refused
  // connection for the library.
  host::SampleStore down((fs::path(TARVO_SAMPLE_DIR) / "store").string());
  ASSERT_TRUE(down.Start());
  const std::string downUrl = down.BaseUrl();
  down.Stop();
  struct Case {
    std::string libraryUrl;
    const char* cause;  // in the failed code's reason; nullptr: the library's book is found
  };
  // For example, fault("x") gives the store's base followed by "/fault/x". The sample store
  // answers each named fault in its own way.
  const auto fault = [&store](std::string_view name) { return store.BaseUrl() + "/fault/" + std::string(name); };
  // Each cause must appear in the failed code's reason, beside the word "library". The too-large
  // case names "32 MB", the unavailable case names HTTP 503, and the throttled case is retried and
  // found.
  const Case cases[] = {
      {fault(host::kLibraryMalformed), "library"},
      {fault(host::kLibraryEntityBomb), "library"},
      {fault(host::kLibraryTooLarge), "32 MB"},
      {fault(host::kLibraryUnavailable), "HTTP 503"},
      {downUrl, "library"},
      {fault(host::kLibraryThrottled), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.libraryUrl);
    const RunResult r = RunProgram(Mardel(), "lookup --format json --data-dir " + Quote(data_.path().string()) +
                                                 " --out " + Quote(OutFile().string()) + " --store " +
                                                 Quote(store.BaseUrl()) + " --library fallback --library-url " +
                                                 Quote(c.libraryUrl) + " 9784861203312 " + host::kLibraryOnlyIsbn);
    EXPECT_EQ(r.exitCode, c.cause == nullptr ? 0 : 1) << r.err;
    const json rows = Rows(r);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0]["status"], "found");
    EXPECT_EQ(rows[0]["book"]["source"], "store");
    if (c.cause == nullptr) {
      EXPECT_EQ(rows[1]["status"], "found");
      EXPECT_EQ(rows[1]["book"]["source"], "library");
    } else {
      EXPECT_EQ(rows[1]["status"], "failed");
      const std::string reason = rows[1]["reason"];
      EXPECT_NE(reason.find("library"), std::string::npos) << reason;
      EXPECT_NE(reason.find(c.cause), std::string::npos) << reason;
    }
  }
}

// A folder of the user's named as the cache is refused as one, by a batch and by `mardel cache`,
// and left as it was; the batch runs without the cache.
TEST_F(MardelBatch, AFolderOfTheUsersIsNoCacheAndKeepsItsFiles) {
  AddBook(kStar);
  store_.Start();
  const fs::path folder = work_.path() / "Documents";
  // Two files of the user's make the folder neither new nor empty, and it has no CACHEDIR.TAG.
  WriteFile(folder / "notes.txt", "mine");
  WriteFile(folder / "report.page", "my page");
  const std::string cache = "--cache-days 1 --cache-dir " + Quote(folder.string());
  // Two runs, so the second shows the first did not turn the folder into a cache. The refusal is
  // printed once in each run.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const RunResult r = Lookup({kStar.isbn13}, cache);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Books(r).size(), 1u);
    EXPECT_EQ(Rows(r)[0]["cached"], false);
    const std::string says = "Page cache folder " + folder.string() + " cannot be used (not a page cache: ";
    const std::size_t at = r.err.find(says);
    EXPECT_NE(at, npos) << r.err;
    EXPECT_NE(r.err.find("CACHEDIR.TAG; name a new or an empty folder); the batch runs without the cache"), npos)
        << r.err;
    EXPECT_EQ(r.err.find(says, at + 1), npos) << "said more than once: " << r.err;
  }
  for (const char* command : {"stats", "clear"}) {
    SCOPED_TRACE(command);
    // The part from "--cache-dir" onward, since the cache commands are given only the folder, not
    // --cache-days.
    const RunResult r = RunProgram(Mardel(), std::string("cache ") + command + " " + cache.substr(cache.find("--cache-dir")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not a page cache"), npos) << r.err;
  }
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  // Only the user's two files are left, and report.page keeps its content despite its .page name.
  EXPECT_EQ(names, (std::set<std::string>{"notes.txt", "report.page"}));
  EXPECT_EQ(ReadFile(folder / "report.page"), "my page");
}

// The cache of a store address with a password: the password is in no entry, the folder and
// its entries are the user's alone, the folder is tagged. A product page without a title is kept
// as one that gave no book (a day at most), and whatever stands at an entry's name that is no
// regular file is fetched again, without waiting on it or reading it.
TEST_F(MardelBatch, TheCacheKeepsNoPasswordNoBadPageForLongAndFollowsNothing) {
  AddBook(kStar);
  AddBook(kWind);
  store_.AddSearch(kMoon.isbn13, SearchPage("/product/" + std::string(kMoon.id) + ".html"));
  // A 200 answer whose page has no title. kMoon gets status "no-title" rather than "failed", and
  // the batch still exits with 0.
  store_.AddProduct(kMoon.id, "<html><body>メンテナンス中です</body></html>\n");  // 200, no title
  store_.Start();
  const std::string base = store_.BaseUrl();
  const std::string withPassword = "http://alice:S3cretPw@" + base.substr(base.find("://") + 3);
  const fs::path folder = work_.path() / "cache";
  const std::vector<std::string> codes = {kStar.isbn13, kMoon.isbn13, kWind.isbn13};
  const auto run = [&] {
    std::string args = "lookup --format json --data-dir " + Quote(data_.path().string()) + " --out " +
                       Quote(OutFile().string()) + " --store " + Quote(withPassword) +
                       " --cache-days 30 --cache-dir " + Quote(folder.string());
    for (const std::string& code : codes) args += " " + Quote(code);
    return RunProgram(Mardel(), args);
  };
  const RunResult first = run();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(Books(first).size(), 2u);
  EXPECT_EQ(Rows(first)[1]["status"], "no-title");
  const std::string books = ReadFile(OutFile());

  // lstat reports a symlink itself rather than its target. A failed call gives 0, which matches no
  // expected mode.
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode : 0u;  // kind and permissions
  };
  // Exactly a directory with mode 0700, so only its owner can list or enter it.
  EXPECT_EQ(mode(folder), S_IFDIR | 0700u);
  // rfind with position 0 is a prefix test: the tag file must begin with this signature line.
  EXPECT_EQ(ReadFile(folder / "CACHEDIR.TAG").rfind("Signature: 8a477f597d28d172789f06886806bc55\n", 0), 0u);
  std::size_t entries = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string bytes = ReadFile(e.path());
    // Every file in the folder is searched, the tag included, not only the .page entries.
    EXPECT_EQ(bytes.find("S3cretPw"), npos) << e.path();
    if (e.path().extension() != ".page") continue;
    ++entries;
    EXPECT_EQ(mode(e.path()), S_IFREG | 0600u) << e.path();
  }
  // One .page entry per code, including kMoon's no-title page.
  EXPECT_EQ(entries, codes.size());
  const std::optional<CachedFetch> noTitle =
      DecodeCacheEntry(ReadFile(folder / CacheEntryName(base, kMoon.isbn13)), base, kMoon.isbn13);
  ASSERT_TRUE(noTitle);
  EXPECT_FALSE(noTitle->gaveBook);  // so served a day at most (page_cache_test)
  EXPECT_TRUE(DecodeCacheEntry(ReadFile(folder / CacheEntryName(base, kStar.isbn13)), base, kStar.isbn13)->gaveBook);

  // A FIFO would hold the batch for ever, /dev/zero would fill the memory.
  const fs::path starEntry = folder / CacheEntryName(base, kStar.isbn13);
  const fs::path windEntry = folder / CacheEntryName(base, kWind.isbn13);
  fs::remove(starEntry);
  // A FIFO takes the place of kStar's entry.
  ASSERT_EQ(::mkfifo(starEntry.c_str(), 0600), 0);
  fs::remove(windEntry);
  // A symlink to /dev/zero takes the place of kWind's entry.
  fs::create_symlink("/dev/zero", windEntry);
  const std::size_t requests = store_.server().RequestedPaths().size();
  const RunResult again = run();
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // stderr is identical to the first run's, so the replaced entries produce no message.
  EXPECT_EQ(again.err, first.err);  // nothing said of the cache
  const json rows = Rows(again);
  ASSERT_EQ(rows.size(), 3u);
  // kStar and kWind are fetched again. kMoon's no-title entry is still fresh within its one day,
  // so it is served from the cache.
  EXPECT_EQ(rows[0]["cached"], false);
  EXPECT_EQ(rows[1]["cached"], true);
  EXPECT_EQ(rows[2]["cached"], false);
  const std::vector<std::string> paths = store_.server().RequestedPaths();
  std::map<std::string, int> asked;  // by product id
  for (std::size_t k = requests; k < paths.size(); ++k) {
    for (const Book& b : {kStar, kMoon, kWind}) {
      asked[b.id] += paths[k].find(b.isbn13) != npos || paths[k].find(std::string(b.id) + ".html") != npos ? 1 : 0;
    }
  }
  // 2 means a search and a product page. kMoon's 0 means nothing was asked for it.
  EXPECT_EQ(asked, (std::map<std::string, int>{{kStar.id, 2}, {kMoon.id, 0}, {kWind.id, 2}}));
  EXPECT_EQ(ReadFile(OutFile()), books);
  // After the rerun, each refetched entry is a regular 0600 file where the FIFO and the link
  // stood.
  EXPECT_EQ(mode(starEntry), S_IFREG | 0600u);
  EXPECT_EQ(mode(windEntry), S_IFREG | 0600u);
}

TEST_F(MardelBatch, ResumeLooksUpAgainOnlyWhatDidNotSucceed) {
  AddBook(kStar);
  AddBook(kWind);
  // kMoon's product page is missing and the code in third place has a bad check digit, so the
  // first run exits with 1.
  store_.AddSearch(kMoon.isbn13, SearchPage("/product/" + std::string(kMoon.id) + ".html"));  // product page missing
  store_.Start();
  const std::vector<std::string> codes = {kStar.isbn13, kMoon.isbn13, "9784861203313", kWind.isbn13};
  const RunResult first = Lookup(codes);
  EXPECT_EQ(first.exitCode, 1);
  const fs::path earlier = work_.path() / "earlier.json";
  // The first run's JSON report becomes the input of --resume.
  WriteFile(earlier, first.out);

  store_.AddProduct(kMoon.id, ProductPage(kMoon.heading));
  const std::size_t before = store_.server().RequestedPaths().size();
  // No codes are given: the list and the earlier rows both come from the saved report.
  const RunResult resumed = Lookup({}, "--resume " + Quote(earlier.string()));
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  const std::vector<std::string> paths = store_.server().RequestedPaths();
  // Only kMoon's search and product page are asked for. The found codes and the invalid code are
  // not looked up again.
  ASSERT_EQ(paths.size() - before, 2u);  // the search and product page of the failed code only
  for (std::size_t k = before; k < paths.size(); ++k) {
    EXPECT_TRUE(paths[k].find(kMoon.isbn13) != npos || paths[k].find(kMoon.id) != npos) << paths[k];
  }
  json want = Rows(first);
  const json now = Rows(resumed);
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[1]["status"], "found");
  EXPECT_EQ(now[1]["position"], 2);
  EXPECT_EQ(now[1]["hostFields"]["Title"], kMoon.title);
  // Apart from kMoon's new row, every row, the invalid one included, must equal the saved report.
  want[1] = now[1];
  EXPECT_EQ(now, want);  // the other rows as they were

  // A JSON object that is not the report's row array is a usage error, with exit code 2.
  WriteFile(earlier, "{\"not\": \"rows\"}");
  const RunResult bad = Lookup({}, "--resume " + Quote(earlier.string()));
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("not the JSON of mardel lookup"), npos) << bad.err;
}

TEST_F(MardelBatch, VersionAndCheckNeedNoStore) {
  for (const char* flag : {"--version", "-V"}) {
    const RunResult r = RunProgram(Mardel(), flag);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "mardel " + std::string(identity::kVersion) + "\n");
  }
  WriteFile(work_.path() / "codes.txt", "978-4-86120-331-2\n\n# mine\n4801541543\n９７８４８６１２０３３１２\n");
  const std::string file = Quote((work_.path() / "codes.txt").string());
  const RunResult bad = RunProgram(Mardel(), "check --codes " + file);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out,
            "line 1: valid    9784861203312  978-4-86120-331-2\n"
            "line 4: invalid  4801541543: check digit should be 2\n"
            "line 5: valid    9784861203312  9784861203312\n"
            "2 of 3 valid\n");
  // The "-" argument makes check read the list from stdin.
  const RunResult asJson = WithStdin("check --format json -", work_.path() / "codes.txt");
  EXPECT_EQ(asJson.exitCode, 1);
  EXPECT_EQ(json::parse(asJson.out, nullptr, false)[1],
            json::parse(R"({"line":4,"code":"4801541543","valid":false,"reason":"check digit should be 2","isbn13":null})"));
  // Arguments are numbered "argument N", and the valid ISBN-10 4801541542 is shown with its
  // ISBN-13 9784801541542.
  const RunResult good = RunProgram(Mardel(), "check 9784861203312 4801541542");
  EXPECT_EQ(good.exitCode, 0) << good.out;
  EXPECT_TRUE(HasLine(good.out, "argument 2: valid    9784801541542  4801541542")) << good.out;
}

TEST_F(MardelBatch, InfoShowsWhatThePluginReports) {
  const RunResult r = RunProgram(Mardel(), "info");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The report must include the placeholder store address and the default of 0 ms between
  // requests.
  for (const char* text : {"DownlaodFunc", "ISBN検索 tarvo", "1.1.8", "https://store.invalid", "0 ms between"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

TEST_F(MardelBatch, DemoFindsEverySampleBook) {
  const std::size_t codes = SplitLines(ReadFile(fs::path(TARVO_SAMPLE_DIR) / "codes.txt")).size();
  // demo is given no store or codes. Its line must report every code of the sample list as found.
  const RunResult r = RunProgram(TARVO_MARDEL_PATH, "demo");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string all = std::to_string(codes);
  EXPECT_TRUE(HasLine(r.out, "found " + all + " of " + all)) << r.out;
}

// The sample pages credit illustrators and original authors, whose columns hold plain names: the
// typed book gives each credit the role word of its page, and the host's columns stay as they were.
TEST_F(MardelBatch, TheSampleBooksGiveEveryCreditItsRoleWord) {
  const RunResult r = RunProgram(TARVO_MARDEL_PATH, "demo --format json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Roles are collected per ISBN-13, in the order the book lists its authors, so position 0 is the
  // first credit.
  std::map<std::string, std::vector<std::string>> roles;  // by ISBN-13, in the order of the authors
  std::map<std::string, json> hostFields;
  for (const json& row : Rows(r)) {
    if (row.value("status", "") != "found") continue;
    const std::string isbn = row["book"]["isbn13"];
    for (const json& author : row["book"]["authors"]) roles[isbn].push_back(author["role"]);
    hostFields[isbn] = row["hostFields"];
  }
  // An empty role marks the first author of those books. A role word is expected for each further
  // credit.
  const std::pair<const char*, std::vector<std::string>> want[] = {
      {"9784861203312", {"", "イラスト"}},        // 月城 遥（著）, 七瀬 ひなた（イラスト）
      {"9784877359706", {"", "翻訳"}},
      {"9784833100496", {"監修", "編"}},
      {"9784846280963", {"原作", "作画"}},        // 原作：八雲 千尋, 作画：瀬川 灯
      {"9784801541542", {"原作", "漫画"}},
      {"9784770635488", {"", "解説"}},
      {"9784884326661", {"", "キャラクター原案"}},
  };
  for (const auto& [isbn, words] : want) {
    SCOPED_TRACE(isbn);
    EXPECT_EQ(roles[isbn], words);
  }
  // The host's Author2 column holds the illustrator's plain name, with the space removed and no
  // role word.
  EXPECT_EQ(hostFields["9784861203312"]["Author2"], "七瀬ひなた");
}

}  // namespace
}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
