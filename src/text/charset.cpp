#include "text/charset.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sjis/text.h"
#include "text/width.h"
#include "platform/platform.h"

namespace tarvo {
namespace {

constexpr std::size_t kLimitedSize = 255;
// A run of plain ASCII at least this long is copied to the output, not converted with the
// characters around it.
constexpr std::size_t kStraightAscii = 64;

// Eight bytes that are all ASCII and none of them NUL.
bool AllPlainAscii(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint64_t hasZero = (w - kOnes) & ~w;
  return ((w | hasZero) & kHighs) == 0;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

Utf8Error::Utf8Error() : std::runtime_error("UTF-8 Unknown code.") {}

// The page is decoded to UTF-16 and converted a block at a time, so that a page costs a block of
// UTF-16, not a copy of itself twice the size (fresh memory is what a large page spends its time
// on). A long run of ASCII goes straight to the output instead (code page 932 has it unchanged);
// a short one goes into the block with the characters around it, as a conversion of its own for
// every few bytes would cost more than it saves. A block never ends between the two halves of a
// surrogate pair, which convert as one character.
std::string Utf8ToSjis(std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::string out;
  out.reserve(n + 1);  // a byte per byte at most, and one more for a character cut short at the end
  constexpr std::size_t kBlock = kUtf8ToSjisBlock;
  const auto units = std::make_unique_for_overwrite<char16_t[]>(kBlock);
  std::size_t o = 0;  // units in the block
  // Converts the block. A first half of a pair at its end begins the next block instead, unless
  // `last` says that no second half can follow.
  const auto convert = [&](bool last) {
    const bool keep = !last && o > 0 && IsHighSurrogate(units[o - 1]);
    const std::size_t count = keep ? o - 1 : o;
    if (count > 0) out.append(platform::Utf16ToCp932({units.get(), count}));
    if (keep) units[0] = units[o - 1];
    o = keep ? 1 : 0;
  };
  // A byte after a lead byte that lies beyond the input reads as 0.
  auto at = [&](std::size_t k) -> unsigned { return k < n ? s[k] : 0u; };
  bool ended = false;  // a zero unit ended the text; the rest is only checked
  std::size_t i = 0;
  while (i < n) {
    // The common case, a run of plain ASCII: its length first, then one copy, straight to the
    // output or widened into the block.
    std::size_t run = i;
    while (run + 8 <= n && AllPlainAscii(s + run)) run += 8;
    const std::size_t len = run - i;
    if (len > 0 && !ended) {
      if (len >= kStraightAscii) {
        convert(true);  // what follows the block is ASCII, no second half of a pair
        out.append(utf8.substr(i, len));
      } else {
        if (o + len > kBlock) convert(false);
        char16_t* dst = units.get() + o;
        for (std::size_t k = 0; k < len; ++k) dst[k] = s[i + k];
        o += len;
      }
    }
    i = run;
    if (i == n) break;
    const unsigned b = s[i];
    unsigned unit;
    if (b < 0x80) {
      if (b == 0) break;
      unit = b;
      i += 1;
    } else if (b < 0xC0) {
      throw Utf8Error();
    } else if (b < 0xE0) {
      unit = (b & 0x1F) << 6 | (at(i + 1) & 0x3F);
      i += 2;
    } else if (b < 0xF0) {
      unit = (b & 0x0F) << 12 | (at(i + 1) & 0x3F) << 6 | (at(i + 2) & 0x3F);
      i += 3;
    } else if (b < 0xF8) {
      unit = '?';  // beyond the 16-bit range, and no code page 932 form anyway
      i += 4;
    } else {
      throw Utf8Error();
    }
    if (ended) continue;
    if (unit == 0) {
      ended = true;
      continue;
    }
    if (o == kBlock) convert(false);
    units[o++] = static_cast<char16_t>(unit);
  }
  convert(true);
  return out;
}

std::string_view EncodingName(UserTextEncoding encoding) {
  switch (encoding) {
    case UserTextEncoding::kShiftJis:
      return "Shift-JIS";
    case UserTextEncoding::kUtf8:
      return "UTF-8";
    case UserTextEncoding::kUtf8WithMark:
      return "UTF-8 with byte-order mark";
  }
  return "";
}

UserTextEncoding DetectUserTextEncoding(std::string_view bytes) {
  if (StartsWith(bytes, kUtf8ByteOrderMark)) return UserTextEncoding::kUtf8WithMark;
  return IsUtf8WithWideCharacters(bytes) ? UserTextEncoding::kUtf8 : UserTextEncoding::kShiftJis;
}

namespace {

// The UTF-8 text `piece` (no NUL in it) in Shift-JIS; a line that is no UTF-8 as an empty line.
void AppendUtf8Piece(std::string_view piece, std::size_t firstLine, std::string& out,
                     std::vector<std::size_t>* unreadLines) {
  try {
    out.append(Utf8ToSjis(piece));
    return;
  } catch (const Utf8Error&) {
    // Rare (a file with the mark and a line of another encoding): line by line, to keep the rest.
  }
  std::size_t line = firstLine;
  std::size_t start = 0;
  while (start <= piece.size()) {
    std::size_t end = piece.find_first_of("\r\n", start);
    if (end == npos) end = piece.size();
    const std::string_view text = piece.substr(start, end - start);
    try {
      out.append(Utf8ToSjis(text));
    } catch (const Utf8Error&) {
      if (unreadLines != nullptr) unreadLines->push_back(line);
    }
    if (end == piece.size()) break;
    const std::size_t terminator = piece.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    out.append(piece.substr(end, terminator));
    start = end + terminator;
    ++line;
  }
}

// The number of line ends in `text`, a CR LF counted once.
std::size_t LineEnds(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++count;
    if (text[i] == '\r') ++count;
  }
  return count;
}

}  // namespace

std::string UserTextToSjis(std::string_view bytes, UserTextEncoding encoding, std::vector<std::size_t>* unreadLines) {
  if (encoding == UserTextEncoding::kShiftJis) return std::string(bytes);
  if (encoding == UserTextEncoding::kUtf8WithMark) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  std::string out;
  out.reserve(bytes.size());
  // The decoder ends a text at a NUL: each part between two NULs is decoded on its own.
  std::size_t line = 1;
  for (std::size_t start = 0;;) {
    const std::size_t nul = bytes.find('\0', start);
    const std::string_view piece = bytes.substr(start, nul == npos ? npos : nul - start);
    AppendUtf8Piece(piece, line, out, unreadLines);
    if (nul == npos) break;
    out.push_back('\0');
    line += LineEnds(piece);
    start = nul + 1;
  }
  return out;
}

std::string ToHalfWidth(std::string_view sjis) {
  std::string out;
  if (width::ToHalfWidthSjis(sjis, out)) return out;
  return platform::Utf16ToCp932(width::ToHalfWidthUnits(platform::Cp932ToUtf16(sjis)));
}

std::string ToFullWidth(std::string_view sjis) {
  std::string out;
  if (width::ToFullWidthSjis(sjis, out)) return out;
  return platform::Utf16ToCp932(width::ToFullWidthUnits(platform::Cp932ToUtf16(sjis)));
}

std::string ToHalfWidthLimited(std::string_view sjis) {
  sjis = sjis.substr(0, sjis.find('\0'));  // the text ends at its first NUL
  std::string half = ToHalfWidth(sjis);
  if (half.size() <= kLimitedSize) return half;
  std::size_t end = 0;
  while (end < kLimitedSize) {
    const std::size_t next = end + CharLength(half, end);
    if (next > kLimitedSize) break;
    end = next;
  }
  half.resize(end);
  return half;
}

}  // namespace tarvo
