// The page's line list made from the file a part at a time: whatever the parts, the same text
// as splitting the whole text into lines and joining them with CR LF.
#include "store/page_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "sjis/text.h"

namespace tarvo {
namespace {

TEST(PageListText, AnyPartsGiveTheLinesOfTheWholeTextJoined) {
  struct Case {
    std::string_view text, want;
  } cases[] = {
      {"", ""},
      {"a", "a\r\n"},
      {"a\n", "a\r\n"},
      {"a\r", "a\r\n"},
      {"a\r\n", "a\r\n"},
      {"a\n\rb", "a\r\n\r\nb\r\n"},
      {"\r\n\r\n", "\r\n\r\n"},
      {"a\r\rb\n\nc", "a\r\n\r\nb\r\n\r\nc\r\n"},
  };
  for (const Case& c : cases) {
    // Every way of cutting the text in two, also between the CR and the LF of one line end.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      std::string out;
      PageListText list;
      list.Add(c.text.substr(0, cut), out);
      list.Add(c.text.substr(cut), out);
      list.Finish(out);
      EXPECT_EQ(out, c.want) << ::testing::PrintToString(std::string(c.text)) << " cut at " << cut;
    }
  }
  // Random texts of line ends and letters, in random parts.
  std::mt19937 random(31);
  constexpr std::string_view kBytes = "\r\n\r\nab";
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    for (std::size_t k = random() % 60; k > 0; --k) text.push_back(kBytes[random() % kBytes.size()]);
    std::string out;
    PageListText list;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t part = random() % 5;
      list.Add(std::string_view(text).substr(at, part), out);
      at += part;
    }
    list.Finish(out);
    ASSERT_EQ(out, JoinLines(SplitLines(text))) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tarvo
