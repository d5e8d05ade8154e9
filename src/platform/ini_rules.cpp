/*
 * Reads INI text. WalkIni splits it into lines and hands each section header and each key=value
 * line to a callback. FindIniValue uses that walk to pull one value straight from the text, and
 * IniTable uses it to build a table of sections and their entries. Section and key names compare
 * without regard to ASCII case, and in both only the first section of a given name counts.
 */
#include "platform/ini_rules.h"

#include "sjis/sjis.h"

namespace tarvo::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A name as the table keeps it: names compare without regard to ASCII case.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

void WalkIni(std::string_view text, const std::function<bool(const IniLine&)>& each,
             const std::function<void(std::size_t number)>& other) {
  IniLine entry;
  std::size_t start = 0;
  // Running to `text.size()` inclusive treats the end of text as a last terminator, so a final
  // line without one is still seen. `number` counts every physical line, blank and comment lines
  // too, with CR LF counted as one.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    ++entry.number;
    const std::string_view line = TrimBlanks(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // The name runs to the first "]", or to the end of the line when there is none, so "[ Main ]
      // x" gives "Main".
      entry.section = TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      ++entry.sectionCount;
      entry.header = true;
      // Cleared so that a header line carries no key or value from the line before. `section`
      // stays set for the keys that follow.
      entry.key = entry.value = {};
      if (!each(entry)) return;
      entry.header = false;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // A line with no "=" is reported only by its number, and only when `other` was given.
      if (other) other(entry.number);
      continue;
    }
    entry.key = TrimBlanks(line.substr(0, eq));
    entry.value = TrimBlanks(line.substr(eq + 1));
    const std::string_view v = entry.value;
    // Only a matching pair of quotes is removed: 'x' gives x, while 'x" stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      entry.value = v.substr(1, v.size() - 2);
    }
    if (!each(entry)) return;
  }
}

bool FindIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view& value) {
  std::size_t first = 0;  // the header of the first section of the name, counted from 1
  bool found = false;
  WalkIni(text, [&](const IniLine& line) {
    if (line.header) {
      // A header after the matched section ends the walk, so keys come only from the first section
      // of that name. Keys before any header are ignored.
      if (first != 0) return false;  // only the first section of the name counts
      if (EqualsIgnoreAsciiCase(line.section, section)) first = line.sectionCount;
      return true;
    }
    if (first == 0 || !EqualsIgnoreAsciiCase(line.key, key)) return true;
    value = line.value;
    found = true;
    return false;
  });
  return found;
}

std::string SettingsFileTooLargeDetail() {
  // Shifting right by 20 gives the limit in whole MiB.
  return "larger than " + std::to_string(kMaxSettingsFileBytes >> 20) + " MB, the most a settings file may hold";
}

IniTable::IniTable(std::string_view text, const std::function<std::string(std::string_view)>& convert) {
  const auto as = [&convert](std::string_view s) { return convert ? convert(s) : std::string(s); };
  Section* current = nullptr;  // null before the first section, and in a later section of a known name
  WalkIni(text, [&](const IniLine& line) {
    if (line.header) {
      const auto [at, added] = sections_.try_emplace(Folded(line.section));
      // A repeated section name leaves `current` null, so that section's lines are skipped and the
      // first section of the name wins.
      current = added ? &at->second : nullptr;
      return true;
    }
    if (current == nullptr) return true;
    std::string key = as(line.key);
    // try_emplace keeps the index of a key's first occurrence, so Find returns the first value.
    // Every duplicate is still added to `entries` and listed by Keys in file order. The key is
    // folded after `convert` has been applied.
    current->first.try_emplace(Folded(key), current->entries.size());
    current->entries.emplace_back(std::move(key), as(line.value));
    return true;
  });
}

const IniTable::Section* IniTable::SectionNamed(std::string_view section) const {
  const auto at = sections_.find(Folded(section));
  return at == sections_.end() ? nullptr : &at->second;
}

const std::string* IniTable::Find(std::string_view section, std::string_view key) const {
  const Section* s = SectionNamed(section);
  if (s == nullptr) return nullptr;
  const auto at = s->first.find(Folded(key));
  return at == s->first.end() ? nullptr : &s->entries[at->second].second;
}

std::vector<std::string> IniTable::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = SectionNamed(section)) {
    for (const auto& entry : s->entries) keys.push_back(entry.first);
  }
  return keys;
}

}  // namespace tarvo::platform
