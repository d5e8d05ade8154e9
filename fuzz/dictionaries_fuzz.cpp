// Any dictionary text and any code, label or name: the lookups stay inside the texts and give
// what a plain byte search over the dictionary text gives, Shift-JIS or UTF-8 alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionaries/dictionaries.h"
#include "fuzz/fuzz_support.h"
#include "sjis/text.h"
#include "platform/platform.h"
#include "text/charset.h"

namespace {

const std::string& DataDir() {
  static const tarvo::fuzz::ScratchFolder folder("dictionaries");
  static const std::string dir = folder.AsDataDir();
  return dir;
}

// What the lookups promise, found by byte search: the rest of the key's line, or nothing.
bool RestOfLine(std::string_view text, std::string_view key, std::string& rest) {
  const std::size_t at = tarvo::FindBytes(text, key);
  if (at == tarvo::npos) return false;
  const std::string_view after = text.substr(at + key.size());
  rest = std::string(after.substr(0, tarvo::FindBytes(after, "\r\n")));
  return true;
}

}  // namespace

// Input: code NUL label NUL name NUL dictionary text (the same text in all three files).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = tarvo::fuzz::SplitAtNul(tarvo::fuzz::AsText(data, size), 4);
  const std::string_view code = parts[0], label = parts[1], name = parts[2], dictionary = parts[3];
  for (const char* file : {"AuthDB.dat", "PubDB.dat", "LabelsDB.dat"}) {
    tarvo::platform::WriteWholeFile(DataDir() + file, dictionary);
  }
  // A batch of its own per input, so that every input reads the files.
  tarvo::Dictionaries dictionaries;
  if (!dictionaries.LoadAuthors(DataDir()).ok() || !dictionaries.LoadPublishers(DataDir()).ok() ||
      !dictionaries.LoadLabels(DataDir()).ok()) {
    __builtin_trap();
  }
  // The file's lines as read: a file saved as UTF-8 converted (the page decoder, held to its own
  // reference by the utf8 target), every line followed by CR LF.
  const std::string& text = dictionaries.Authors().Text();
  const std::string decoded = tarvo::UserTextToSjis(dictionary, tarvo::DetectUserTextEncoding(dictionary));
  if (text != tarvo::JoinLines(tarvo::SplitLines(decoded))) __builtin_trap();

  // The publisher: the shortest listed part of 2 to 6 characters, from where the code's group
  // leaves off.
  std::string expected;
  const std::size_t from = code.starts_with("9") ? 4 : code.starts_with("4") ? 1 : tarvo::npos;
  if (from != tarvo::npos && !text.empty()) {
    const std::string_view part = code.substr(std::min(from, code.size()));
    for (std::size_t n = 2; n <= 6; ++n) {
      if (RestOfLine(text, "|" + std::string(part.substr(0, n)) + "|", expected)) break;
    }
  }
  // Nothing found leaves the publisher empty.
  const std::string publisher = dictionaries.PublisherFor(code).value_or("");
  if (publisher != expected) __builtin_trap();

  // The label, under the publisher just found; one not found stays as it is. The label file
  // holds the same text.
  std::string key = "|" + publisher + "|" + tarvo::ToDictionaryKey(label) + "|";
  expected = std::string(label);
  if (!text.empty()) RestOfLine(text, key, expected);
  if (dictionaries.LabelFor(publisher, label).value_or(std::string(label)) != expected) __builtin_trap();

  // An author key as the assignment builds it, and any key at all.
  key = "|" + tarvo::ToDictionaryKey(name) + "|";
  if (dictionaries.Authors().Find(key) != tarvo::FindBytes(text, key)) __builtin_trap();
  if (dictionaries.Authors().Find(name) != tarvo::FindBytes(text, name)) __builtin_trap();
  return 0;
}
