/*
 * Turns the raw bytes of a code list into codes. CodeListText picks the encoding from a byte-order
 * mark, or from whether the bytes are valid UTF-8, and always yields UTF-8. ListedCodesOf splits
 * that text into lines, maps full-width characters to ASCII, trims, drops separators, skips blank
 * and '#' lines, and converts any non-ASCII code to code page 932. CodesOfList keeps only the
 * codes, and CutForEcho shortens UTF-8 text for messages.
 */
#include "host/code_list.h"

#include "host/isbn.h"
#include "sjis/text.h"
#include "platform/platform.h"

namespace tarvo::host {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Encodes one code point in 1 to 4 bytes by range. For example, U+FF10 falls in the three-byte
// range and gives 0xEF 0xBC 0x90.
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
  // Reads the k-th 16-bit unit from its two bytes, high byte first when bigEndian.
  const auto unit = [&](std::size_t k) {
    const auto a = static_cast<unsigned char>(bytes[2 * k]), b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  // CodeListText rejects odd sizes before calling, so no byte is left over here.
  const std::size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(units);
  for (std::size_t k = 0; k < units; ++k) {
    char32_t c = unit(k);
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, and k skips the second unit.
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

// Checks lead bytes and the shape of continuation bytes only. Leads C2–DF take 2 bytes, E0–EF take
// 3 and F0–F4 take 4; C0, C1, F5–FF, a stray continuation byte or a sequence cut off at the end
// all fail.
bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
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

// Every source is three UTF-8 bytes, so ToAsciiCodeCharacters tries this table only at a lead byte
// of 0xE0 or above.
constexpr Mapping kToAscii[] = {
    {"０", '0'}, {"１", '1'}, {"２", '2'}, {"３", '3'}, {"４", '4'}, {"５", '5'}, {"６", '6'},
    {"７", '7'}, {"８", '8'}, {"９", '9'}, {"Ｘ", 'X'}, {"ｘ", 'x'}, {"－", '-'}, {"ー", '-'},
    {"‐", '-'},  {"−", '-'},  {"　", ' '},
};

}  // namespace

// The UTF-8 mark is tested before the UTF-16 marks. Unmarked bytes count as UTF-8 only if they are
// entirely valid, else they are read as code page 932. Empty input is valid UTF-8 and returns
// empty.
std::string CodeListText(std::string_view bytes, std::string_view source) {
  if (bytes.substr(0, 3) == kUtf8Mark) return std::string(bytes.substr(3));
  const bool littleEndian = bytes.substr(0, 2) == "\xFF\xFE";
  if (littleEndian || bytes.substr(0, 2) == "\xFE\xFF") {
    // The size includes the two-byte mark, so an even total leaves whole units after it.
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
    // Unmapped bytes, including the rest of a multi-byte character not in the table, are copied
    // one byte at a time and stay unchanged.
    if (!mapped) out.push_back(utf8[i++]);
  }
  return out;
}

std::vector<ListedCode> ListedCodesOf(std::string_view bytes, std::string_view source) {
  const LineList lines = SplitLines(CodeListText(bytes, source));
  std::vector<ListedCode> codes;
  // k + 1 counts every line, skipped ones included, so the numbers match the file.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].find('\0') != std::string::npos) {
      throw CodeListError("line " + std::to_string(k + 1) + " of " + std::string(source) +
                          " holds a NUL byte (save the list as UTF-8, or as UTF-16 with a byte-order mark)");
    }
    std::string text = Trim(ToAsciiCodeCharacters(lines[k]));
    const std::string code = WithoutSeparators(text);
    if (code.empty() || code.front() == '#') continue;
    bool ascii = true;
    for (char c : code) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // A code with any byte of 0x80 or above is converted to code page 932 for the plug-in;
    // all-ASCII codes are passed unchanged.
    codes.push_back({ascii ? code : platform::Utf8ToCp932(code), std::move(text), k + 1});
  }
  return codes;
}

std::vector<std::string> CodesOfList(std::string_view bytes, std::string_view source) {
  std::vector<std::string> codes;
  for (ListedCode& c : ListedCodesOf(bytes, source)) codes.push_back(std::move(c.code));
  return codes;
}

// Counts characters by skipping continuation bytes. With characters = 3, "abcd" gives "abc…" while
// "abc" is returned whole; with 0, any non-empty text gives "…".
std::string CutForEcho(std::string_view utf8, std::size_t characters) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < utf8.size(); ++n) {
    if (n == characters) return std::string(utf8.substr(0, i)) + "…";
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(utf8);
}

}  // namespace tarvo::host
