// The author-block, price and description rules of the product page, read the plain way, for
// tests and fuzz targets to hold the parser against.
//
// The parser reads each author block once and repeats only the assignments that can still change
// something, and builds a description block only when something looks at it. Here every author
// marker reads its block to the block's end again, every assignment searches everything assigned
// so far, every description marker builds its block and every paragraph is read: slow on a big
// page, and obviously the rule.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionaries/dictionaries.h"
#include "normalise/authors.h"
#include "normalise/credits.h"
#include "record/book_record.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "text/markup.h"

namespace tarvo::test_support {

// AssignAuthors with every slot allowed and no prefix, for these credits.
inline void PlainAssign(const std::vector<Credit>& credits, BookRecord& b) {
  for (const Credit& c : credits) {
    if (b[columns::kAuthor1].size() + b[columns::kAuthor2].size() + Trim(b[columns::kOtherAuthors]).size() >=
        kAssignedNamesLimit) {
      break;
    }
    const std::string assigned = b[columns::kAuthor1] + "\r\n" + b[columns::kAuthor2] + "\r\n" + b[columns::kOtherAuthors];
    if (ContainsBytes(assigned, c.name)) continue;
    if (b[columns::kAuthor1].empty()) {
      b[columns::kAuthor1] = c.name;
      b[columns::kAuthor1Kana] = c.reading;
      b[columns::kAuthor1Note] = c.note;
    } else if (b[columns::kAuthor2].empty()) {
      b[columns::kAuthor2] = c.name;
      b[columns::kAuthor2Kana] = c.reading;
    } else {
      b[columns::kOtherAuthors] += "\r\n" + c.name;
    }
  }
  b[columns::kOtherAuthors] = Trim(b[columns::kOtherAuthors]);
}

// The lines of a page (Shift-JIS, as the parser splits them) into Author1, Author1Kana,
// Author1Note, Author2, Author2Kana, OtherAuthors, Price and Description of `book`, as a page
// with a title line leaves them.
class PlainReader {
 public:
  PlainReader(std::vector<std::string> lines, const DictionaryFile& authors, BookRecord& book)
      : lines_(std::move(lines)), authors_(authors), book_(book) {}

  void Read() {
    if (lines_.size() < 3) return;
    for (std::size_t i = 0; i + 2 < lines_.size(); ++i) CheckLine(i);
    book_[columns::kDescription] = Trim(ReplaceAll(book_[columns::kDescription], "　"_sj, " "));
  }

 private:
  bool Has(std::size_t i, std::string_view marker) const { return ContainsBytes(lines_[i], marker); }

  void CheckLine(std::size_t i) {
    BookRecord& b = book_;
    if (Has(i, "<p class=\"stAuthor\"><span>")) ReadAuthorBlock(i);
    if (Has(i, "<span class=\"stPrice\">") && !cart_) {
      b[columns::kPrice] = GetBetween(lines_[i], "<span class=\"stPrice\">", "</span>");
    }
    if (Has(i, "<p class=\"stText\">")) {
      const std::string paragraph = StripTags(lines_[i]);
      if (paragraph.size() > b[columns::kDescription].size()) b[columns::kDescription].append("\r\n").append(paragraph);
    }
    if (Has(i, "商品説明"_sj)) ReadDescriptionBlock(i + 1);
    if (Has(i, "dy_put_cart")) cart_ = true;
  }

  void ReadAuthorBlock(std::size_t first) {
    for (std::size_t k = first; k < lines_.size() && !Has(k, "<!-- .stOverview--></div>"); ++k) {
      std::string x = RemoveEach(lines_[k], {"\t", "\r\n", "<br>"});
      if (ContainsBytes(x, "stPrice02")) {
        x = GetBetween(x, "<span>", "</span>");
        book_[columns::kPrice] = x;
      }
      if (ContainsBytes(x, "stText") || !ContainsBytes(x, "<a href=\"")) continue;
      std::string c = RemoveEach(lines_[k], {"\t", "\r\n", "<br>", " ", "（著）"_sj});
      c = StripTags(ReplaceAll(c, ",", "／"_sj));
      CreditList credits;
      ParseAuthorCredits(c, credits);
      PlainAssign(ReadCredits(credits, authors_), book_);
    }
  }

  void ReadDescriptionBlock(std::size_t first) {
    std::string x;
    for (std::size_t k = first; k < first + 10 && k < lines_.size() && !Has(k, "pbNested"); ++k) x.append(lines_[k]);
    x = RemoveEach(x, {"\t", "\r\n"});
    x = ReplaceAllIgnoreCase(x, "<br>", "\r\n");
    x = ReplaceAllIgnoreCase(x, "</td>", "\r\n");
    x = RemoveAll(StripTags(x), " ");
    x = ReplaceAll(x, "　"_sj, " ");
    book_[columns::kDescription] = ReplaceAll(x, "\r\n\r\n", "\r\n");
  }

  std::vector<std::string> lines_;
  const DictionaryFile& authors_;
  BookRecord& book_;
  bool cart_ = false;
};

}  // namespace tarvo::test_support
