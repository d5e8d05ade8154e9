/*
 * Turns a BookRecord, whose columns hold Shift-JIS text with "$$" for line breaks, into typed
 * values, and from them into JSON and CSV. Each typed:: accessor reads its column through
 * BookText, then trims it, parses a number, date or price, or splits author credits. kBookFields
 * pairs each output key with its type and accessor. BookJson, BookCsvHeadings and BookCsvCells all
 * walk that one table, so the JSON keys, CSV headings and cells stay in the same order. CSV cells
 * are made from the JSON values by CellOf.
 */
#include "host/formats/book_fields.h"

#include <map>

#include "host/basics/isbn.h"
#include "platform/platform.h"
#include "sjis/text.h"
#include "text/width.h"

namespace tarvo::host {

namespace {

using namespace columns;  // the record's field numbers

// The empty string is not all digits, so an empty column yields no number.
bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number of at most 15 digits; none for anything else.
std::optional<long long> WholeNumber(std::string_view digits) {
  // Fifteen digits keep value * 10 + digit well within long long. For example, "0012" gives 12,
  // while "12a", "-3" and a 16-digit string give none.
  if (!AllDigits(digits) || digits.size() > 15) return std::nullopt;
  long long value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A price as the page shows it, with its thousands separators ("1,430" or "1，430").
std::optional<long long> Yen(std::string_view text) {
  std::string digits(text);
  // Both the ASCII and the full-width comma are removed: "1,430" becomes "1430", then 1430. Any
  // other character, such as a currency sign, leaves no number.
  for (std::string_view separator : {",", "，"}) digits = ReplaceAll(digits, separator, "");
  return WholeNumber(digits);
}

// 3 gives "03" and 12 gives "12"; only months and days in range reach here.
std::string TwoDigits(long long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The release date from the host's year, month and day: as much of YYYY-MM-DD as is known.
std::optional<std::string> IsoDate(std::string_view year, std::string_view month, std::string_view day) {
  // Without a four-digit year there is no date at all. A month that is missing, longer than two
  // digits or outside 1 to 12 stops the date at the year, and likewise the day stops it at the
  // month. For example, ("2021", "4", "5") gives "2021-04-05", ("2021", "13", "5") gives "2021",
  // and ("2021", "4", "") gives "2021-04".
  if (year.size() != 4 || !AllDigits(year)) return std::nullopt;
  std::string date(year);
  const std::optional<long long> m = month.size() <= 2 ? WholeNumber(month) : std::nullopt;
  if (!m || *m < 1 || *m > 12) return date;
  date += "-" + TwoDigits(*m);
  const std::optional<long long> d = day.size() <= 2 ? WholeNumber(day) : std::nullopt;
  if (!d || *d < 1 || *d > 31) return date;
  return date + "-" + TwoDigits(*d);
}

// These overloads give each accessor's result a JSON form: text as is, an empty optional as null,
// and authors as an array of objects.
nlohmann::ordered_json Json(const std::string& text) { return text; }

template <typename T>
nlohmann::ordered_json Json(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json Json(const std::vector<BookAuthor>& authors) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const BookAuthor& a : authors) array.push_back({{"name", a.name}, {"reading", a.reading}, {"role", a.role}});
  return array;
}

// "name (role) / name": the authors in one CSV cell.
std::string AuthorsCell(const nlohmann::ordered_json& authors) {
  std::string cell;
  for (const nlohmann::ordered_json& a : authors) {
    if (!cell.empty()) cell += " / ";
    const std::string name = a["name"], role = a["role"];
    // Entries are joined with " / ", and a role is added in parentheses only when it is not empty,
    // e.g. "A (編) / B".
    cell += role.empty() ? name : name + " (" + role + ")";
  }
  return cell;
}

std::string CellOf(FieldType type, const nlohmann::ordered_json& value) {
  // A null value, i.e. a missing ISBN, date or number, becomes an empty cell.
  if (value.is_null()) return {};
  switch (type) {
    case FieldType::kText:
    case FieldType::kTextOrNull:
      return value.get<std::string>();
    case FieldType::kWholeOrNull:
      return std::to_string(value.get<long long>());
    case FieldType::kAuthors:
      return AuthorsCell(value);
  }
  return {};
}

// The order of this table is the order of the JSON keys and the CSV columns.
constexpr BookField kBookFields[] = {
    {"isbn13", FieldType::kTextOrNull, [](const BookRecord& r) { return Json(typed::Isbn13(r)); }},
    {"isbn10", FieldType::kTextOrNull, [](const BookRecord& r) { return Json(typed::Isbn10(r)); }},
    {"title", FieldType::kText, [](const BookRecord& r) { return Json(typed::Title(r)); }},
    {"subtitle", FieldType::kText, [](const BookRecord& r) { return Json(typed::Subtitle(r)); }},
    {"volume", FieldType::kText, [](const BookRecord& r) { return Json(typed::Volume(r)); }},
    {"volumeNumber", FieldType::kWholeOrNull, [](const BookRecord& r) { return Json(typed::VolumeNumber(r)); }},
    {"authors", FieldType::kAuthors, [](const BookRecord& r) { return Json(typed::Authors(r)); }},
    {"publisher", FieldType::kText, [](const BookRecord& r) { return Json(typed::Publisher(r)); }},
    {"label", FieldType::kText, [](const BookRecord& r) { return Json(typed::Label(r)); }},
    {"published", FieldType::kTextOrNull, [](const BookRecord& r) { return Json(typed::Published(r)); }},
    {"priceYen", FieldType::kWholeOrNull, [](const BookRecord& r) { return Json(typed::PriceYen(r)); }},
    {"pages", FieldType::kWholeOrNull, [](const BookRecord& r) { return Json(typed::Pages(r)); }},
    {"size", FieldType::kText, [](const BookRecord& r) { return Json(typed::Size(r)); }},
    {"description", FieldType::kText, [](const BookRecord& r) { return Json(typed::Description(r)); }},
    {"coverUrl", FieldType::kText, [](const BookRecord& r) { return Json(typed::CoverUrl(r)); }},
    {"pageUrl", FieldType::kText, [](const BookRecord& r) { return Json(typed::PageUrl(r)); }},
    // Last, so that the columns of a CSV read before the library came keep their places.
    {"titleReading", FieldType::kText, [](const BookRecord& r) { return Json(typed::TitleReading(r)); }},
    {"source", FieldType::kText, [](const BookRecord& r) { return Json(std::string(typed::Source(r))); }},
};

}  // namespace

// A trailing "[...]" becomes the role, with both brackets dropped. The role is taken only when the
// bracket does not open the text, so "[x]" stays a name. The bare suffix "その他" becomes the role
// only when something precedes it. The name is trimmed, and the reading is always left empty here.
BookAuthor SplitCredit(std::string_view credit) {
  // The role labels the credit rules append: " [word]", "[編・著]" or the bare "その他".
  constexpr std::string_view kOther = "その他";
  std::string_view name = credit;
  std::string role;
  if (name.ends_with("]")) {
    if (const std::size_t open = name.rfind('['); open != std::string_view::npos && open > 0) {
      role = name.substr(open + 1, name.size() - open - 2);
      name = name.substr(0, open);
    }
  } else if (name.ends_with(kOther) && name.size() > kOther.size()) {
    role = kOther;
    name.remove_suffix(kOther.size());
  }
  return {Trim(name), "", role};
}

// Each character is looked up among the half-width kana. A form whose mark equals the next
// character wins and also consumes that next character, so a half-width kana with its sound mark
// becomes one full-width character. Otherwise the unmarked form is used, or the character is kept
// as is. A matching half-width sign, apart from the space, then replaces the result.
std::string ToFullWidthKatakana(std::string_view utf8) {
  const std::u16string in = platform::Cp932ToUtf16(platform::Utf8ToCp932(utf8));
  std::u16string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i], next = i + 1 < in.size() ? in[i + 1] : 0;
    const width::KanaForm* plain = nullptr;
    const width::KanaForm* marked = nullptr;
    for (const width::KanaForm& k : width::kKana) {
      if (k.half != c) continue;
      if (k.mark == 0) plain = &k;
      if (k.mark != 0 && k.mark == next) marked = &k;
    }
    char16_t full = marked != nullptr ? marked->full : plain != nullptr ? plain->full : c;
    if (marked != nullptr) ++i;
    for (const width::SignForm& s : width::kSigns) {
      if (s.half == c && c != u' ') full = s.full;
    }
    out.push_back(full);
  }
  return platform::Cp932ToUtf8(platform::Utf16ToCp932(out));
}

std::string BookText(const BookRecord& record, Field field) {
  // "$$" is turned into a line break while the text is still Shift-JIS, and only then converted to
  // UTF-8.
  return platform::Cp932ToUtf8(ReplaceAll(ColumnText(record[field]), "$$", "\n"));  // a Shift-JIS search
}

namespace typed {

std::optional<std::string> Isbn13(const BookRecord& record) {
  // An empty result from CheckBookCode, for a column that is not a valid code, becomes null.
  std::string isbn = CheckBookCode(BookText(record, kIsbn));
  return isbn.empty() ? std::nullopt : std::optional<std::string>(std::move(isbn));
}

std::optional<std::string> Isbn10(const BookRecord& record) {
  const std::optional<std::string> isbn13 = Isbn13(record);
  // Only 978 ISBNs have an ISBN-10, so a 979 ISBN gives null.
  return isbn13 && isbn13->starts_with("978") ? std::optional<std::string>(Isbn13To10(*isbn13)) : std::nullopt;
}

std::string Title(const BookRecord& record) { return Trim(BookText(record, kTitle)); }
std::string Subtitle(const BookRecord& record) { return Trim(BookText(record, kSubtitle)); }
std::string Volume(const BookRecord& record) { return Trim(BookText(record, kVolume)); }
// A number is given only when the whole trimmed volume text is digits: "3" gives 3, but "3巻" gives
// null.
std::optional<long long> VolumeNumber(const BookRecord& record) { return WholeNumber(Volume(record)); }

std::vector<BookAuthor> Authors(const BookRecord& record) {
  // The names in a book's author fields are distinct (a name already there is not placed again):
  // a credit's role is found by its text, as its field shows it.
  std::map<std::string, std::string> roles;
  for (const Field field : {kAuthor1, kAuthor2, kOtherAuthors}) {
    for (const CreditRole& credit : record.Roles) {
      if (credit.field != field) continue;
      const std::string shown = RemoveEach(ColumnText(credit.name), {"\r", "\n"});
      // The key is the credit as its field shows it: CR and LF removed, "$$" turned into a line
      // break, converted to UTF-8 and trimmed. emplace does not overwrite, so for a repeated name
      // the first role found wins, in the order Author1, Author2, other authors.
      roles.emplace(Trim(platform::Cp932ToUtf8(ReplaceAll(shown, "$$", "\n"))), platform::Cp932ToUtf8(credit.role));
    }
  }
  const auto split = [&roles](std::string_view credit) {
    BookAuthor a = SplitCredit(credit);
    const auto found = roles.find(Trim(credit));
    // A role recorded for the credit overrides one split from its text. An empty recorded role
    // keeps the split one.
    if (found != roles.end() && !found->second.empty()) a.role = found->second;
    return a;
  };
  std::vector<BookAuthor> authors;
  // Only the first two authors have a reading column, converted to full-width katakana.
  for (const auto& [name, reading] : {std::pair{kAuthor1, kAuthor1Kana}, std::pair{kAuthor2, kAuthor2Kana}}) {
    const std::string credit = BookText(record, name);
    if (credit.empty()) continue;
    BookAuthor a = split(credit);
    a.reading = ToFullWidthKatakana(BookText(record, reading));
    authors.push_back(std::move(a));
  }
  // Each non-blank line of the other-authors column is one author, with no reading.
  for (const std::string& line : SplitLines(BookText(record, kOtherAuthors))) {
    if (!Trim(line).empty()) authors.push_back(split(line));
  }
  return authors;
}

std::string Publisher(const BookRecord& record) { return Trim(BookText(record, kPublisher)); }
std::string Label(const BookRecord& record) { return Trim(BookText(record, kLabel)); }

std::optional<std::string> Published(const BookRecord& record) {
  return IsoDate(BookText(record, kPubYear), BookText(record, kPubMonth), BookText(record, kPubDay));
}

std::optional<long long> PriceYen(const BookRecord& record) { return Yen(BookText(record, kPrice)); }
std::optional<long long> Pages(const BookRecord& record) { return WholeNumber(BookText(record, kPages)); }
std::string Size(const BookRecord& record) { return Trim(BookText(record, kBookSize)); }
std::string Description(const BookRecord& record) { return BookText(record, kDescription); }
std::string CoverUrl(const BookRecord& record) { return BookText(record, kImageUrl); }
std::string PageUrl(const BookRecord& record) { return BookText(record, kPageUrl); }
// The reading is converted before trimming, so spaces that become full-width are trimmed too.
std::string TitleReading(const BookRecord& record) { return Trim(ToFullWidthKatakana(BookText(record, kTitleKana))); }
std::string_view Source(const BookRecord& record) { return record.source == BookSource::kLibrary ? "library" : "store"; }

}  // namespace typed

std::span<const BookField> BookFields() { return kBookFields; }

nlohmann::ordered_json BookJson(const BookRecord& record) {
  nlohmann::ordered_json book = nlohmann::ordered_json::object();
  // ordered_json keeps insertion order, so the keys follow the table.
  for (const BookField& f : kBookFields) book[std::string(f.key)] = f.value(record);
  return book;
}

std::vector<std::string_view> BookCsvHeadings() {
  std::vector<std::string_view> headings;
  for (const BookField& f : kBookFields) headings.push_back(f.key);
  return headings;
}

std::vector<std::string> BookCsvCells(const BookRecord& record) {
  std::vector<std::string> cells;
  // Cells come from the same JSON values that BookJson writes, so CSV and JSON agree on every
  // field.
  for (const BookField& f : kBookFields) cells.push_back(CellOf(f.type, f.value(record)));
  return cells;
}

}  // namespace tarvo::host
