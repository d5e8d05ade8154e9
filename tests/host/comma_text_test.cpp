// The result line's columns as mardel reads them back from the plug-in's output file.
#include "host/basics/comma_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "record/book_record.h"
#include "sjis/literal.h"

namespace tarvo {
namespace {

TEST(CommaText, ReadsBackWhatTheResultLineWrites) {
  std::array<std::string, columns::kColumnCount> columns;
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

}  // namespace
}  // namespace tarvo
