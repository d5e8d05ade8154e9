#include "store/page_text.h"

#include <algorithm>
#include <cstdint>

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

}  // namespace

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 48 + 1);
  ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
  return lines;
}

void PageListText::Add(std::string_view part, std::string& out) {
  if (part.empty()) return;
  if (pendingCr_) {  // the CR that ended the last part, with the LF that may follow it
    out.append("\r\n");
    pendingCr_ = false;
    open_ = false;
    if (part.front() == '\n') part.remove_prefix(1);
  }
  std::size_t done = 0;  // bytes of `part` handled
  std::size_t cr = part.find('\r');
  std::size_t lf = part.find('\n');
  while (true) {
    if (cr != npos && cr < done) cr = part.find('\r', done);
    if (lf != npos && lf < done) lf = part.find('\n', done);
    const std::size_t end = std::min(cr, lf);  // npos when neither is left
    if (end == npos) break;
    out.append(part.substr(done, end - done));
    open_ = false;
    done = end + 1;
    if (end == cr && done == part.size()) {  // an LF may begin the next part
      pendingCr_ = true;
      return;
    }
    out.append("\r\n");
    if (end == cr && part[done] == '\n') ++done;
  }
  if (done < part.size()) {
    out.append(part.substr(done));
    open_ = true;
  }
}

void PageListText::Finish(std::string& out) {
  if (pendingCr_ || open_) out.append("\r\n");
  pendingCr_ = false;
  open_ = false;
}

platform::StatusOr<std::string> LoadPageText(const std::string& path) {
  // The file is read a part at a time into its line list, never held whole itself.
  std::string list;
  PageListText lines;
  bool nul = false;  // the text ended at a NUL
  const platform::Status read = platform::ReadFileInParts(
      path,
      [&list](std::uint64_t size) {
        if (size < (std::uint64_t{1} << 31)) list.reserve(static_cast<std::size_t>(size + size / 32 + 2));
      },
      [&](std::string_view part) {
        if (nul) return;
        const std::size_t end = part.find('\0');
        nul = end != npos;
        lines.Add(part.substr(0, end), list);
      });
  if (!read.ok()) return read;
  lines.Finish(list);
  std::string text;
  try {
    text = Utf8ToSjis(list);
  } catch (const Utf8Error& e) {
    return platform::Status(platform::StatusKind::kMalformed, path, e.what());
  }
  text.resize(UpToNul(text).size());
  return text;
}

}  // namespace tarvo
