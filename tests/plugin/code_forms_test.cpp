// The rules on codes and links that decide what a batch searches for and follows.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "host/basics/comma_text.h"
#include "host/basics/isbn.h"
#include "abi/identity.h"
#include "abi/store_setting.h"
#include "plugin/code_forms.h"
#include "plugin/driver.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "record/book_record.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "store/search_page.h"
#include "support/temp_files.h"

namespace tarvo {
namespace {

TEST(ShortBarcodeCode, SplitsIsbnClassificationAndPrice) {
  struct Case {
    const char* code;
    const char* price;
  };
  const Case cases[] = {
      {"481579840001930980", "980"},
      {"481579840001930098", "098"},  // one zero dropped, no more
      {"481579840001931200", "1200"},
      {"481579840001930000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const BarcodeParts parts = SplitShortBarcodeCode(c.code);
    EXPECT_EQ(parts.isbn, "4815798400");
    EXPECT_EQ(parts.ccode, "0193");
    EXPECT_EQ(parts.price, c.price);
  }
}

TEST(LongBarcodeCode, PriceIsTheFiveDigitsBeforeTheCheckDigit) {
  struct Case {
    const char* code;
    const char* ccode;
    const char* price;
  };
  const Case cases[] = {
      {"97847706354881920193006803", "0193", "680"},  // not 6803: the last digit is the check digit
      {"97847706354881923079015005", "3079", "1500"},
      {"97847706354881920193000000", "0193", "0"},
      {"9784770635488192019300A803", "0193", "0"},  // not a number
      {"97847706354881920193 06803", "0193", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const BarcodeParts parts = SplitLongBarcodeCode(c.code);
    EXPECT_EQ(parts.isbn, "9784770635488");
    EXPECT_EQ(parts.ccode, c.ccode);
    EXPECT_EQ(parts.price, c.price);
  }
}

// The table of `mardel check`: every code form, and for each refusal the reason it gives.
TEST(CheckBookCode, ReturnsTheIsbn13OfEveryValidFormOrSaysWhyNot) {
  struct Case {
    const char* code;
    const char* checked;
    const char* reason;
  };
  const Case cases[] = {
      {"9784861203312", "9784861203312", ""},
      {"9784861203313", "", "check digit should be 2"},
      {"9774861203313", "", "not an ISBN: begins with 977 (978 or 979 expected)"},
      {"9798886450101", "9798886450101", ""},
      {"978-4-86120-331-2", "9784861203312", ""},
      {"978 4861 203312", "9784861203312", ""},
      {"978-4-86120-331-Y", "", "bad character \"Y\" at column 17"},  // columns count the hyphens
      {"978486120X312", "", "bad character \"X\" at column 10"},       // X only ends an ISBN-10
      {"978486120331２", "", "bad character \"２\" at column 13"},      // a character, not a byte
      {"4801541542", "9784801541542", ""},
      {"4801541543", "", "check digit should be 2"},
      {"155404295X", "9781554042951", ""},
      {"155404295x", "9781554042951", ""},
      {"1554042951", "", "check digit should be X"},
      {"48015415X2", "", "bad character \"X\" at column 9"},
      {"481579840001930880", "9784815798406", ""},
      {"481579840101930880", "", "check digit should be 0"},  // the ISBN-10 part is wrong
      {"48157984000193088A", "", "bad character \"A\" at column 18"},
      {"97847706354881920193006803", "9784770635488", ""},
      {"97847706354881920193006804", "", "second barcode: check digit should be 3"},
      {"97847706354881910193006804", "", "second barcode does not begin with 192"},
      {"97847706354891920193006803", "", "check digit should be 8"},  // the ISBN-13 part is wrong
      {"", "", "wrong length: 0 characters (10, 13, 18 or 26 expected)"},
      {"978486120331", "", "wrong length: 12 characters (10, 13, 18 or 26 expected)"},
      {"97848612033120", "", "wrong length: 14 characters (10, 13, 18 or 26 expected)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(host::CheckBookCode(c.code), c.checked);
    const host::CodeVerdict verdict = host::ExplainBookCode(c.code);
    EXPECT_EQ(verdict.isbn13, c.checked);
    EXPECT_EQ(verdict.reason, c.reason);
  }
}

TEST(ResolveProductLink, AbsoluteAsItStandsRootRelativeAgainstTheStore) {
  struct Case {
    const char* link;
    const char* base;
    const char* resolved;
  };
  const Case cases[] = {
      {"https://shop.example/product/1.html", "http://127.0.0.1:8080", "https://shop.example/product/1.html"},
      {"HTTP://shop.example/p/1", "http://127.0.0.1:8080", "HTTP://shop.example/p/1"},
      {"HtTpS://shop.example/p/1", "http://127.0.0.1:8080", "HtTpS://shop.example/p/1"},
      {"/product/1.html", "http://127.0.0.1:8080", "http://127.0.0.1:8080/product/1.html"},
      {"/product/1.html", "https://store.example/shop", "https://store.example/product/1.html"},
      {"//other.example/product/1.html", "http://127.0.0.1:8080", ""},
      {"product/1.html", "http://127.0.0.1:8080", ""},
      {"javascript:void(0)", "http://127.0.0.1:8080", ""},
      {"httpx://shop.example/", "http://127.0.0.1:8080", ""},
      {"", "http://127.0.0.1:8080", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(ResolveProductLink(c.link, c.base), c.resolved);
  }
}

TEST(FindProductLink, TakesTheLineTwoBelowTheFirstMarker) {
  const std::string marker(DefaultStoreMarkers().Text(kSearchResultMarker));
  struct Case {
    const char* name;
    LineList page;
    const char* link;
  };
  const Case cases[] = {
      {"link two below", {"<html>", marker, "<div>", "<a href=\"/product/7.html\">x</a>", "</html>"}, "/product/7.html"},
      {"first marker wins", {marker, "", "<p>no link</p>", marker, "", "<a href=\"/p/2\">"}, ""},
      {"marker on the last line", {"<html>", "<a href=\"/p/1\">", marker}, ""},
      {"marker on the line before last", {"<html>", marker, "<a href=\"/p/1\">"}, ""},
      {"no marker", {"<a href=\"/p/1\">", "", "<a href=\"/p/2\">"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindProductLink(c.page), c.link);
  }
}

// The store's scheme, user, host and port as the download reads them, its path, then the search
// path with the code: a search path never takes the request, or the password, elsewhere.
TEST(SearchUrl, StaysOnTheStore) {
  struct Case {
    const char* base;
    const char* path;      // nullptr: the default
    const char* url;       // "" refused
  };
  const Case cases[] = {
      {"https://store.invalid", nullptr, "https://store.invalid/netstore/search_109784861203312.html?srchf=1&tbty=1"},
      {"http://127.0.0.1:8080", "/find?isbn={isbn13}", "http://127.0.0.1:8080/find?isbn=9784861203312"},
      {"https://alice:S3cret@store.example:8443", "/s/{isbn13}",
       "https://alice:S3cret@store.example:8443/s/9784861203312"},
      {"http://store.example/shop", "/s/{isbn13}", "http://store.example/shop/s/9784861203312"},
      {"http://store.example/shop?from=x#top", "/s/{isbn13}", "http://store.example/shop/s/9784861203312"},
      {"http://[::1]:8080", "/s/{isbn13}", "http://[::1]:8080/s/9784861203312"},
      // What a joined search path once made of the store's address (set here past the override
      // check, which refuses each): the user info, the port, the host of another.
      {"http://127.0.0.1:8080", "@127.0.0.1:9/s/{isbn13}", ""},
      {"http://alice:S3cret@store.example", ":9/s/{isbn13}", ""},
      {"http://alice:S3cret@store.example", ".evil.example/s/{isbn13}", ""},
      {"https://alice:p@ss@store.example", "/s/{isbn13}", ""},  // no address the download reads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + (c.path ? c.path : "(default)"));
    StoreMarkers markers;
    if (c.path != nullptr) markers.Set(kSearchPath, c.path);
    const platform::StatusOr<std::string> url = SearchUrl(c.base, "9784861203312", markers);
    if (*c.url == '\0') {
      EXPECT_FALSE(url.ok()) << url.value();
      EXPECT_EQ(url.status().detail(), "not a valid address");
    } else {
      EXPECT_EQ(url.ok() ? url.value() : url.status().detail(), c.url);
    }
  }
}

// The variable comes before tarvo.ini; a value that is no whole number from 0 to the cap counts
// as absent there, and its warning names it, says why and what is used; what neither gives is 0.
TEST(MinInterval, TakesAWholeNumberOfMillisecondsOrSaysWhyNot) {
  const test_support::TempDir folder;
  const std::string ini = (folder.path() / kPluginSettingsFile).string();
  struct Case {
    const char* variable;
    const char* iniValue;  // nullptr: no tarvo.ini
    std::int64_t interval;
    const char* source;  // "variable", "file" or "" for the default
    const char* warning = "";  // what the setting's warning says ("" none)
  };
  const Case cases[] = {
      {"250", nullptr, 250, "variable"},
      {" 40 ", nullptr, 40, "variable"},
      {"0", nullptr, 0, "variable"},
      {"", nullptr, 0, ""},
      {"-5", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=-5: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"1.5", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=1.5: not a whole number (milliseconds); 0 ms is used"},
      {"abc", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=abc: not a whole number (milliseconds); 0 ms is used"},
      {"12ms", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=12ms: not a whole number (milliseconds); 0 ms is used"},
      {"600000", nullptr, kMaxMinIntervalMs, "variable"},
      // Out of range is never taken as the nearest bound: ten minutes between requests by a typo.
      {"600001", nullptr, 0, "", "TARVO_MIN_INTERVAL_MS=600001: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"99999999999999999999999", nullptr, 0, "",
       "TARVO_MIN_INTERVAL_MS=99999999999999999999999: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"", "300", 300, "file"},
      {"", " 7 ", 7, "file"},
      {"", "", 0, ""},
      {"", "-1", 0, "", "MinIntervalMs=-1 in @: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"", "fast", 0, "", "MinIntervalMs=fast in @: not a whole number (milliseconds); 0 ms is used"},
      {"", "15000000", 0, "", "MinIntervalMs=15000000 in @: not in range 0 to 600000 (milliseconds); 0 ms is used"},
      {"100", "300", 100, "variable"},
      {"0", "300", 0, "variable"},
      {"x", "300", 300, "file", "TARVO_MIN_INTERVAL_MS=x: not a whole number (milliseconds); 300 ms is used"},
      {"x", "y", 0, "",
       "TARVO_MIN_INTERVAL_MS=x: not a whole number (milliseconds); 0 ms is used\n"
       "MinIntervalMs=y in @: not a whole number (milliseconds); 0 ms is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("variable \"") + c.variable + "\", tarvo.ini " + (c.iniValue ? c.iniValue : "(none)"));
    std::error_code error;
    std::filesystem::remove(ini, error);
    if (c.iniValue != nullptr) test_support::WriteFile(ini, std::string("[Store]\nMinIntervalMs=") + c.iniValue + "\n");
    platform::SetEnvironmentValue(kMinIntervalVariable, c.variable);
    const IntervalSetting setting = ResolveMinInterval(folder.path().string());
    EXPECT_EQ(setting.milliseconds, c.interval);
    const std::string source = std::string(c.source) == "variable" ? kMinIntervalVariable
                               : std::string(c.source) == "file"   ? ini
                                                                   : "";
    EXPECT_EQ(setting.source, source);
    EXPECT_TRUE(setting.problem.ok());
    EXPECT_EQ(setting.warning, ReplaceAll(c.warning, "@", ini));
  }
  platform::SetEnvironmentValue(kMinIntervalVariable, "");
}

// A store address that would fail every code is named with the reason; a password in it is never
// shown.
TEST(StoreAddress, IsCheckedAndShownWithoutItsPassword) {
  struct Case {
    const char* url;
    const char* problem;  // "" none
    const char* shown;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "", "http://127.0.0.1:8080"},
      {"HTTPS://store.example/", "", "HTTPS://store.example/"},
      {"http://[::1]:80", "", "http://[::1]:80"},
      {"https://alice:S3cret@store.example", "", "https://store.example"},
      // Unencoded, an "@" of a password leaves the download no host it can read.
      {"https://alice:p@ss@store.example:8443/x?y=@", "two \"@\" before the host (in a user name or password, write \"@\" as %40)",
       "https://store.example:8443/x?y=@"},
      {"https://alice:p%40ss@store.example:8443", "", "https://store.example:8443"},
      {"http://bob@store.example", "", "http://store.example"},
      {"http://store.example/a@b", "", "http://store.example/a@b"},
      {"http://store example", "a space or control character", "http://store example"},
      {"http://store.example\t", "a space or control character", "http://store.example\t"},
      {"ftp://store.example", "scheme other than http or https", "ftp://store.example"},
      {"store.example", "scheme other than http or https", "store.example"},
      {"http://", "no host", "http://"},
      {"http:///netstore", "no host", "http:///netstore"},
      {"https://alice:S3cret@", "no host", "https://"},
      {"http://:8080", "no host", "http://:8080"},
      {"http://store.example:80a", "port not a number", "http://store.example:80a"},
      {"http://store.example:", "port not a number", "http://store.example:"},
      {"http://store.example:99999", "port beyond 65535", "http://store.example:99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(StoreUrlProblem(c.url), c.problem);
    EXPECT_EQ(UrlWithoutCredentials(c.url), c.shown);
  }
  // A refused address in a message: a password that ends the host early (its unencoded "/") is
  // not shown either.
  const struct {
    const char* url;
    const char* shown;
  } refused[] = {
      {"http://alice:pa/ssW0rdX@127.0.0.1:18431", "http://...@127.0.0.1:18431"},
      {"http://alice:S3cret@store example", "http://store example"},
      {"http://store.example:80a", "http://store.example:80a"},
  };
  for (const auto& r : refused) {
    EXPECT_NE(StoreUrlProblem(r.url), "") << r.url;
    EXPECT_EQ(AddressForMessage(r.url), r.shown);
  }
  // The warning names where the address was set, and never its password.
  platform::SetEnvironmentValue(kStoreUrlVariable, "http://alice:S3cret@store example");
  const StoreSetting fromVariable = ResolveStoreSetting("/nonexistent");
  EXPECT_EQ(fromVariable.warning,
            "Store address \"http://store example\" (TARVO_STORE_URL): a space or control character");
  platform::SetEnvironmentValue(kStoreUrlVariable, "");
  const test_support::TempDir folder;
  const std::string ini = (folder.path() / kPluginSettingsFile).string();
  test_support::WriteFile(ini, "[Store]\nBaseUrl=gopher://store.example\n");
  EXPECT_EQ(ResolveStoreSetting(folder.path().string()).warning,
            "Store address \"gopher://store.example\" (BaseUrl in " + ini + "): scheme other than http or https");
  test_support::WriteFile(ini, "[Store]\nBaseUrl=https://store.example\n");
  EXPECT_EQ(ResolveStoreSetting(folder.path().string()).warning, "");
}

// TARVO_DOWNLOAD_TIMEOUT: whole seconds from 1 to 600; anything else is named and 60 s is used.
TEST(DownloadTimeout, TakesWholeSecondsOrSaysWhyNot) {
  struct Case {
    const char* value;
    std::int64_t seconds;
    const char* warning;
  };
  const Case cases[] = {
      {"", 60, ""},
      {"5", 5, ""},
      {" 600 ", 600, ""},
      {"0", 60, "TARVO_DOWNLOAD_TIMEOUT=0: not in range 1 to 600 (seconds); 60 s is used"},
      {"601", 60, "TARVO_DOWNLOAD_TIMEOUT=601: not in range 1 to 600 (seconds); 60 s is used"},
      {"-3", 60, "TARVO_DOWNLOAD_TIMEOUT=-3: not in range 1 to 600 (seconds); 60 s is used"},
      {"abc", 60, "TARVO_DOWNLOAD_TIMEOUT=abc: not a whole number (seconds); 60 s is used"},
      {"2.5", 60, "TARVO_DOWNLOAD_TIMEOUT=2.5: not a whole number (seconds); 60 s is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    platform::SetEnvironmentValue(platform::kDownloadTimeoutVariable, c.value);
    EXPECT_EQ(platform::DownloadTimeout(), std::chrono::seconds(c.seconds));
    EXPECT_EQ(platform::DownloadTimeoutWarning(), c.warning);
  }
  platform::SetEnvironmentValue(platform::kDownloadTimeoutVariable, "");
}

TEST(CommaText, ReadsBackWhatTheResultLineWrites) {
  std::array<std::string, 68> columns;
  columns[0] = "9784861203312";
  columns[1] = "星の庭"_sj;
  columns[3] = "a \"quoted\" word";
  columns[5] = "x,y";
  columns[9] = "two\tparts";
  columns[16] = "http://127.0.0.1/p?a=1&b=2";
  columns[35] = "ソ"_sj;  // 0x83 0x5C: the trail byte is a backslash
  columns[67] = "\"";
  const std::vector<std::string> back = host::SplitCommaText(JoinCommaText(columns));
  ASSERT_EQ(back.size(), columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) EXPECT_EQ(back[k], columns[k]) << "column " << k;
}

TEST(CommaText, SplitsPlainAndQuotedColumns) {
  EXPECT_EQ(host::SplitCommaText(""), std::vector<std::string>{""});
  EXPECT_EQ(host::SplitCommaText("a,,\"b c\",\"\"\"\""), (std::vector<std::string>{"a", "", "b c", "\""}));
  EXPECT_EQ(host::SplitCommaText("a,"), (std::vector<std::string>{"a", ""}));
}

TEST(GetInfo, CutsEachTextToTheBufferAndNeverWritesPastIt) {
  struct Case {
    int bufferSize;
    std::size_t written;  // bytes of each text kept (the zero byte follows); npos: nothing written
  };
  const Case cases[] = {
      {0, npos}, {0x10000, npos}, {0x7FFF0000, npos}, {1, 0}, {5, 4}, {0x10005, 4}, {64, 64},
  };
  const std::string_view texts[] = {"DownlaodFunc", "ISBN検索 tarvo"_sj, "tarvo developers", identity::kVersion, "3"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferSize);
    std::array<std::array<char, 80>, 5> buffers;
    for (auto& b : buffers) b.fill('Z');
    GetInfo(buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data(), buffers[4].data(),
            c.bufferSize);
    for (std::size_t k = 0; k < 5; ++k) {
      if (c.written == npos) {
        EXPECT_EQ(buffers[k][0], 'Z');
        continue;
      }
      const std::size_t n = std::min(c.written, texts[k].size());
      EXPECT_EQ(std::string_view(buffers[k].data(), n), texts[k].substr(0, n));
      EXPECT_EQ(buffers[k][n], '\0');
      EXPECT_EQ(buffers[k][n + 1], 'Z');
    }
  }
}

}  // namespace
}  // namespace tarvo
