#include "dictionaries/dictionaries.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "text/charset.h"
#include "sjis/literal.h"
#include "platform/platform.h"
#include "sjis/text.h"

namespace tarvo {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A stop request is looked at after this many spans of the index, or bytes of the text.
constexpr std::size_t kStopCheckInterval = 65536;

// Finds a key of the form "|" + piece + "|" + anything in a dictionary text without scanning the
// text. Such a key can only stand where a "|" begins a span up to the next "|" that holds
// exactly `piece`; the index lists, for each span content that is not empty, every place it
// stands, first to last. Checking the whole key at those places, in order, gives the first
// occurrence that byte search would give. Other keys, and keys of an empty piece ("||..."), are
// searched in the text.
//
// The index costs 16 bytes per span that is not empty (its place, its next, and a table twice as
// large as the spans, so that a search rarely looks at more than two places). It is built only
// when that is at most twice the text: a text of little but short spans is searched plainly, as
// byte search is what the index stands for. A text of "|" alone has no span to index, and
// answers every other key at once.
class KeyIndex {
 public:
  // False when a stop request ended the building (then nothing is held).
  bool Build(std::string_view text, const platform::StopToken& stop) {
    Clear();
    if (text.size() >= kNone) return true;  // offsets are 32-bit; such a text is searched plainly
    // The "|" bound the spans; only a text with many of them has its spans counted first.
    std::size_t spans = static_cast<std::size_t>(std::count(text.begin(), text.end(), '|'));
    if (spans * kBytesPerSpan > 2 * text.size()) {
      spans = 0;
      ForEachSpan(text, [&spans](std::size_t) { ++spans; });
      if (spans * kBytesPerSpan > 2 * text.size()) return true;
    }
    starts_.reserve(spans);
    ForEachSpan(text, [this](std::size_t bar) { starts_.push_back(static_cast<std::uint32_t>(bar)); });
    spans = starts_.size();
    slots_.assign(2 * spans + 1, kNone);
    next_.assign(spans, kNone);
    // From the last span to the first, so that each content's list ends up in text order.
    for (std::size_t k = spans; k-- > 0;) {
      if (k % kStopCheckInterval == 0 && stop.StopRequested()) {
        Clear();
        return false;
      }
      std::uint32_t& slot = slots_[SlotOf(text, Span(text, k))];
      next_[k] = slot;
      slot = static_cast<std::uint32_t>(k);
    }
    built_ = true;
    return true;
  }

  void Clear() {
    std::vector<std::uint32_t>().swap(starts_);
    std::vector<std::uint32_t>().swap(next_);
    std::vector<std::uint32_t>().swap(slots_);
    built_ = false;
  }

  // FindBytes(text, key), for the text the index was built from.
  std::size_t Find(std::string_view text, std::string_view key) const {
    const std::size_t close = key.size() >= 2 && key.front() == '|' ? key.find('|', 1) : npos;
    if (!built_ || close == npos || close == 1) return FindBytes(text, key);
    for (std::uint32_t k = slots_[SlotOf(text, key.substr(1, close - 1))]; k != kNone; k = next_[k]) {
      if (text.substr(starts_[k], key.size()) == key) return starts_[k];
    }
    return npos;
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  // The index's bytes per span: its place, its next, and its share of the table (4 + 4 + 2 * 4).
  static constexpr std::size_t kBytesPerSpan = 16;

  // `each(bar)` for the "|" that begins each span that is not empty, in text order.
  template <typename Each>
  static void ForEachSpan(std::string_view text, Each each) {
    std::size_t bar = text.find('|');
    while (bar != npos) {
      const std::size_t next = text.find('|', bar + 1);
      if (next != npos && next > bar + 1) each(bar);
      bar = next;
    }
  }

  // The bytes of span k, from its "|" to the next one.
  std::string_view Span(std::string_view text, std::size_t k) const {
    const std::size_t from = starts_[k] + 1;
    return text.substr(from, text.find('|', from) - from);
  }

  // Whether span k holds exactly `content` (which holds no "|"): its bytes, then the "|" that ends it.
  bool SpanHolds(std::string_view text, std::size_t k, std::string_view content) const {
    const std::size_t from = starts_[k] + 1;
    const std::size_t end = from + content.size();  // where its "|" must stand: most spans differ in length
    return end < text.size() && text[end] == '|' && text.compare(from, content.size(), content) == 0;
  }

  // The table position of `content`: the one holding it, or the empty one where it belongs.
  std::size_t SlotOf(std::string_view text, std::string_view content) const {
    const std::size_t size = slots_.size();
    // The hash's low 32 bits scaled to the table: no division.
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(content));
    std::size_t i = static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * size) >> 32);
    while (slots_[i] != kNone && !SpanHolds(text, slots_[i], content)) {
      if (++i == size) i = 0;
    }
    return i;
  }

  bool built_ = false;
  std::vector<std::uint32_t> starts_;  // the "|" that begins each span that is not empty, in text order
  std::vector<std::uint32_t> next_;    // next_[k]: the next span after span k with its content
  std::vector<std::uint32_t> slots_;   // open addressing by content: its first span, or kNone
};

}  // namespace

// The file as last read, and what identified it then.
struct DictionaryFile::State {
  bool valid = false;
  std::string path;
  bool present = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::string text;
  KeyIndex index;
};

DictionaryFile::DictionaryFile() : state_(std::make_unique<State>()) {}
DictionaryFile::~DictionaryFile() = default;

namespace {

platform::Status TooLarge(const std::string& path) {
  return {platform::StatusKind::kTooLarge, path,
          "more than " + std::to_string(kMaxDictionaryBytes >> 20) + " MB, the most a dictionary may hold"};
}

platform::Status Stopped(const std::string& path) { return {platform::StatusKind::kCancelled, path, "stopped"}; }

// The file's bytes, at most kMaxDictionaryBytes of them.
platform::StatusOr<std::string> ReadBounded(const std::string& path, const platform::StopToken& stop) {
  std::string bytes;
  bool over = false;
  const platform::Status read = platform::ReadFileInParts(
      path, [&bytes](std::uint64_t size) { bytes.reserve(static_cast<std::size_t>(std::min(size, kMaxDictionaryBytes))); },
      [&](std::string_view part) {
        // The file grew since its size was looked at: what passes the limit is not kept.
        over = over || part.size() > kMaxDictionaryBytes - bytes.size();
        if (!over) bytes.append(part);
      },
      stop);
  if (!read.ok()) return read;
  if (over) return TooLarge(path);
  return bytes;
}

}  // namespace

std::string DictionaryText(std::string&& file) {
  // Counted first: a file whose every line ends in CR LF (as the host writes them) is its own
  // searched text; any other is made once at its size (a file of blank lines LF doubles).
  const std::string_view text = file;
  const std::size_t n = text.size();
  std::size_t crs = 0, lfs = 0, pairs = 0;
  for (std::size_t i = 0; i < n; ++i) {  // one pass the compiler can vectorise
    const bool cr = text[i] == '\r';
    crs += cr;
    lfs += text[i] == '\n';
    pairs += cr && i + 1 < n && text[i + 1] == '\n';
  }
  const bool open = n > 0 && text[n - 1] != '\r' && text[n - 1] != '\n';
  if (crs == pairs && lfs == pairs && !open) return std::move(file);
  const std::size_t size = n + (crs - pairs) + (lfs - pairs) + (open ? 2 : 0);
  std::string out;
  out.reserve(size);
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    out.append(text.substr(start, i - start)).append(kLineEnd);
    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (open) out.append(text.substr(start)).append(kLineEnd);
  std::string().swap(file);
  return out;
}

platform::Status DictionaryFile::Refresh(const std::string& path, const platform::StopToken& stop) {
  State& file = *state_;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  const bool present = platform::FileIdentity(path, size, mtime);
  if (file.valid && file.path == path && file.present == present && file.size == size && file.mtime == mtime) {
    return {};
  }
  *state_ = State{};  // gives the memory back, not just the contents
  if (present) {
    if (size > kMaxDictionaryBytes) return TooLarge(path);
    platform::StatusOr<std::string> raw = ReadBounded(path, stop);
    if (!raw.ok()) return raw.status();
    // At most two copies at once: the bytes as read (or as converted from UTF-8) and the text.
    const UserTextEncoding encoding = DetectUserTextEncoding(raw.value());
    if (encoding != UserTextEncoding::kShiftJis) {
      std::string converted = UserTextToSjis(raw.value(), encoding);
      raw.value().swap(converted);
    }
    if (stop.StopRequested()) return Stopped(path);
    file.text = DictionaryText(std::move(raw.value()));
    if (stop.StopRequested() || !file.index.Build(file.text, stop)) {
      *state_ = State{};
      return Stopped(path);
    }
  }
  file.path = path;
  file.present = present;
  file.size = size;
  file.mtime = mtime;
  file.valid = true;
  return {};
}

const std::string& DictionaryFile::Text() const { return state_->text; }

std::size_t DictionaryFile::Find(std::string_view key) const { return state_->index.Find(state_->text, key); }

std::optional<std::string> DictionaryFile::RestAfter(std::string_view key) const {
  const std::size_t at = Find(key);
  if (at == npos) return std::nullopt;
  // GetBetween(text, key, CR LF): the rest of the key's line.
  const std::string_view rest = std::string_view(state_->text).substr(at + key.size());
  return std::string(rest.substr(0, FindBytes(rest, kLineEnd)));
}

namespace {

// Publisher parts of 2 to 6 characters from `part`, shortest first.
std::optional<std::string> LookUpPublisherPart(const DictionaryFile& dictionary, std::string_view part) {
  for (std::size_t n = 2; n <= 6; ++n) {
    std::string key = "|";
    key.append(part.substr(0, n));
    key.push_back('|');
    if (std::optional<std::string> publisher = dictionary.RestAfter(key)) return publisher;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Dictionaries::PublisherFor(std::string_view code) const {
  if (publishers_.Text().empty()) return std::nullopt;
  // ISBN-13 "978"/"979" + group "4": the publisher part starts at the fifth character.
  if (StartsWith(code, "9")) return LookUpPublisherPart(publishers_, code.substr(std::min<std::size_t>(4, code.size())));
  // ISBN-10 group "4": the publisher part starts at the second character.
  if (StartsWith(code, "4")) return LookUpPublisherPart(publishers_, code.substr(1));
  return std::nullopt;
}

std::optional<std::string> Dictionaries::LabelFor(std::string_view publisher, std::string_view label) const {
  if (labels_.Text().empty()) return std::nullopt;
  std::string key = "|";
  key.append(publisher);
  key.push_back('|');
  key.append(ToDictionaryKey(label));
  key.push_back('|');
  return labels_.RestAfter(key);
}

std::string ToDictionaryKey(std::string_view name) {
  std::string key(name);
  for (std::string_view mark : {"・"_sj, "☆"_sj, "★"_sj, "♪"_sj}) key = RemoveAll(key, mark);
  key = ReplaceAll(key, "ニ"_sj, "二"_sj);  // katakana ni filed as the kanji two
  key = ToHalfWidthLimited(key);
  key = RemoveAll(key, " ");
  key = ReplaceAll(key, "\xB0", "-");  // the half-width prolonged sound mark
  return Trim(key);
}

}  // namespace tarvo
