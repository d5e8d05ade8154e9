/*
 * Parses a whole number within a range, and reads a numeric row by asking its sources through
 * LookUp until one gives a value in range. One warning line is gathered for each value refused on
 * the way.
 */
#include "settings/number.h"

#include "sjis/text.h"

namespace tarvo {

platform::StatusOr<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t least, std::int64_t most) {
  using platform::Status;
  using platform::StatusKind;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  // A minus sign is accepted only for zero, so "-0" and "-000" give 0, while "-5" is refused
  // whatever `least` is.
  bool inRange = !negative || digits.find_first_not_of('0') == std::string_view::npos;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return Status(StatusKind::kMalformed, std::string(text), "not a whole number");
    // Stopping once past `most` keeps the value from overflowing: with most 600,
    // "99999999999999999999" stops at 999 and is reported out of range.
    if (value > most) continue;  // already too large; the rest are only checked to be digits
    value = value * 10 + (c - '0');
  }
  if (digits.empty()) return Status(StatusKind::kMalformed, std::string(text), "not a whole number");
  if (!inRange || value < least || value > most) {
    return Status(StatusKind::kMalformed, std::string(text),
                  "not in range " + std::to_string(least) + " to " + std::to_string(most));
  }
  return value;
}

NumberSetting ReadNumber(const SettingRow& row, const SettingSources& sources) {
  NumberSetting setting;
  setting.value = row.defaultNumber;
  std::vector<std::string> refused;
  setting.problem = LookUp(row, sources, [&](const FoundValue& found) {
    // A blank value is passed over, not refused, so the next source is asked.
    if (Trim(found.text).empty()) return false;
    const platform::StatusOr<std::int64_t> value = ParseWholeNumber(found.text, row.least, row.most);
    if (value.ok()) {
      setting.value = value.value();
      setting.source = found.source;
      return true;
    }
    refused.push_back(found.name + "=" + found.text + found.place + ": " + value.status().detail() +
                      (row.warningUnit.empty() ? "" : " (" + std::string(row.warningUnit) + ")"));
    // True stops the lookup with the default still in `value`; false lets a later source be tried.
    return row.badNumber == BadNumber::kUseDefault;
  });
  // Each refused value says what is used in its place.
  const bool off = setting.value < row.least || setting.value > row.most;
  const std::string used = off && !row.offWords.empty()
                               ? std::string(row.offWords)
                               : std::to_string(setting.value) + " " + std::string(row.unit) + " is used";
  // Every refused line ends with the same final choice, which is known only after the lookup.
  for (const std::string& line : refused) setting.warning += (setting.warning.empty() ? "" : "\n") + line + "; " + used;
  return setting;
}

}  // namespace tarvo
