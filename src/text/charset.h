// Character-set conversion: the one UTF-8 decoder for downloaded pages, and the conversions
// between full-width and half-width forms. Shift-JIS (code page 932) text in and out.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// Raised by Utf8ToSjis when a byte in 0x80-0xBF or 0xF8-0xFF stands where a sequence begins.
// what() is "UTF-8 Unknown code.".
class Utf8Error : public std::runtime_error {
 public:
  Utf8Error();
};

// A whole page from UTF-8 to Shift-JIS in one pass. Continuation bytes are taken as they come
// (only their low six bits count); decoding stops at a NUL where a sequence begins; a four-byte
// sequence yields one "?"; a character without a code page 932 form becomes "?".
std::string Utf8ToSjis(std::string_view utf8);
// Utf8ToSjis converts the page this many UTF-16 units at a time (long runs of ASCII are copied
// across as they are); a surrogate pair is never split between two blocks.
inline constexpr std::size_t kUtf8ToSjisBlock = 16384;

// How a file of the user's (a dictionary, Setting.ini) is written. A modern editor saves UTF-8;
// the host's own files are Shift-JIS.
enum class UserTextEncoding { kShiftJis, kUtf8, kUtf8WithMark };
// "Shift-JIS", "UTF-8", "UTF-8 with byte-order mark".
std::string_view EncodingName(UserTextEncoding encoding);
// UTF-8 when the bytes begin with the UTF-8 byte-order mark, or when they are well-formed UTF-8
// holding at least one multi-byte sequence; Shift-JIS otherwise.
UserTextEncoding DetectUserTextEncoding(std::string_view bytes);
// The bytes of a user's file as Shift-JIS: Shift-JIS as they are; UTF-8 without its mark,
// converted as pages are (Utf8ToSjis), NUL bytes and line ends kept where they stand. A line
// that is no UTF-8 (only a file with the mark can hold one) comes out empty; `unreadLines`, when
// given, learns the numbers of such lines (from 1, lines ended by CR LF, lone CR or lone LF).
std::string UserTextToSjis(std::string_view bytes, UserTextEncoding encoding,
                           std::vector<std::size_t>* unreadLines = nullptr);

// Full-width Latin letters, digits, signs, the ideographic space and katakana (with their
// signs) to their half-width forms; everything else unchanged. Never longer than its input.
// The tables are our own (text/width.h), the same on every platform. Bytes that are not valid
// Shift-JIS come out as code page 932 conversion reads them (an invalid byte as "・", then
// mapped like any "・").
std::string ToHalfWidth(std::string_view sjis);
// The reverse mapping for the same classes of characters; a half-width kana followed by ﾞ or ﾟ
// becomes the one voiced or semi-voiced katakana where there is one.
std::string ToFullWidth(std::string_view sjis);
// ToHalfWidth of the text up to its first NUL, cut to at most 255 bytes at the last whole
// character that fits.
std::string ToHalfWidthLimited(std::string_view sjis);

}  // namespace tarvo
