// A credit line through role parsing and author assignment against a small author dictionary,
// as the page parser runs them for each credit line of a page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionaries/dictionaries.h"
#include "fuzz/fuzz_support.h"
#include "normalise/authors.h"
#include "normalise/credits.h"
#include "sjis/literal.h"
#include "platform/platform.h"
#include "record/book_record.h"

using tarvo::operator""_sj;

namespace {

// A name with a reading and a note, one without a reading, a key that is a prefix of another
// key, an empty key and a last line without its closing mark.
std::string AuthorDictionaryText() {
  std::string text;
  text.append("|山田太郎|山田 太郎|ﾔﾏﾀﾞﾀﾛｳ|メモ|\r\n"_sj);
  text.append("|山田|山田|ﾔﾏﾀﾞ||\r\n"_sj);
  text.append("|ｽｽﾞｷ|鈴木||\r\n"_sj);
  text.append("||空|ｶﾗ||\r\n"_sj);
  text.append("|ﾆｼ|西|ﾆｼ"_sj);
  return text;
}

const std::string& DataDir() {
  static const tarvo::fuzz::ScratchFolder folder("credits");
  static const std::string dir = [] {
    tarvo::platform::WriteWholeFile(folder.File("AuthDB.dat"), AuthorDictionaryText());
    return folder.AsDataDir();
  }();
  return dir;
}

// The dictionaries of one long batch, every input one code of it.
tarvo::Dictionaries& Batch() {
  static tarvo::Dictionaries dictionaries;
  return dictionaries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in = tarvo::fuzz::AsText(data, size);
  tarvo::Dictionaries& dictionaries = Batch();
  // Read once, then kept while the file is unchanged.
  if (!dictionaries.LoadAuthors(DataDir()).ok()) __builtin_trap();
  const tarvo::DictionaryFile& authors = dictionaries.Authors();
  tarvo::BookRecord book;
  // Two credit lines, as a page with two author lines gives them.
  const auto lines = tarvo::fuzz::SplitAtNul(in, 2);
  for (std::string_view line : lines) {
    tarvo::CreditList credits;
    tarvo::ParseAuthorCredits(line, credits);
    for (const std::string& item : credits) {
      if (item.empty() || item[0] < '0' || item[0] > '9') __builtin_trap();  // a role digit first
    }
    tarvo::AssignAuthors(credits, authors, tarvo::AuthorSlots{}, book);
  }
  tarvo::CreditList credits;
  tarvo::ParseAuthorCredits(in, credits);
  tarvo::AssignAuthors(credits, authors,
                       tarvo::AuthorSlots{.first = false, .second = true, .others = true, .otherPrefix = "／"_sj},
                       book);
  if (tarvo::ToDictionaryKey(in).size() > 255) __builtin_trap();
  return 0;
}
