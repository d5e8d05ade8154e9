#include "store/page_markers.h"

#include <bit>
#include <cstring>

#include "platform/platform.h"
#include "settings/sources.h"
#include "settings/table.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The last part of a path, as messages name the settings file.
std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Why the search path is no path on the store; empty when it is one. The search address is the
// store's own scheme, host and port followed by this text, so it must not be able to say more
// than a path: no second "/" at its start (another host), no "@" (user info before another
// host), no scheme, no control character, no "." or ".." segment (resolved, they could make a
// second "/" at its start).
std::string NotAPath(std::string_view text) {
  if (text.empty() || text.front() != '/') return "does not begin with \"/\"";
  if (text.size() >= 2 && (text[1] == '/' || text[1] == '\\')) {
    return "begins with \"" + std::string(text.substr(0, 2)) + "\"";
  }
  // Character by character: the second byte of a two-byte character may be "@" or "\\".
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    if (CharLength(text, i) == 2) continue;
    const char c = text[i];
    if (c == '@') return "holds \"@\"";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control character";
  }
  if (text.find("://") != std::string_view::npos) return "holds a scheme (\"://\")";
  // "." and ".." segments: the download resolves them, so "/..//other/" would begin with "//".
  for (std::size_t start = 1; start <= text.size();) {
    std::size_t end = text.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = text.substr(start, end - start);
    if (segment == "." || segment == "..") return "holds a \"" + std::string(segment) + "\" segment";
    if (end == text.size() || text[end] != '/') break;  // the query or fragment: no more segments
    start = end + 1;
  }
  return {};
}

}  // namespace

StoreMarkers::StoreMarkers() {
  for (unsigned k = 0; k < kStoreTextCount; ++k) texts_[k] = std::string(kPageMarkers[k].text);
  Index();
}

void StoreMarkers::Set(MarkerIndex k, std::string text) {
  texts_[k] = std::move(text);
  Index();
}

// For each byte value, the line markers whose first (second) byte it is. A marker of one byte
// matches any second byte, and is looked for at the line's last byte too.
void StoreMarkers::Index() {
  firstByte_.fill(0);
  secondByte_.fill(0);
  singleByte_ = 0;
  for (unsigned k = 0; k < kMarkerCount; ++k) {
    const std::string& m = texts_[k];
    const MarkerSet bit = Bit(static_cast<MarkerIndex>(k));
    firstByte_[static_cast<unsigned char>(m[0])] |= bit;
    if (m.size() == 1) {
      singleByte_ |= bit;
      for (MarkerSet& second : secondByte_) second |= bit;
    } else {
      secondByte_[static_cast<unsigned char>(m[1])] |= bit;
    }
  }
}

// A pair of bytes that begins no marker costs two table look-ups (a line of "<", or of the lead
// byte that several markers share, stops nowhere); a marker already found is not tested again.
MarkerSet StoreMarkers::In(std::string_view line) const {
  MarkerSet found = 0;
  const char* s = line.data();
  const std::size_t n = line.size();
  for (std::size_t p = 0; p + 1 < n; ++p) {
    for (unsigned candidates = firstByte_[static_cast<unsigned char>(s[p])] &
                               secondByte_[static_cast<unsigned char>(s[p + 1])] & ~unsigned{found};
         candidates != 0; candidates &= candidates - 1) {
      const int k = std::countr_zero(candidates);
      const std::string& m = texts_[static_cast<std::size_t>(k)];
      if (n - p >= m.size() && std::memcmp(s + p, m.data(), m.size()) == 0) {
        found = static_cast<MarkerSet>(found | (1u << k));
      }
    }
  }
  if (singleByte_ != 0 && n > 0) {
    found = static_cast<MarkerSet>(found | (firstByte_[static_cast<unsigned char>(s[n - 1])] & singleByte_));
  }
  return found;
}

const StoreMarkers& DefaultStoreMarkers() {
  static const StoreMarkers defaults;
  return defaults;
}

MarkerIndex MarkerWithKey(std::string_view key) {
  for (unsigned k = 0; k < kStoreTextCount; ++k) {
    if (EqualsIgnoreAsciiCase(kPageMarkers[k].key, key)) return static_cast<MarkerIndex>(k);
  }
  return kStoreTextCount;
}

std::string MarkerProblem(MarkerIndex k, std::string_view text) {
  if (text.empty()) return "empty";
  if (text.size() > kMaxMarkerBytes) return "longer than " + std::to_string(kMaxMarkerBytes) + " bytes";
  if (text.find_first_of("\r\n") != std::string_view::npos) return "holds a line break (CR or LF)";
  if (k == kSearchPath) {
    if (const std::string why = NotAPath(text); !why.empty()) return "not a path on the store: " + why;
  }
  if (k == kSearchPath && Count(text, kIsbnPlaceholder) != 1) {
    return "needs exactly one " + std::string(kIsbnPlaceholder);
  }
  return {};
}

MarkerSettings ApplyMarkerOverrides(const std::vector<std::pair<std::string, std::string>>& overrides,
                                    const std::string& source) {
  MarkerSettings settings;
  const std::string file = FileNameOf(source);
  const auto refuse = [&](std::string_view key, std::string_view why, bool defaultKept) {
    settings.problems.push_back(file + " [" + std::string(Setting(kMarkersSetting).section) + "] " + std::string(key) + ": " +
                                std::string(why) + (defaultKept ? "; the default is used" : "; ignored"));
  };
  std::array<bool, kStoreTextCount> seen{};
  for (const auto& [key, text] : overrides) {
    const MarkerIndex k = MarkerWithKey(key);
    if (k == kStoreTextCount) {
      refuse(key, "no such marker key", false);
      continue;
    }
    if (seen[k]) continue;
    seen[k] = true;
    if (const std::string problem = MarkerProblem(k, text); !problem.empty()) {
      refuse(kPageMarkers[k].key, problem, true);
      continue;
    }
    settings.markers.Set(k, text);
    settings.sources[k] = source;
  }
  return settings;
}

MarkerSettings ReadMarkerSettings(const std::string& iniPath) {
  // The file is read once: a section of thousands of keys takes time linear in its size.
  const platform::StatusOr<std::vector<std::pair<std::string, std::string>>> entries =
      SectionEntries(Setting(kMarkersSetting), iniPath);
  const std::vector<std::pair<std::string, std::string>> none;
  MarkerSettings settings = ApplyMarkerOverrides(entries.ok() ? entries.value() : none, iniPath);
  if (!entries.ok()) {
    const platform::Status& problem = entries.status();
    settings.problems.insert(settings.problems.begin(),
                             platform::SystemTextToCp932(problem.subject() + ": " + problem.detail()) +
                                 "; every marker keeps its default");
  }
  return settings;
}

}  // namespace tarvo
