// The parser against a plain reading of its rules (support/plain_page_rules.h), on many small
// generated pages: both must leave the same record.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dictionaries/dictionaries.h"
#include "normalise/authors.h"
#include "normalise/credits.h"
#include "platform/platform.h"
#include "platform/stop_token.h"
#include "record/book_record.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "store/product_page.h"
#include "support/plain_page_rules.h"
#include "support/temp_files.h"

namespace tarvo {

// The record's fields.
using columns::kAuthor1, columns::kAuthor1Kana, columns::kAuthor2, columns::kAuthor2Kana, columns::kOtherAuthors,
      columns::kPrice, columns::kDescription, columns::kAuthor1Note;
namespace {

using test_support::TempDir;
using test_support::WriteFile;

std::string Sjis(std::string_view utf8) { return platform::Utf8ToCp932(utf8); }
std::string Show(std::string_view sjis) { return platform::Cp932ToUtf8(sjis); }

// ---- Generated pages --------------------------------------------------------------------------

// Names chosen for what assignment does with them: repeats, names inside other names, a reading
// with no name, names that end in a space once their reading is cut off (Trim takes that space
// from the end of OtherAuthors, so the same name is not found again), names the dictionary maps
// to an empty, a blank or a space-ended name, role words, and names that are not credited.
constexpr std::array<std::string_view, 22> kNames = {
    "甲", "乙", "丙", "甲乙", "乙丙丁", "月城 遥", "七瀬ひなた", "［よみ］", "丁：［てい］", "戊　［ぼ］",
    "己著［き］", "庚（イラスト）", "辛〔訳〕", "その他", "他", "空名", "空白", "末尾", "長名", "甲&nbsp;",
    "壬／癸", "ｱｲｳ",
};

// AuthDB.dat for the names above (UTF-8 here).
constexpr std::string_view kDictionary =
    "|空名||クウメイ|空の名前|\r\n"
    "|空白|  |クウハク||\r\n"
    "|末尾|末尾 |マツビ|メモ|\r\n"
    "|長名|甲乙丙丁戊己庚辛|チョウメイ||\r\n"
    "|乙|乙|オツ|乙の注記|\r\n";

class PageGenerator {
 public:
  explicit PageGenerator(unsigned seed) : random_(seed) {}

  std::vector<std::string> Lines() {
    std::vector<std::string> lines{"<h1 class=\"stTitle\">星の栞 (青嵐文庫) (3)</h1>"};
    const std::size_t n = Pick(14) + 2;
    for (std::size_t k = 0; k < n; ++k) lines.push_back(Line());
    for (std::size_t k = Pick(3); k > 0; --k) lines.push_back("</html>");
    return lines;
  }

 private:
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  std::string Credits() {
    std::string out;
    for (std::size_t k = Pick(3) + 1; k > 0; --k) {
      if (!out.empty()) out += Pick(2) == 0 ? ", " : "／";
      out += "<a href=\"/a/" + std::to_string(Pick(9)) + "\">" + std::string(kNames[Pick(kNames.size())]) + "</a>";
    }
    if (Pick(3) == 0) out += "（著）";
    return out;
  }

  std::string Line() {
    switch (Pick(16)) {
      case 0:
      case 1:
      case 2:
        return "<p class=\"stAuthor\"><span>" + Credits() + "</span></p>";
      case 3:
      case 4:
        return "<p>" + Credits() + "</p>";
      case 5:
        return "<!-- .stOverview--></div>";
      case 6:
        return "<p class=\"stAuthor\"><span>" + Credits() + "<!-- .stOverview--></div>";
      case 7:
        return "<p class=\"stPrice02\">定価<span>" + std::to_string(1000 + Pick(900)) + "</span>円</p>";
      case 8:
        return "<span class=\"stPrice\">" + std::to_string(500 + Pick(400)) + "</span>";
      case 9:
        return "<button id=\"dy_put_cart\"></button>";
      case 10:
        return "<p class=\"stText\">本文 <a href=\"/x\">続き</a>" + std::string(Pick(40), 'x') + "</p>";
      case 11:
        return "<h2>商品説明</h2>";
      case 12:
        return "<div class=\"pbNested\">";
      case 13:
        return "<td>一<BR>" + std::string(Pick(30), 'y') + "<br><br>二　三</td>";
      case 14:
        return "<p class=\"stAuthor\"><span>";
      default:
        return "<p>ただの行</p>";
    }
  }

  std::mt19937 random_;
};

struct Record {
  std::string author1, kana1, note1, author2, kana2, others, price, description;
  bool operator==(const Record&) const = default;
};

Record Take(const BookRecord& b) {
  return {b[kAuthor1], b[kAuthor1Kana], b[kAuthor1Note], b[kAuthor2], b[kAuthor2Kana], b[kOtherAuthors], b[kPrice], b[kDescription]};
}

void Put(const Record& r, BookRecord& b) {
  b[kAuthor1] = r.author1;
  b[kAuthor1Kana] = r.kana1;
  b[kAuthor1Note] = r.note1;
  b[kAuthor2] = r.author2;
  b[kAuthor2Kana] = r.kana2;
  b[kOtherAuthors] = r.others;
  b[kPrice] = r.price;
  b[kDescription] = r.description;
}

std::string Describe(const Record& r) {
  return "Author1 [" + Show(r.author1) + "] Kana1 [" + Show(r.kana1) + "] Note1 [" + Show(r.note1) + "] Author2 [" +
         Show(r.author2) + "] Kana2 [" + Show(r.kana2) + "] Others [" + Show(r.others) + "] Price [" + r.price +
         "] Description [" + Show(r.description) + "]";
}

// Author fields a caller might have left in the record: the parser does not clear them.
Record StartingRecord(unsigned seed) {
  switch (seed % 9) {
    case 1:
      return {"", "", "", Sjis("乙"), "", "", "", ""};
    case 2:
      return {Sjis("甲"), "", "", "", "", Sjis("\r\n 丙 \t"), "", ""};
    case 3:
      return {"", "", "", "", "", Sjis("  丁 "), "", Sjis("前の説明")};
    case 4:
      return {"", "", "", "", "", " \t", "", ""};
    case 5:
      return {Sjis("甲乙丙丁"), Sjis("コウ"), "", "", "", Sjis("戊 \r\n"), "", ""};
    default:
      return {};
  }
}

class PageRuleReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override { page_ = (dir_.path() / "Temp.html").string(); }

  void UseDictionary(bool on) {
    const std::filesystem::path file = dir_.path() / "AuthDB.dat";
    WriteFile(file, on ? Sjis(kDictionary) : "");
    ASSERT_TRUE(authors_.Refresh(file.string()).ok());
  }

  // The parser's record and the plain reading's record of the page with these lines.
  void Compare(const std::vector<std::string>& lines, const Record& start = {}) {
    std::string utf8;
    std::vector<std::string> sjis;
    for (const std::string& line : lines) {
      utf8 += line + "\n";
      sjis.push_back(Sjis(line));
    }
    WriteFile(page_, utf8);
    book_ = BookRecord{};
    Put(start, book_);
    const platform::StatusOr<bool> read = ParseProductPage(page_, ParseContext{authors_, platform::StopToken()}, book_);
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read.value());
    const Record parsed = Take(book_);
    BookRecord plainBook;
    Put(start, plainBook);
    test_support::PlainReader(sjis, authors_, plainBook).Read();
    const Record plain = Take(plainBook);
    if (parsed != plain) {
      ADD_FAILURE() << "page:\n" << utf8 << "parsed: " << Describe(parsed) << "\nplain:  " << Describe(plain);
    }
  }

  TempDir dir_;
  std::string page_;
  DictionaryFile authors_;
  BookRecord book_;
};

TEST_F(PageRuleReferenceTest, GeneratedPagesGiveThePlainRecord) {
  for (bool dictionary : {false, true}) {
    UseDictionary(dictionary);
    for (unsigned seed = 0; seed < 1500; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (dictionary ? " with dictionary" : ""));
      Compare(PageGenerator(seed).Lines(), StartingRecord(seed));
      if (HasFailure()) return;
    }
  }
}

// Enough distinct names to pass the limit, and author markers inside the block that read it
// again: the assignment stops at the same name either way.
TEST_F(PageRuleReferenceTest, AssignmentStopsAtTheLimit) {
  UseDictionary(false);
  std::vector<std::string> lines{"<h1 class=\"stTitle\">星の栞</h1>"};
  std::string name(200, 'n');
  for (int k = 0; k < 400; ++k) {
    name.replace(0, 4, std::to_string(1000 + k));
    const std::string credits = "<a href=\"/a\">" + name + "</a>, <a href=\"/b\">丁：［てい］</a>";
    lines.push_back(k % 100 == 0 ? "<p class=\"stAuthor\"><span>" + credits : "<p>" + credits + "</p>");
  }
  lines.push_back("</body>");
  lines.push_back("</html>");
  Compare(lines);
  EXPECT_GE(book_[kOtherAuthors].size() + book_[kAuthor1].size() + book_[kAuthor2].size(), kAssignedNamesLimit);
  EXPECT_LT(book_[kOtherAuthors].size(), kAssignedNamesLimit + 300);
}

}  // namespace
}  // namespace tarvo
