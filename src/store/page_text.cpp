#include "store/page_text.h"

#include "platform/platform.h"
#include "sjis/text.h"
#include "text/charset.h"

namespace tarvo {

namespace {

// The text of a line list ends at its first NUL byte.
std::string_view UpToNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == npos ? text : text.substr(0, nul);
}

// Calls `emit` with each line of `text`, split at CR LF, lone CR and lone LF; a line end at the
// very end adds no empty line.
template <class Emit>
void ForEachLine(std::string_view text, Emit&& emit) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == npos ? text.size() : lf;
    // Lone CRs before `end` end lines too; a CR right before the LF belongs to it.
    for (std::size_t cr = text.substr(start, end - start).find('\r'); cr != npos;
         cr = text.substr(start, end - start).find('\r')) {
      cr += start;
      if (lf != npos && cr + 1 == end) break;
      emit(text.substr(start, cr - start));
      start = cr + 1;
    }
    if (lf == npos) {
      if (start < end) emit(text.substr(start));
      return;
    }
    const bool crlf = end > start && text[end - 1] == '\r';
    emit(text.substr(start, end - start - (crlf ? 1 : 0)));
    start = lf + 1;
  }
}

// The text of the page's line list: the file's text up to its first NUL, each line followed by
// CR LF. The UTF-8 decoder sees exactly this text, so a sequence cut short by a line end takes
// the CR as its continuation byte.
std::string PageListText(std::string_view raw) {
  const std::string_view text = UpToNul(raw);
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  ForEachLine(text, [&out](std::string_view line) { out.append(line).append("\r\n"); });
  return out;
}

}  // namespace

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 48 + 1);
  ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
  return lines;
}

platform::StatusOr<std::string> LoadPageText(const std::string& path) {
  platform::StatusOr<std::string> raw = platform::ReadWholeFile(path);
  if (!raw.ok()) return raw.status();
  std::string text;
  try {
    text = Utf8ToSjis(PageListText(raw.value()));
  } catch (const Utf8Error& e) {
    return platform::Status(platform::StatusKind::kMalformed, path, e.what());
  }
  text.resize(UpToNul(text).size());
  return text;
}

}  // namespace tarvo
