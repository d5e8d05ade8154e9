#include "library/library_book.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "normalise/authors.h"
#include "normalise/credits.h"
#include "normalise/release_date.h"
#include "normalise/title.h"
#include "record/book_record.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "text/charset.h"
#include "text/markup.h"

namespace tarvo {

// The record's fields.
using columns::kTitle, columns::kTitleKana, columns::kSubtitle, columns::kVolume, columns::kAuthor1,
      columns::kAuthor1Kana, columns::kAuthor2, columns::kAuthor2Kana, columns::kPublisher, columns::kLabel,
      columns::kBookSize, columns::kPageUrl, columns::kPrice, columns::kPages, columns::kImageUrl;

namespace {

constexpr std::string_view kWideSpace = "　"_sj;

// A record is read for at most this many creators and this much of its statement of
// responsibility: far beyond any book, and what keeps a hostile answer's time linear.
constexpr std::size_t kMaxCreators = 1000;
constexpr std::size_t kMaxStatementBytes = 64 * 1024;

// ---- Spaces and separators ------------------------------------------------------------------

// `text` without the ASCII blanks (bytes up to 0x20) and full-width spaces at its ends.
std::string TrimSpaces(std::string_view text) {
  std::string_view t = text;
  for (;;) {
    if (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20) {
      t.remove_prefix(1);
    } else if (StartsWith(t, kWideSpace)) {
      t.remove_prefix(kWideSpace.size());
    } else {
      break;
    }
  }
  for (;;) {
    if (!t.empty() && static_cast<unsigned char>(t.back()) <= 0x20) {
      t.remove_suffix(1);
    } else if (EndsWith(t, kWideSpace) && IsCharStart(t, t.size() - kWideSpace.size())) {
      t.remove_suffix(kWideSpace.size());
    } else {
      break;
    }
  }
  return std::string(t);
}

// `text` without any ASCII or full-width space.
std::string WithoutSpaces(std::string_view text) { return RemoveEach(text, {" ", kWideSpace}); }

// The pieces of `text` between the separators (character search), in order, empty ones too.
// Each separator's next place is searched again only once the split has passed it, so the time is
// linear in the text however many pieces it holds.
std::vector<std::string_view> SplitAt(std::string_view text, std::initializer_list<std::string_view> separators) {
  std::vector<std::string_view> pieces;
  std::vector<std::size_t> next;  // by separator: its next place, npos when there is none
  for (std::string_view s : separators) next.push_back(FindChar(text, s, 0));
  std::size_t from = 0;
  for (;;) {
    std::size_t at = npos;
    std::size_t length = 0;
    std::size_t k = 0;
    for (std::string_view s : separators) {
      if (next[k] != npos && next[k] < from) next[k] = FindChar(text, s, from);
      if (next[k] != npos && (at == npos || next[k] < at)) {
        at = next[k];
        length = s.size();
      }
      ++k;
    }
    if (at == npos) break;
    pieces.push_back(text.substr(from, at - from));
    from = at + length;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

// A title and the subtitle after it: the catalogue writes "title : subtitle"; the colon may come
// full-width, and the spaces around it full-width too. A colon without spaces belongs to the
// title ("Re：..."). Where the text has no such colon, `before` is all of it.
struct TitleParts {
  std::string before;
  std::string after;
};
TitleParts SplitTitle(std::string_view text) {
  static constexpr std::string_view kSeparators[] = {" : ", " ： "_sj, "　：　"_sj, " ：　"_sj, "　： "_sj,
                                                     " :　"_sj, "　: "_sj, "　:　"_sj};
  std::size_t at = npos;
  std::size_t length = 0;
  for (std::string_view s : kSeparators) {
    const std::size_t p = FindChar(text, s);
    if (p != npos && (at == npos || p < at)) {
      at = p;
      length = s.size();
    }
  }
  if (at == npos) return {TrimSpaces(text), {}};
  return {TrimSpaces(text.substr(0, at)), TrimSpaces(text.substr(at + length))};
}

// ---- Creators -------------------------------------------------------------------------------

// Life dates as an authority form ends in them: "1955-2009", "1985-", "-1600", "1900?-1950", in
// either width and with the hyphen in any of its forms. At least one digit; nothing but digits,
// hyphens, "?" and "." besides.
bool IsLifeDates(std::string_view component) {
  static constexpr Replacement kDashes[] = {{"－"_sj, "-"}, {"‐"_sj, "-"}, {"―"_sj, "-"}, {"～"_sj, "-"}, {"~", "-"}};
  const std::string t = ReplaceEach(ToHalfAlnum(TrimSpaces(component)), kDashes);
  bool digit = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '-' && c != '?' && c != '.') {
      return false;
    }
  }
  return digit;
}

// An authority form's components ("family, given, dates") without the life dates at the end.
std::vector<std::string_view> NameComponents(std::string_view text) {
  std::vector<std::string_view> parts = SplitAt(text, {",", "，"_sj});
  while (parts.size() > 1 && IsLifeDates(parts.back())) parts.pop_back();
  if (parts.size() == 1 && IsLifeDates(parts.back())) parts.clear();  // dates and nothing else
  return parts;
}

// A creator's name: its components joined without the comma and the spaces around it.
std::string CreatorName(std::string_view creator) {
  std::string name;
  for (std::string_view part : NameComponents(creator)) name.append(TrimSpaces(part));
  return name;
}

// A creator's reading without its comma: "ツキシロ, ハルカ" is "ツキシロ ハルカ".
std::string CreatorReading(std::string_view reading) {
  std::string out;
  for (std::string_view part : NameComponents(reading)) out.append(part);
  return TrimSpaces(out);
}

struct StatementEntry {
  std::string names;  // spaces removed
  std::string role;
};

// The entries of a statement that carry a role word, in order. Only the first kMaxStatementBytes
// are read: far more than any book's statement, and a bound on the work for each creator.
std::vector<StatementEntry> StatementEntries(std::string_view statement) {
  std::vector<StatementEntry> entries;
  const std::string head = CutToCharacters(statement, kMaxStatementBytes);
  for (std::string_view piece : SplitAt(head, {",", "，"_sj, ";", "；"_sj})) {
    const std::string entry = ReplaceAll(TrimSpaces(piece), kWideSpace, " ");
    const std::size_t last = entry.rfind(' ');
    if (last == npos) continue;  // a name alone carries no role
    const std::string role = RemoveEach(entry.substr(last + 1), {"[", "]", "［"_sj, "］"_sj});
    if (!role.empty()) entries.push_back(StatementEntry{WithoutSpaces(entry.substr(0, last)), role});
  }
  return entries;
}

// The role word the statement of responsibility gives the name `name` (spaces removed), or
// nothing. The statement lists "names role" entries separated by commas ("月城遥 著,七瀬ひなた
// イラスト,"); the role is the last word of an entry, brackets left out ("[著]"), and belongs to
// the entry whose other words, spaces removed, are the name, else to the first that holds it
// ("山田太郎・鈴木花子 著").
std::string RoleInStatement(const std::vector<StatementEntry>& entries, std::string_view name) {
  if (name.empty()) return {};
  for (const StatementEntry& e : entries) {
    if (e.names == name) return e.role;
  }
  for (const StatementEntry& e : entries) {
    if (FindChar(e.names, name) != npos) return e.role;
  }
  return {};
}

// The credits of one creator as the store's credit rules read them. The creator goes as the
// store's credit line gives a name ("name（role）", its spaces removed), so that the store's table
// of role words decides; a word that the table knows only in its colon notation ("作：name",
// "編集：name") is tried so next. A word the table does not know leaves a plain author.
std::vector<Credit> CreatorCredits(const std::string& name, std::string_view role, const DictionaryFile& authors) {
  const std::string plain = WithoutSpaces(name);
  std::vector<std::string> forms;
  if (!role.empty()) {
    forms.push_back(plain + std::string("（"_sj) + std::string(role) + std::string("）"_sj));
    forms.push_back(std::string(role) + std::string("："_sj) + plain);
  }
  forms.push_back(plain);
  for (std::size_t k = 0; k < forms.size(); ++k) {
    const bool last = k + 1 == forms.size();
    std::vector<Credit> credits;
    bool known = true;
    ForEachAuthorCreditAndRole(forms[k], [&](std::string&& item, std::string_view word) {
      known = known && !item.empty() && item.front() != '0';  // role code 0: no rule fired
      Credit credit = ReadCredit(item, authors);
      credit.role = word;
      credits.push_back(std::move(credit));
      return true;
    });
    if (last || (known && !credits.empty())) return credits;
  }
  return {};
}

// ---- Other fields ---------------------------------------------------------------------------

// The volume as the store's title rules find it in a title: read after a stand-in title, since a
// text that is nothing but the designation keeps it as its title. A designation the rules do not
// know still gives its digits, as a word of the store's title line does.
std::string VolumeOf(std::string_view volume) {
  BookRecord scratch;
  NormaliseTitle("- " + std::string(volume), scratch);
  if (!scratch[kVolume].empty()) return scratch[kVolume];
  const std::string half = ToHalfAlnum(volume);
  return HasDigit(half) ? DigitsOf(half) : std::string();
}

// dcterms:issued ("2024", "2024.5", "2024.5.10", "2024-05") in a form ParseReleaseDate reads:
// the dot notation, which a year alone takes too when a dot follows it.
std::string IssuedDate(std::string_view issued) {
  std::string date = ReplaceAll(RemoveEach(ToHalfAlnum(TrimSpaces(issued)), {"[", "]"}), "-", ".");
  if (date.find('.') == npos) date.push_back('.');
  return date;
}

// The first run of digits of dcndl:price ("1,400円", "本体1400円+税"), its thousands separators
// left out; empty when it has none.
std::string PriceDigits(std::string_view price) {
  const std::string half = ToHalfAlnum(price);
  std::string digits;
  for (std::size_t i = 0; i < half.size(); ++i) {
    const char c = half[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (!digits.empty() && c == ',' && i + 1 < half.size() && half[i + 1] >= '0' && half[i + 1] <= '9') {
      continue;
    } else if (!digits.empty()) {
      break;
    }
  }
  return digits;
}

// The number before the first "p" of dc:extent ("320p ; 19cm", "xii, 320p", "[8], 320p", "[320]p").
std::string PagesOf(std::string_view extent) {
  const std::string half = ToHalfAlnum(BeforeFirst(std::string(extent) + ";", ";"));
  for (std::size_t p = half.find('p'); p != npos; p = half.find('p', p + 1)) {
    std::size_t end = p;
    if (end > 0 && half[end - 1] == ']') --end;
    std::size_t begin = end;
    while (begin > 0 && half[begin - 1] >= '0' && half[begin - 1] <= '9') --begin;
    if (begin < end) return half.substr(begin, end - begin);
  }
  return {};
}

// The size after " ; " in dc:extent ("19cm"), half-width as the store writes its size; an
// accompanying item after " + " is left out.
std::string SizeOf(std::string_view extent) {
  const std::size_t semicolon = FindChar(extent, ";");
  if (semicolon == npos) return {};
  std::string size = ToHalfWidth(TrimSpaces(extent.substr(semicolon + 1)));
  if (const std::size_t plus = size.find(" +"); plus != npos) size = TrimSpaces(std::string_view(size).substr(0, plus));
  return CutToCharacters(size, 100);
}

// ---- ISBNs ----------------------------------------------------------------------------------

// The digits of an ISBN ("978-4-86120-331-2", "4-86120-331-X", "ISBN 4861203317"), its check
// character "X" upper-case, as one 13-digit number: an ISBN-10 with "978" before it and the
// check digit recomputed. A text that is no ISBN-10 comes back as its characters read so far.
std::string IsbnNumber(std::string_view text) {
  std::string half = ToHalfWidth(TrimSpaces(text));
  if (StartsWithIgnoreAsciiCase(half, "ISBN")) half = TrimSpaces(std::string_view(half).substr(4));
  if (StartsWith(half, ":")) half = TrimSpaces(std::string_view(half).substr(1));
  std::string digits;
  for (char c : half) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if ((c == 'X' || c == 'x') && digits.size() == 9) {
      digits.push_back('X');
    } else if (c != '-' && c != ' ') {
      break;
    }
  }
  if (digits.size() != 10) return digits;
  std::string number = "978" + digits.substr(0, 9);
  int sum = 0;
  for (std::size_t i = 0; i < number.size(); ++i) sum += (number[i] - '0') * (i % 2 == 0 ? 1 : 3);
  number.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
  return number;
}

// ---- Readings -------------------------------------------------------------------------------

// The reading of the creator whose name, spaces, commas and life dates removed, is `author`
// (spaces removed, and the role label that assignment leaves after a name: "水無瀬透 [翻訳]"),
// either as the record gives it or as the author dictionary spells it; the dictionary's reading
// first. Empty when no creator is that author.
std::string ReadingOfAuthor(const CatalogueRecord& record, std::string_view author, const DictionaryFile& authors) {
  if (EndsWith(author, "]") && IsCharStart(author, author.size() - 1)) {
    std::size_t open = npos;
    for (std::size_t p = FindChar(author, "["); p != npos; p = FindChar(author, "[", p + 1)) open = p;
    if (open != npos && open > 0) author = author.substr(0, open);
  }
  const std::string wanted = WithoutSpaces(author);
  if (wanted.empty()) return {};
  for (std::size_t k = 0; k < record.creators.size() && k < kMaxCreators; ++k) {
    const CatalogueCreator& creator = record.creators[k];
    const std::string name = WithoutSpaces(CreatorName(creator.name));
    if (name.empty()) continue;
    const Credit known = ReadCredit("0" + name, authors);
    if (name != wanted && WithoutSpaces(known.name) != wanted) continue;
    return known.reading.empty() ? CreatorReading(creator.reading) : known.reading;
  }
  return {};
}

}  // namespace

bool RecordCarriesIsbn(const CatalogueRecord& record, std::string_view isbn) {
  const std::string wanted = IsbnNumber(isbn);
  if (wanted.empty()) return false;
  for (const std::string& given : record.isbns) {
    if (IsbnNumber(given) == wanted) return true;
  }
  return false;
}

const CatalogueRecord* ChooseRecord(const std::vector<CatalogueRecord>& records, std::string_view isbn) {
  for (const CatalogueRecord& record : records) {
    if (RecordCarriesIsbn(record, isbn)) return &record;
  }
  return records.empty() ? nullptr : &records.front();
}

void FillBookFromRecord(const CatalogueRecord& record, const Dictionaries& dictionaries, BookRecord& book) {
  book.source = BookSource::kLibrary;
  const TitleParts title = SplitTitle(record.title);
  if (!title.before.empty()) book[kTitle] = title.before;
  if (!title.after.empty()) book[kSubtitle] = title.after;
  if (const std::string reading = SplitTitle(record.titleReading).before; !reading.empty()) book[kTitleKana] = reading;
  if (const std::string volume = VolumeOf(record.volume); !volume.empty()) book[kVolume] = volume;

  std::vector<Credit> credits;
  const std::vector<StatementEntry> statement = StatementEntries(record.statement);
  for (std::size_t k = 0; k < record.creators.size() && k < kMaxCreators; ++k) {
    const CatalogueCreator& creator = record.creators[k];
    const std::string name = CreatorName(creator.name);
    if (name.empty()) continue;
    for (Credit& credit : CreatorCredits(name, RoleInStatement(statement, WithoutSpaces(name)),
                                         dictionaries.Authors())) {
      if (credit.reading.empty()) credit.reading = CreatorReading(creator.reading);
      credits.push_back(std::move(credit));
    }
  }
  if (!credits.empty()) AuthorAssignment(book).Assign(credits, AuthorSlots{});

  // As on a product page: the publisher the record names replaces the one the publisher
  // dictionary gave before the lookup, written as the page's is (no spaces, at most 100 bytes).
  if (const std::string publisher = CutToCharacters(RemoveAll(TrimSpaces(record.publisher), " "), 100);
      !publisher.empty()) {
    book[kPublisher] = publisher;
  }
  // The series title, without the number in the series after " ; ".
  if (const std::string label = TrimSpaces(BeforeFirst(record.seriesTitle + ";", ";")); !label.empty()) {
    book[kLabel] = label;
  }
  if (!TrimSpaces(record.issued).empty()) ParseReleaseDate(IssuedDate(record.issued), book);
  if (const std::string price = PriceDigits(record.price); !price.empty()) book[kPrice] = price;
  if (const std::string pages = PagesOf(record.extent); !pages.empty()) book[kPages] = pages;
  if (const std::string size = SizeOf(record.extent); !size.empty()) book[kBookSize] = size;
  if (!record.link.empty()) book[kPageUrl] = record.link;
  book[kImageUrl].clear();
}

void FillReadingsFromRecord(const CatalogueRecord& record, std::string_view isbn, const Dictionaries& dictionaries,
                            BookRecord& book) {
  if (book[kTitleKana].empty() && RecordCarriesIsbn(record, isbn)) {
    book[kTitleKana] = SplitTitle(record.titleReading).before;
  }
  for (const auto& [author, reading] : {std::pair{kAuthor1, kAuthor1Kana}, std::pair{kAuthor2, kAuthor2Kana}}) {
    if (!book[reading].empty() || book[author].empty()) continue;
    book[reading] = ReadingOfAuthor(record, book[author], dictionaries.Authors());
  }
}

}  // namespace tarvo
