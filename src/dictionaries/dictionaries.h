// The host's dictionaries: authors (AuthDB.dat), publishers (PubDB.dat) and labels
// (LabelsDB.dat) in the data directory, the key form of names, and the publisher and label
// lookups. A missing file is an empty dictionary; a file that exists but cannot be read is a
// failed load (kUnreadable); one larger than kMaxDictionaryBytes is one too (kTooLarge), and so
// is a load that a stop request ended (kCancelled, within a part of 64 KB or 65,536 spans).
//
// A Dictionaries object lives for one batch. Each load checks the file's size and modification
// time and keeps what it read last when neither changed (nor the path), so a lookup gives what
// reading the file afresh would give, and a batch reads each file once. A file saved as UTF-8
// (text/charset.h, DetectUserTextEncoding) is converted to Shift-JIS as it is read. Lookups find
// the first occurrence of their key in the dictionary text, as a byte search over the text
// would, through an index of the "|"-delimited spans built per read; a text with so many "|" that
// the index would cost more than twice the text is searched plainly. A dictionary holds at most
// three times its file's size while it is read, text and index included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_names.h"
#include "platform/status.h"
#include "platform/stop_token.h"

namespace tarvo {

// The largest dictionary file read: the 32-bit plug-in has 2 GB of address space.
inline constexpr std::uint64_t kMaxDictionaryBytes = std::uint64_t{64} << 20;

// One dictionary file as last read, its searched form and its index.
class DictionaryFile {
 public:
  DictionaryFile();
  ~DictionaryFile();
  DictionaryFile(const DictionaryFile&) = delete;
  DictionaryFile& operator=(const DictionaryFile&) = delete;

  // Makes this hold the file at `path` as it is now, reading it only when it changed. A file
  // that is not there gives the empty text. On failure nothing is held.
  platform::Status Refresh(const std::string& path, const platform::StopToken& stop = {});
  // The searched form: the file's lines, each followed by CR LF.
  const std::string& Text() const;
  // FindBytes(Text(), key), without scanning the text for a key of the form "|" + piece + "|".
  std::size_t Find(std::string_view key) const;
  // The rest of the line after `key`, where the key is first found; nothing when it is absent.
  std::optional<std::string> RestAfter(std::string_view key) const;

 private:
  struct State;
  std::unique_ptr<State> state_;  // never null
};

class Dictionaries {
 public:
  // `dataDir` ends in a path separator; the file names are appended to it as they are.
  platform::Status LoadAuthors(const std::string& dataDir, const platform::StopToken& stop = {}) {
    return authors_.Refresh(dataDir + std::string(kAuthorsFileName), stop);
  }
  platform::Status LoadPublishers(const std::string& dataDir, const platform::StopToken& stop = {}) {
    return publishers_.Refresh(dataDir + std::string(kPublishersFileName), stop);
  }
  platform::Status LoadLabels(const std::string& dataDir, const platform::StopToken& stop = {}) {
    return labels_.Refresh(dataDir + std::string(kLabelsFileName), stop);
  }

  const DictionaryFile& Authors() const { return authors_; }

  // The publisher filed under the publisher part of `isbn` ("|" + 2 to 6 characters + "|",
  // shortest listed part first): from the fifth character of a code starting with "9", from the
  // second of one starting with "4". Nothing when no part is listed.
  std::optional<std::string> PublisherFor(std::string_view isbn) const;
  // The rest of the line after "|" + publisher + "|" + ToDictionaryKey(label) + "|"; nothing
  // when the label dictionary is empty or does not hold it.
  std::optional<std::string> LabelFor(std::string_view publisher, std::string_view label) const;

 private:
  DictionaryFile authors_;
  DictionaryFile publishers_;
  DictionaryFile labels_;
};

// The searched form of a dictionary file's text: each line (ended by CR LF, lone CR or lone LF,
// or by the end of the text) followed by CR LF. The same as JoinLines(SplitLines(text)), made
// in one piece of exactly its size; a text already in that form is given back as it is.
std::string DictionaryText(std::string&& text);

// The form under which the dictionaries file a name: "・☆★♪" removed, katakana "ニ" as kanji
// "二", half-width (at most 255 bytes), no spaces, "ｰ" as "-", trimmed.
std::string ToDictionaryKey(std::string_view name);

}  // namespace tarvo
