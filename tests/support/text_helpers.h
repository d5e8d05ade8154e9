// Small helpers the text tests share for building and showing Shift-JIS bytes.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::test_support {

// A Shift-JIS literal as a string. (clang 14 cannot print a literal operator template taking a
// class type, which it tries when it evaluates std::string("..."_sj) as a constant and fails.)
inline std::string Str(std::string_view text) { return std::string(text); }

// The bytes as hexadecimal pairs, for failure messages.
inline std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  return out;
}

// The bytes of the character at `at`, read the plain way: a lead byte (0x81-0x9F, 0xE0-0xFC) and
// a trail byte (0x40-0x7E, 0x80-0xFC) after it make two; any other byte, a lone lead byte too,
// is one.
inline std::size_t PlainCharLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) || at + 1 >= text.size()) return 1;
  const auto trail = static_cast<unsigned char>(text[at + 1]);
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 2 : 1;
}

// The columns of a result line as a host reads it that takes a lead byte and whatever byte
// follows it as one character: a lone lead byte left in a column would swallow the comma, quote
// or CR after it.
inline std::vector<std::string> HostReadColumns(std::string_view line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < line.size()) {
      out.back() += line.substr(i, 2);
      ++i;
    } else if (quoted && b == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (b == '"') {
      quoted = !quoted;
    } else if (b == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += static_cast<char>(b);
    }
  }
  return out;
}

// The parts one after the other.
inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace tarvo::test_support
