// Shift-JIS and UTF-8 at the byte level: the one place that says which bytes begin a
// character, how far a character reaches, and how ASCII letters compare without case. Everything
// that steps over characters uses these.
//
// Code page 932: 0x81-0x9F and 0xE0-0xFC are lead bytes, 0x40-0xFC but not 0x7F are trail bytes.
// A lead byte begins a two-byte character only when a trail byte follows it; otherwise it is a
// lone byte (half of a character that was cut or mistyped), a character of one byte, and the byte
// after it is read on its own. Every other byte is a character of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

constexpr bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsLeadByte(char b) { return IsLeadByte(static_cast<unsigned char>(b)); }
constexpr bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

constexpr bool IsTrailByte(char b) { return IsTrailByte(static_cast<unsigned char>(b)); }

// The number of bytes of the character that begins at `at`: 2 for a lead byte followed by a
// trail byte, else 1. REQUIRES: at < text.size().
constexpr std::size_t CharLength(std::string_view text, std::size_t at) {
  return IsLeadByte(text[at]) && at + 1 < text.size() && IsTrailByte(text[at + 1]) ? 2 : 1;
}

// A lead byte at `at` that begins no two-byte character. REQUIRES: at < text.size().
constexpr bool IsLoneLeadByte(std::string_view text, std::size_t at) {
  return IsLeadByte(text[at]) && CharLength(text, at) == 1;
}

// True when a character begins at `pos`, stepping from the start of the text.
constexpr bool IsCharStart(std::string_view text, std::size_t pos) {
  std::size_t i = 0;
  while (i < pos) i += CharLength(text, i);
  return i == pos;
}

// The bytes a well-formed UTF-8 sequence that begins with `lead` takes: 1 for ASCII, 2 to 4 for
// a lead byte, 0 for a byte that cannot begin one (a continuation byte, C0, C1, F5-FF).
constexpr std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// True when `text` is well-formed UTF-8 (every sequence whole, as Utf8SequenceLength has it) and
// holds at least one multi-byte sequence: a file of the user's that an editor saved as UTF-8.
// ASCII alone is no sign of either encoding; Shift-JIS text with two-byte characters is almost
// never well-formed UTF-8.
constexpr bool IsUtf8WithWideCharacters(std::string_view text) {
  bool wide = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    if (n == 0 || i + n > text.size()) return false;  // no sequence starts here, or it is cut off at the end
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    wide = wide || n > 1;
    i += n;
  }
  return wide;
}

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters compared without regard to case; every other byte as it is.
constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}
constexpr bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// One replacement of an ordered list of them.
struct Replacement {
  std::string_view from;
  std::string_view to;
};

}  // namespace tarvo
