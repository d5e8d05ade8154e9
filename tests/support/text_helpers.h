// Small helpers the text tests share for building and showing Shift-JIS bytes.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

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

// The parts one after the other.
inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace tarvo::test_support
