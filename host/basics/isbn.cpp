/*
 * Checks book codes and turns them into ISBN-13. After separators are removed and the characters
 * checked, the length selects the rule: 10 or 18 as ISBN-10, 13 as ISBN-13, and 26 as an ISBN-13
 * followed by a second barcode beginning 192. ExplainBookCode gives either the ISBN-13 or a
 * reason.
 */
#include "host/basics/isbn.h"

namespace tarvo::host {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The EAN-13 check digit of twelve digits.
char Ean13CheckDigit(std::string_view twelve) {
  int sum = 0;
  // The weights alternate between 1 and 3. For 978030640615 the sum is 93, giving (10 - 3) % 10 =
  // 7; the outer % 10 turns a sum ending in 0 into a check digit of 0.
  for (std::size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The ISBN-10 check character of nine digits.
char Isbn10CheckDigit(std::string_view nine) {
  int sum = 0;
  // The weights run from 10 down to 2. For 030640615 the sum is 130 and 130 % 11 = 9, so the check
  // is 2; a remainder of 0 gives 0, and a result of 10 gives X.
  for (std::size_t i = 0; i < 9; ++i) sum += (nine[i] - '0') * static_cast<int>(10 - i);
  const int check = (11 - sum % 11) % 11;
  return check == 10 ? 'X' : static_cast<char>('0' + check);
}

std::string Isbn10To13(std::string_view isbn10) {
  std::string isbn13 = "978";
  // Only the first nine digits are kept, so the old check digit and the last eight characters of
  // an 18-character code are dropped.
  isbn13.append(isbn10.substr(0, 9));
  isbn13.push_back(Ean13CheckDigit(isbn13));
  return isbn13;
}

std::string CheckDigitShouldBe(char digit) { return std::string("check digit should be ") + digit; }

// The first character of `code` that no code form allows, as a reason; empty when there is none.
// X (or x) is allowed only as the tenth character of a code of 10 or 18 without separators.
std::string BadCharacter(std::string_view code, bool tenthMayBeX) {
  // column counts every UTF-8 character from 1, separators included, as the user sees them; kept
  // counts only the characters that remain once the separators are gone.
  std::size_t column = 0, kept = 0;
  for (std::size_t i = 0; i < code.size();) {
    const std::size_t start = i++;
    while (i < code.size() && (static_cast<unsigned char>(code[i]) & 0xC0) == 0x80) ++i;  // a UTF-8 character
    ++column;
    const char c = code[start];
    if (c == '-' || c == ' ') continue;
    ++kept;
    // In "123456789X", the X is kept character 10 and passes only when tenthMayBeX is set. A
    // multi-byte character is reported whole.
    if (i - start == 1 && (IsDigit(c) || (tenthMayBeX && (c == 'X' || c == 'x') && kept == 10))) continue;
    return "bad character \"" + std::string(code.substr(start, i - start)) + "\" at column " + std::to_string(column);
  }
  return {};
}

// An ISBN-13 (or the first 13 of a 26-character code): its prefix, then its check digit.
std::string Isbn13Problem(std::string_view s) {
  if (s.substr(0, 3) != "978" && s.substr(0, 3) != "979") {
    return "not an ISBN: begins with " + std::string(s.substr(0, 3)) + " (978 or 979 expected)";
  }
  const char check = Ean13CheckDigit(s);
  return check == s[12] ? std::string() : CheckDigitShouldBe(check);
}

std::string Isbn10Problem(std::string_view s) {
  const char check = Isbn10CheckDigit(s);
  // A lowercase x is accepted wherever X is the expected check character.
  return check == s[9] || (check == 'X' && s[9] == 'x') ? std::string() : CheckDigitShouldBe(check);
}

}  // namespace

std::string WithoutSeparators(std::string_view code) {
  std::string s;
  for (char c : code) {
    if (c != '-' && c != ' ') s.push_back(c);
  }
  return s;
}

CodeVerdict ExplainBookCode(std::string_view code) {
  const std::string s = WithoutSeparators(code);
  // Whether X may stand tenth depends on the length without separators, so a 13-character code
  // holding an X is rejected here, with its column.
  if (std::string bad = BadCharacter(code, s.size() == 10 || s.size() == 18); !bad.empty()) return {"", std::move(bad)};
  const std::string_view v = s;
  std::string problem;
  switch (v.size()) {
    case 10:
    // An 18-character code is judged by its first ten characters; the remaining eight are only
    // checked to be digits.
    case 18:
      problem = Isbn10Problem(v);
      return problem.empty() ? CodeVerdict{Isbn10To13(v), ""} : CodeVerdict{"", problem};
    case 13:
      problem = Isbn13Problem(v);
      return problem.empty() ? CodeVerdict{s, ""} : CodeVerdict{"", problem};
    case 26:
      problem = Isbn13Problem(v);
      // The second barcode is checked with its own EAN-13 check digit, and only the first 13
      // digits are returned.
      if (problem.empty() && v.substr(13, 3) != "192") problem = "second barcode does not begin with 192";
      if (problem.empty() && Ean13CheckDigit(v.substr(13)) != v[25]) {
        problem = "second barcode: " + CheckDigitShouldBe(Ean13CheckDigit(v.substr(13)));
      }
      return problem.empty() ? CodeVerdict{std::string(v.substr(0, 13)), ""} : CodeVerdict{"", problem};
    default:
      return {"", "wrong length: " + std::to_string(v.size()) + " characters (10, 13, 18 or 26 expected)"};
  }
}

std::string CheckBookCode(std::string_view code) { return ExplainBookCode(code).isbn13; }

std::string Isbn13To10(std::string_view isbn13) {
  // Expects 13 characters: the three-digit prefix and the old check digit are dropped, so
  // 9780306406157 becomes 0306406152.
  std::string isbn10(isbn13.substr(3, 9));
  isbn10.push_back(Isbn10CheckDigit(isbn10));
  return isbn10;
}

}  // namespace tarvo::host
