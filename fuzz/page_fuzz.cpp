// Raw page bytes through the whole parser, via the scratch file it reads, then into a result
// line that must keep all its columns however the page was made. The authors, the price and the
// description must be what the plain reading of their rules gives (the parser takes shortcuts
// there to stay linear in the page).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionaries/dictionaries.h"
#include "fuzz/fuzz_support.h"
#include "host/basics/comma_text.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "store/product_page.h"
#include "text/charset.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "platform/stop_token.h"
#include "record/book_record.h"
#include "tests/support/plain_page_rules.h"

using tarvo::operator""_sj;

namespace {

// Names the dictionary maps to an empty, a blank and a space-ended name: what makes a credit
// line worth reading again.
std::string AuthorDictionaryText() {
  std::string text;
  text.append("|山田||ﾔﾏﾀﾞ|メモ|\r\n"_sj);
  text.append("|鈴木|  |ｽｽﾞｷ||\r\n"_sj);
  text.append("|佐藤|佐藤 |ｻﾄｳ||\r\n"_sj);
  text.append("|a||r|n|\r\n");
  text.append("|b|b |r||\r\n");
  return text;
}

struct Scratch {
  tarvo::fuzz::ScratchFolder folder{"page"};
  std::string page = folder.File("Temp.html");
  tarvo::DictionaryFile authors;
  Scratch() {
    const std::string dictionary = folder.File("AuthDB.dat");
    tarvo::platform::WriteWholeFile(dictionary, AuthorDictionaryText());
    if (!authors.Refresh(dictionary).ok()) __builtin_trap();
    (void)tarvo::platform::RemoveFile(dictionary);  // held in memory from here on
  }
};

// The page's lines as the parser reads them: up to the first NUL, lines ended by CR LF for the
// decoder, the decoded text up to its first NUL, entities decoded in order.
std::vector<std::string> PageLines(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  std::string text = tarvo::Utf8ToSjis(tarvo::JoinLines(tarvo::SplitLines(raw)));
  text.resize(std::min(text.find('\0'), text.size()));
  const std::string_view entities[][2] = {{"&amp;", "&"}, {"&quot;", "”"_sj}, {"&lt;", "<"}, {"&gt;", ">"}};
  for (const auto& e : entities) text = tarvo::ReplaceAll(text, e[0], e[1]);
  return tarvo::SplitLines(text);
}

struct Fields {
  std::string author1, kana1, note1, author2, kana2, others, price, description;
  bool operator==(const Fields&) const = default;
};

Fields Take(const tarvo::BookRecord& b) {
  using namespace tarvo::columns;
  return {b[kAuthor1], b[kAuthor1Kana], b[kAuthor1Note], b[kAuthor2], b[kAuthor2Kana], b[kOtherAuthors], b[kPrice],
          b[kDescription]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const std::string_view raw = tarvo::fuzz::AsText(data, size);
  tarvo::platform::WriteWholeFile(scratch.page, raw);
  tarvo::BookRecord book;
  const tarvo::platform::StatusOr<bool> parsed =
      tarvo::ParseProductPage(scratch.page, tarvo::ParseContext{scratch.authors, tarvo::platform::StopToken()}, book);
  (void)tarvo::platform::RemoveFile(scratch.page);
  if (!parsed.ok()) {
    // A page that is not UTF-8 is the one failure; the file was just written and is readable.
    if (parsed.status().kind() != tarvo::platform::StatusKind::kMalformed) __builtin_trap();
    return 0;
  }
  if (!parsed.value()) return 0;
  const Fields fast = Take(book);  // before the result line, which writes readings in half-width form
  // The line as the driver writes it.
  tarvo::UseHalfWidthReadings(book);
  const std::string line = tarvo::ResultLine(book);
  if (tarvo::host::SplitCommaText(line).size() != tarvo::columns::kColumnCount) __builtin_trap();
  // Read character by character too: no column may end in half a character, or it would take
  // the comma after it as its second byte.
  if (tarvo::fuzz::ReadColumnsByCharacter(line).size() != tarvo::columns::kColumnCount) __builtin_trap();

  tarvo::BookRecord plain;
  tarvo::test_support::PlainReader(PageLines(raw), scratch.authors, plain).Read();
  if (Take(plain) != fast) __builtin_trap();
  return 0;
}
