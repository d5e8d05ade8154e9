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
