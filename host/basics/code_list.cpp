/*
 * Turns the bytes of a code list into codes. The encoding comes from a byte-order mark or, without
 * one, from whether the text is valid UTF-8, with code page 932 as the fallback. CodeListText
 * decodes a whole buffer at once. CodeListReader takes the bytes in pieces of any size, buffering
 * only the first bytes until the form is decided and then the current line. Each line passes
 * through ToAsciiCodeCharacters, trimming and WithoutSeparators before its code reaches the
 * callback; Finish must follow the last Add.
 */
#include "host/basics/code_list.h"

#include "host/basics/isbn.h"
#include "sjis/text.h"
#include "platform/platform.h"

namespace tarvo::host {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Encodes one code point as one to four UTF-8 bytes, chosen by its size; U+00E9, for example,
// becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16 after its byte-order mark; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  const auto unit = [&](std::size_t k) {
    const auto a = static_cast<unsigned char>(bytes[2 * k]), b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  // A trailing odd byte is dropped here; CodeListText refuses such input before it calls this.
  const std::size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(units);
  for (std::size_t k = 0; k < units; ++k) {
    char32_t c = unit(k);
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600; either half on its own becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the length. C0, C1, F5 to FF and a lone continuation byte give 0 and
    // fail, as does a sequence that runs past the end or whose following bytes are not 10xxxxxx.
    const std::size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                                                   : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

struct Mapping {
  std::string_view from;  // a three-byte UTF-8 character
  char to;
};

constexpr Mapping kToAscii[] = {
    {"０", '0'}, {"１", '1'}, {"２", '2'}, {"３", '3'}, {"４", '4'}, {"５", '5'}, {"６", '6'},
    {"７", '7'}, {"８", '8'}, {"９", '9'}, {"Ｘ", 'X'}, {"ｘ", 'x'}, {"－", '-'}, {"ー", '-'},
    {"‐", '-'},  {"−", '-'},  {"　", ' '},
};

}  // namespace

std::string CodeListText(std::string_view bytes, std::string_view source) {
  // The UTF-8 mark is tried first, then the two UTF-16 marks; only unmarked text is tested as
  // UTF-8, and text that fails is converted from code page 932.
  if (bytes.substr(0, 3) == kUtf8Mark) return std::string(bytes.substr(3));
  const bool littleEndian = bytes.substr(0, 2) == "\xFF\xFE";
  if (littleEndian || bytes.substr(0, 2) == "\xFE\xFF") {
    // The size includes the mark's two bytes, so it has the same parity as the UTF-16 body.
    if (bytes.size() % 2 != 0) {
      throw CodeListError(std::string(source) + " is marked as UTF-16 but has an odd number of bytes");
    }
    return Utf16ToUtf8(bytes.substr(2), !littleEndian);
  }
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return platform::Cp932ToUtf8(bytes);
}

std::string ToAsciiCodeCharacters(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    bool mapped = false;
    // Only a lead byte of 0xE0 or above can begin one of the three-byte mappings, so no other byte
    // is searched for.
    if (static_cast<unsigned char>(utf8[i]) >= 0xE0) {
      for (const Mapping& m : kToAscii) {
        if (utf8.compare(i, m.from.size(), m.from) == 0) {
          out.push_back(m.to);
          i += m.from.size();
          mapped = true;
          break;
        }
      }
    }
    if (!mapped) out.push_back(utf8[i++]);
  }
  return out;
}

void CodeListReader::Add(std::string_view bytes) {
  // The count is taken on the raw bytes before any decoding.
  total_ += bytes.size();
  if (total_ > kMaxCodeListBytes) {
    throw CodeListError(source_ + " is longer than " + std::to_string(kMaxCodeListBytes >> 20) +
                        " MB, the most a code list may hold");
  }
  if (form_ == Form::kUndecided) {
    head_.append(bytes);
    // Fewer than three bytes cannot tell a UTF-8 mark from plain text, so they wait in head_; if
    // the list ends first, Finish decides on what there is.
    if (head_.size() < kUtf8Mark.size()) return;
    Decide();
    return;
  }
  if (form_ == Form::kPlain || form_ == Form::kUtf8Marked) {
    AddPlain(bytes);
    return;
  }
  // oddByte_ carries a byte between calls, so a piece may end between the two bytes of a unit.
  for (char b : bytes) {
    if (oddByte_ < 0) {
      oddByte_ = static_cast<unsigned char>(b);
      continue;
    }
    const auto first = static_cast<char32_t>(oddByte_), second = static_cast<char32_t>(static_cast<unsigned char>(b));
    oddByte_ = -1;
    AddUnit(form_ == Form::kUtf16Big ? (first << 8 | second) : (second << 8 | first));
  }
}

// The form from the first bytes (three, or all there are), then those bytes as the list's start.
void CodeListReader::Decide() {
  std::string_view head = head_;
  if (head.substr(0, 3) == kUtf8Mark) {
    form_ = Form::kUtf8Marked;
    head.remove_prefix(3);
  } else if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") {
    form_ = head[0] == '\xFF' ? Form::kUtf16Little : Form::kUtf16Big;
    head.remove_prefix(2);
  } else {
    form_ = Form::kPlain;
  }
  const std::string rest(head);
  head_.clear();
  head_.shrink_to_fit();
  total_ -= rest.size();  // counted once already
  // A first piece of five bytes with a UTF-8 mark takes total_ to 5, then 3, then back to 5 as Add
  // counts the two bytes after the mark.
  Add(rest);
}

void CodeListReader::AddPlain(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t stop = bytes.find_first_of(std::string_view("\r\n\0", 3));
    // Any bytes before the break mean that an LF there no longer directly follows a CR. CR LF is
    // therefore recognised only when the two are adjacent, even when they are split across two
    // calls.
    if (stop != 0) afterCr_ = false;
    line_.append(bytes.substr(0, stop));
    if (stop == std::string_view::npos) return;
    const char c = bytes[stop];
    if (c == '\0') RefuseNul();
    LineBreak(c == '\r');
    bytes.remove_prefix(stop + 1);
  }
}

void CodeListReader::AddUnit(char32_t unit) {
  // A low surrogate completes the pending high one. Any other unit emits U+FFFD and is then
  // handled on its own.
  if (high_ != 0) {
    const char32_t high = high_;
    high_ = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AddCharacter(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      return;
    }
    AddCharacter(0xFFFD);  // an unpaired surrogate
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_ = unit;
  } else {
    AddCharacter(unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
}

void CodeListReader::AddCharacter(char32_t c) {
  if (c == 0) RefuseNul();
  if (c == '\r' || c == '\n') {
    LineBreak(c == '\r');
    return;
  }
  afterCr_ = false;
  AppendUtf8(line_, c);
}

void CodeListReader::LineBreak(bool cr) {
  // "a\r\nb" ends one line, while "a\r\rb" ends two, the second of them blank.
  if (!cr && afterCr_) {  // the LF of CR LF
    afterCr_ = false;
    return;
  }
  afterCr_ = cr;
  EndLine();
}

void CodeListReader::EndLine() {
  // Without a byte-order mark each line says its own encoding: a list is decided line by line, as
  // it comes, and a line of ASCII reads the same either way.
  const bool bytes = form_ == Form::kPlain && !IsValidUtf8(line_);
  // For UTF-16, line_ is already UTF-8 and form_ is not plain, so only unmarked lines are tested.
  // A line after a UTF-8 mark is taken as it is.
  std::string text = Trim(ToAsciiCodeCharacters(bytes ? platform::Cp932ToUtf8(line_) : line_));
  line_.clear();
  // The number advances before blank and comment lines are skipped, so it matches the line's place
  // in the file.
  const std::size_t number = number_++;
  const std::string code = WithoutSeparators(text);
  // The '#' test comes after the separators are removed, so a line such as " - # note" is skipped
  // too.
  if (code.empty() || code.front() == '#') return;
  bool ascii = true;
  for (char c : code) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // An all-ASCII code is passed on as it is, and any other is converted to code page 932; text
  // stays in UTF-8.
  each_({ascii ? code : platform::Utf8ToCp932(code), std::move(text), number});
}

void CodeListReader::RefuseNul() const {
  // number_ still names the line being read, since it advances only in EndLine.
  throw CodeListError("line " + std::to_string(number_) + " of " + source_ +
                      " holds a NUL byte (save the list as UTF-8, or as UTF-16 with a byte-order mark)");
}

void CodeListReader::Finish() {
  // Decide with an empty head picks plain text and adds nothing.
  if (form_ == Form::kUndecided) Decide();
  if (oddByte_ >= 0) throw CodeListError(source_ + " is marked as UTF-16 but has an odd number of bytes");
  // A high surrogate left at the end becomes U+FFFD on the last line.
  if (high_ != 0) {
    high_ = 0;
    AddCharacter(0xFFFD);
  }
  // A list ending with a line break leaves line_ empty, so no extra line is produced.
  if (!line_.empty()) EndLine();
}

std::vector<ListedCode> ListedCodesOf(std::string_view bytes, std::string_view source) {
  std::vector<ListedCode> codes;
  CodeListReader reader(std::string(source), [&codes](ListedCode&& code) { codes.push_back(std::move(code)); });
  reader.Add(bytes);
  reader.Finish();
  return codes;
}

std::vector<std::string> CodesOfList(std::string_view bytes, std::string_view source) {
  std::vector<std::string> codes;
  for (ListedCode& c : ListedCodesOf(bytes, source)) codes.push_back(std::move(c.code));
  return codes;
}

std::string CutForEcho(std::string_view utf8, std::size_t characters) {
  std::size_t i = 0;
  // n counts characters and i skips continuation bytes. With characters = 2, "abc" gives "ab…"
  // while "ab" comes back whole.
  for (std::size_t n = 0; i < utf8.size(); ++n) {
    if (n == characters) return std::string(utf8.substr(0, i)) + "…";
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(utf8);
}

}  // namespace tarvo::host
