// The store texts: which overrides are refused and why, and the line markers found with the
// texts in effect.
#include "store/page_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

TEST(MarkerOverrides, EachRefusalNamesTheKeyAndKeepsTheDefault) {
  struct Case {
    const char* key;
    std::string text;
    const char* problem;  // nullptr: taken
  };
  const Case cases[] = {
      {"Title", "<h1 class=\"bkTitle\">", nullptr},
      {"title", "<h1 class=\"bkTitle\">", nullptr},  // keys compare as tarvo.ini's do
      {"Price", "", "tarvo.ini [Markers] Price: empty; the default is used"},
      {"Price", std::string(200, 'x'), nullptr},
      {"Price", std::string(201, 'x'), "tarvo.ini [Markers] Price: longer than 200 bytes; the default is used"},
      {"Label", "a\rb", "tarvo.ini [Markers] Label: holds a line break (CR or LF); the default is used"},
      {"Label", "a\nb", "tarvo.ini [Markers] Label: holds a line break (CR or LF); the default is used"},
      {"SearchPath", "/find?isbn={isbn13}", nullptr},
      {"SearchPath", "/find?isbn=", "tarvo.ini [Markers] SearchPath: needs exactly one {isbn13}; the default is used"},
      {"SearchPath", "/find/{isbn13}/{isbn13}",
       "tarvo.ini [Markers] SearchPath: needs exactly one {isbn13}; the default is used"},
      // A search path that would say more than a path: another host or port after the store's
      // address, a user before another host, a scheme, a control character.
      {"SearchPath", "@127.0.0.1:9/netstore/search_10{isbn13}.html",
       "tarvo.ini [Markers] SearchPath: not a path on the store: does not begin with \"/\"; the default is used"},
      {"SearchPath", ":9/netstore/search_10{isbn13}.html",
       "tarvo.ini [Markers] SearchPath: not a path on the store: does not begin with \"/\"; the default is used"},
      {"SearchPath", ".evil.example/netstore/search_10{isbn13}.html",
       "tarvo.ini [Markers] SearchPath: not a path on the store: does not begin with \"/\"; the default is used"},
      {"SearchPath", "//evil.example/{isbn13}",
       "tarvo.ini [Markers] SearchPath: not a path on the store: begins with \"//\"; the default is used"},
      {"SearchPath", "/\\evil.example/{isbn13}",
       "tarvo.ini [Markers] SearchPath: not a path on the store: begins with \"/\\\"; the default is used"},
      {"SearchPath", "/x@evil.example/{isbn13}",
       "tarvo.ini [Markers] SearchPath: not a path on the store: holds \"@\"; the default is used"},
      {"SearchPath", "/go?to=http://evil.example/{isbn13}",
       "tarvo.ini [Markers] SearchPath: not a path on the store: holds a scheme (\"://\"); the default is used"},
      {"SearchPath", "/find\t{isbn13}",
       "tarvo.ini [Markers] SearchPath: not a path on the store: holds a control character; the default is used"},
      // Resolved by the download, dot segments could make the path begin with "//" after all.
      {"SearchPath", "/..//127.0.0.1:9/{isbn13}",
       "tarvo.ini [Markers] SearchPath: not a path on the store: holds a \"..\" segment; the default is used"},
      {"SearchPath", "/a/./..//evil.example/{isbn13}",
       "tarvo.ini [Markers] SearchPath: not a path on the store: holds a \".\" segment; the default is used"},
      {"SearchPath", "/find/{isbn13}?from=..", nullptr},
      {"SearchPath", "/find..x/{isbn13}", nullptr},
      // A two-byte character whose second byte is "@" (0x40) or "\\" (0x5C) is no "@" or "\\".
      {"SearchPath", "/\x81\x40{isbn13}", nullptr},
      {"SearchPath", "/\x83\x5C/{isbn13}", nullptr},
      {"Titel", "x", "tarvo.ini [Markers] Titel: no such marker key; ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    const MarkerSettings s = ApplyMarkerOverrides({{c.key, c.text}}, "/opt/plugin/tarvo.ini");
    const MarkerIndex k = MarkerWithKey(c.key);
    if (c.problem == nullptr) {
      EXPECT_TRUE(s.problems.empty());
      EXPECT_EQ(s.markers.Text(k), c.text);
      EXPECT_EQ(s.sources[k], "/opt/plugin/tarvo.ini");
      continue;
    }
    EXPECT_EQ(s.problems, std::vector<std::string>{c.problem});
    for (unsigned i = 0; i < kStoreTextCount; ++i) {
      EXPECT_EQ(s.markers.Text(static_cast<MarkerIndex>(i)), kPageMarkers[i].text);
      EXPECT_EQ(s.sources[i], "");
    }
  }
}

TEST(MarkerOverrides, FirstOfAKeyGivenTwiceCounts) {
  const MarkerSettings s = ApplyMarkerOverrides({{"Cover", "image/avif"}, {"COVER", "image/png"}}, "tarvo.ini");
  EXPECT_EQ(s.markers.Text(kCoverMarker), "image/avif");
  EXPECT_TRUE(s.problems.empty());
}

// The one-pass search finds overridden markers as it finds the defaults, a marker of one byte
// included, also as a line's last byte (the pass looks at pairs of bytes).
TEST(MarkerOverrides, LinesAreSearchedWithTheTextsInEffect) {
  StoreMarkers markers;
  markers.Set(kTitleMarker, "<h1 class=\"bkTitle\">");
  markers.Set(kCartMarker, "#");
  struct Case {
    const char* line;
    MarkerSet found;
  };
  const Case cases[] = {
      {"<h1 class=\"bkTitle\">x</h1>", Bit(kTitleMarker)},
      {"<h1 class=\"stTitle\">x</h1>", 0},
      {"#", Bit(kCartMarker)},
      {"a#", Bit(kCartMarker)},
      {"#<h1 class=\"bkTitle\">", static_cast<MarkerSet>(Bit(kCartMarker) | Bit(kTitleMarker))},
      {"<span class=\"stPrice\">1</span>", Bit(kPriceMarker)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(markers.In(c.line), c.found);
  }
}

}  // namespace
}  // namespace tarvo
