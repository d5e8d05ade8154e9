// The rules on codes and links that decide what a batch searches for and follows.
#include <gtest/gtest.h>

#include <array>

#include "abi/identity.h"
#include "plugin/code_forms.h"
#include "plugin/driver.h"
#include "platform/platform.h"
#include "record/book_record.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "store/search_page.h"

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
