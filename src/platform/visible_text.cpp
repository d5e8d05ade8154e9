/*
 * Makes a terminal show control characters instead of acting on them: bytes are copied one by one,
 * except C0 controls other than tab and line feed, DEL, and two-byte C1 sequences, which
 * AppendVisible writes as escapes.
 */
#include "platform/visible_text.h"

namespace tarvo::platform {

namespace {

void AppendVisible(std::string& out, unsigned code) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out.push_back(kHex[code >> 4]);
  out.push_back(kHex[code & 0xF]);
}

}  // namespace

std::string VisibleControlCharacters(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
      AppendVisible(out, b);
    } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      AppendVisible(out, static_cast<unsigned char>(utf8[++i]));  // C1, two bytes in UTF-8
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

}  // namespace tarvo::platform
