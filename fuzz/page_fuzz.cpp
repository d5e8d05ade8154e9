// Raw page bytes through the whole parser, via the scratch file it reads, then into a result
// line that must keep its 68 columns however the page was made. The authors, the price and the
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
#include "host/comma_text.h"
#include "page/charset.h"
#include "page/product_page.h"
#include "page/sjis_literal.h"
#include "page/text.h"
#include "platform/platform.h"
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
  Scratch() { tarvo::platform::WriteWholeFile(folder.File("AuthDB.dat"), AuthorDictionaryText()); }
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

Fields Take() {
  const tarvo::TBase& b = tarvo::BookRecord;
  return {b.Author1, b.Author1Kana, b.Author1Note, b.Author2, b.Author2Kana, b.OtherAuthors, b.Price, b.Description};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const std::string_view raw = tarvo::fuzz::AsText(data, size);
  tarvo::platform::WriteWholeFile(scratch.page, raw);
  tarvo::LoadAuthorDictionary(scratch.folder.AsDataDir());
  tarvo::ClearBookRecord();
  bool parsed = false;
  try {
    parsed = tarvo::ParseProductPage(scratch.page);
  } catch (const tarvo::Utf8Error&) {
    parsed = false;
  }
  tarvo::platform::DeleteFileAt(scratch.page);
  if (!parsed) return 0;
  const Fields fast = Take();  // before the result line, which writes readings in half-width form
  const std::string line = tarvo::BuildResultLine();
  if (tarvo::host::SplitCommaText(line).size() != 68) __builtin_trap();
  // Read character by character too: no column may end in half a character, or it would take
  // the comma after it as its second byte.
  if (tarvo::fuzz::ReadColumnsByCharacter(line).size() != 68) __builtin_trap();

  tarvo::ClearBookRecord();
  tarvo::testing::PlainReader(PageLines(raw)).Read();
  tarvo::AuthorList.clear();
  if (Take() != fast) __builtin_trap();
  return 0;
}
