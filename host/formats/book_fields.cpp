#include "host/formats/book_fields.h"

#include <map>

#include "host/basics/isbn.h"
#include "host/formats/report.h"
#include "platform/platform.h"
#include "sjis/text.h"
#include "text/width.h"

namespace tarvo::host {

namespace {

// The text of the named field of a row (see NamedFields), line breaks restored.
std::string Named(const std::vector<std::string>& row, std::string_view name) {
  for (const NamedField& f : NamedFields()) {
    if (name == f.name) return UnescapedFieldText(row, f.field);
  }
  return {};
}

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number of at most 15 digits; none for anything else.
std::optional<long long> WholeNumber(std::string_view digits) {
  if (!AllDigits(digits) || digits.size() > 15) return std::nullopt;
  long long value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A price as the page shows it, with its thousands separators ("1,430" or "1，430").
std::optional<long long> Yen(std::string_view text) {
  std::string digits(text);
  for (std::string_view separator : {",", "，"}) digits = ReplaceAll(digits, separator, "");
  return WholeNumber(digits);
}

std::string TwoDigits(long long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The release date from the host's year, month and day: as much of YYYY-MM-DD as is known.
std::optional<std::string> IsoDate(std::string_view year, std::string_view month, std::string_view day) {
  if (year.size() != 4 || !AllDigits(year)) return std::nullopt;
  std::string date(year);
  const std::optional<long long> m = month.size() <= 2 ? WholeNumber(month) : std::nullopt;
  if (!m || *m < 1 || *m > 12) return date;
  date += "-" + TwoDigits(*m);
  const std::optional<long long> d = day.size() <= 2 ? WholeNumber(day) : std::nullopt;
  if (!d || *d < 1 || *d > 31) return date;
  return date + "-" + TwoDigits(*d);
}

nlohmann::ordered_json OrNull(const auto& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// "name (role) / name": the authors in one CSV cell.
std::string AuthorsCell(const std::vector<BookAuthor>& authors) {
  std::string cell;
  for (const BookAuthor& a : authors) {
    if (!cell.empty()) cell += " / ";
    cell += a.role.empty() ? a.name : a.name + " (" + a.role + ")";
  }
  return cell;
}

template <typename T>
std::string CellOf(const std::optional<T>& value) {
  if (!value) return {};
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return std::to_string(*value);
  }
}

}  // namespace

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

TypedBook TypedBookOfRow(const std::vector<std::string>& row, const std::vector<ReportedCredit>& credits) {
  // The names in a book's author fields are distinct (a name already there is not placed again).
  std::map<std::string, std::string_view> reported;
  for (const ReportedCredit& c : credits) reported.emplace(Trim(c.credit), c.role);
  const auto split = [&reported](std::string_view credit) {
    BookAuthor a = SplitCredit(credit);
    const auto found = reported.find(Trim(credit));
    if (found != reported.end() && !found->second.empty()) a.role = found->second;
    return a;
  };
  TypedBook b;
  const std::string isbn = Named(row, "ISBN");
  b.isbn13 = CheckBookCode(isbn);
  if (b.isbn13.starts_with("978")) b.isbn10 = Isbn13To10(b.isbn13);
  b.title = Trim(Named(row, "Title"));
  b.subtitle = Trim(Named(row, "Subtitle"));
  b.volume = Trim(Named(row, "Volume"));
  b.volumeNumber = WholeNumber(b.volume);
  const std::pair<const char*, const char*> firstTwo[] = {{"Author1", "Author1Kana"}, {"Author2", "Author2Kana"}};
  for (const auto& [name, reading] : firstTwo) {
    const std::string credit = Named(row, name);
    if (credit.empty()) continue;
    BookAuthor a = split(credit);
    a.reading = ToFullWidthKatakana(Named(row, reading));
    b.authors.push_back(std::move(a));
  }
  for (const std::string& line : SplitLines(Named(row, "OtherAuthors"))) {
    if (!Trim(line).empty()) b.authors.push_back(split(line));
  }
  b.publisher = Trim(Named(row, "Publisher"));
  b.label = Trim(Named(row, "Label"));
  b.published = IsoDate(Named(row, "PubYear"), Named(row, "PubMonth"), Named(row, "PubDay"));
  b.priceYen = Yen(Named(row, "Price"));
  b.pages = WholeNumber(Named(row, "Pages"));
  b.size = Trim(Named(row, "BookSize"));
  b.description = Named(row, "Description");
  b.coverUrl = Named(row, "ImageURL");
  b.pageUrl = Named(row, "PageURL");
  return b;
}

nlohmann::ordered_json BookJson(const TypedBook& b) {
  nlohmann::ordered_json authors = nlohmann::ordered_json::array();
  for (const BookAuthor& a : b.authors) authors.push_back({{"name", a.name}, {"reading", a.reading}, {"role", a.role}});
  return {{"isbn13", b.isbn13.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(b.isbn13)},
          {"isbn10", OrNull(b.isbn10)},
          {"title", b.title},
          {"subtitle", b.subtitle},
          {"volume", b.volume},
          {"volumeNumber", OrNull(b.volumeNumber)},
          {"authors", std::move(authors)},
          {"publisher", b.publisher},
          {"label", b.label},
          {"published", OrNull(b.published)},
          {"priceYen", OrNull(b.priceYen)},
          {"pages", OrNull(b.pages)},
          {"size", b.size},
          {"description", b.description},
          {"coverUrl", b.coverUrl},
          {"pageUrl", b.pageUrl}};
}

nlohmann::ordered_json HostFieldsJson(const std::vector<std::string>& row) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  const std::vector<NamedField>& named = NamedFields();
  auto next = named.begin();
  for (std::size_t column = 0; column < kResultColumns; ++column) {
    const bool isNamed = next != named.end() && ColumnOfField(next->field) == column;
    fields[isNamed ? std::string((next++)->name) : "Column" + std::to_string(column + 1)] = UnescapedColumnText(row, column);
  }
  return fields;
}

const std::vector<std::string_view>& BookCsvHeadings() {
  static const std::vector<std::string_view> headings = {
      "isbn13", "isbn10", "title", "subtitle", "volume", "volumeNumber", "authors", "publisher",
      "label", "published", "priceYen", "pages", "size", "description", "coverUrl", "pageUrl"};
  return headings;
}

std::vector<std::string> BookCsvCells(const TypedBook& b) {
  return {b.isbn13,    CellOf(b.isbn10),    b.title,       b.subtitle,      b.volume, CellOf(b.volumeNumber),
          AuthorsCell(b.authors), b.publisher, b.label, CellOf(b.published), CellOf(b.priceYen), CellOf(b.pages),
          b.size,      b.description,       b.coverUrl,    b.pageUrl};
}

}  // namespace tarvo::host
