/*
 * Checks each dictionary in the data folder and the host's settings file the way the plug-in would
 * read them, then renders the result as text. CheckDataFiles fills one DataFileCheck per file:
 * whether it is there, its size, the encoding it is taken to be in, its entries, and the lines
 * holding unreadable bytes. A file that is missing, over the dictionary limit or unreadable stops
 * at that step, so its encoding and entries are never filled. FormatDataFilesText relies on this:
 * it prints the problem in place of those fields.
 */
#include "host/doctor/data_files.h"

#include <algorithm>
#include <string_view>

#include "dictionaries/dictionaries.h"
#include "files/file_names.h"
#include "platform/ini_rules.h"
#include "platform/platform.h"
#include "sjis/text.h"
#include "store/page_text.h"
#include "text/charset.h"

namespace tarvo::host {

namespace {

// Lines listed in the text section; the JSON report lists them all.
constexpr std::size_t kLinesShown = 20;

// The lines of `text` (Shift-JIS) holding bytes that are no characters, counted as `each` sees
// them; `each` learns every line with its number.
template <typename Each>
void WalkLines(std::string_view text, std::vector<std::size_t>& unread, Each each) {
  // Counted from 1, the numbering unreadLines uses.
  std::size_t number = 0;
  for (std::string_view line : SplitLineViews(text)) {
    ++number;
    // A line is noted when WholeCharacters keeps fewer bytes than the line holds, meaning some
    // byte in it is not part of a whole character.
    if (WholeCharacters(line).size() != line.size()) unread.push_back(number);
    each(line);
  }
}

}  // namespace

std::vector<DataFileCheck> CheckDataFiles(const std::string& dataDir, const std::string& settingsPath) {
  std::vector<DataFileCheck> files;
  // Each file is appended in place and filled in later by the loop below, so the output keeps the
  // order of the files: the three dictionaries first, the settings file last.
  const auto add = [&files](std::string name, std::string path) {
    DataFileCheck& file = files.emplace_back();
    file.name = std::move(name);
    file.path = std::move(path);
  };
  for (std::string_view name : {kAuthorsFileName, kPublishersFileName, kLabelsFileName}) {
    add(std::string(name), dataDir + std::string(name));
  }
  add(kHostSettingsFile, settingsPath);
  for (DataFileCheck& file : files) {
    std::int64_t mtime = 0;
    // FileIdentity reports whether the file exists and fills its size; the modification time it
    // also returns is not used here.
    file.present = platform::FileIdentity(file.path, file.size, mtime);
    if (!file.present) continue;
    const bool dictionary = file.name != kHostSettingsFile;
    // Only dictionaries have a size limit. An oversized one is never read, so it shows a size and
    // a problem but no encoding or entries.
    if (dictionary && file.size > kMaxDictionaryBytes) {
      // The shift converts bytes to whole megabytes, rounding down; a limit of 16777216 bytes, for
      // example, shows as 16 MB.
      file.problem = "larger than " + std::to_string(kMaxDictionaryBytes >> 20) + " MB: the plug-in ends the batch";
      continue;
    }
    platform::StatusOr<std::string> bytes = platform::ReadWholeFile(file.path);
    if (!bytes.ok()) {
      file.problem = "cannot be read: " + bytes.status().detail();
      continue;
    }
    const UserTextEncoding encoding = DetectUserTextEncoding(bytes.value());
    file.encoding = std::string(EncodingName(encoding));
    std::vector<std::size_t> undecoded;
    // The conversion notes in `undecoded` the line numbers it could not decode from the detected
    // encoding. The Shift-JIS text it returns is then checked line by line for lone bytes.
    const std::string text = UserTextToSjis(bytes.value(), encoding, &undecoded);
    std::vector<std::size_t> badBytes;
    if (dictionary) {
      WalkLines(text, badBytes, [&file](std::string_view line) {
        // An entry is a line with at least two bars. For example, "a|b|c" counts, while "a|b" and
        // a line with no bar do not.
        const std::size_t bar = line.find('|');
        if (bar != std::string_view::npos && line.find('|', bar + 1) != std::string_view::npos) ++file.entries;
      });
    } else {
      WalkLines(text, badBytes, [](std::string_view) {});
      // The line callback counts every non-header line as an entry and always returns true, since
      // ++entries is at least 1. The second callback adds each line number WalkIni rejects to the
      // same list as the lone-byte lines.
      platform::WalkIni(
          text, [&file](const platform::IniLine& line) { return line.header || ++file.entries > 0; },
          [&badBytes](std::size_t number) { badBytes.push_back(number); });
    }
    // Both lists in line order, a line once.
    file.unreadLines.resize(undecoded.size() + badBytes.size());
    // std::merge expects sorted input, but WalkIni's numbers are appended after WalkLines'
    // numbers, so badBytes may be out of order. The sort that follows restores line order, and
    // unique drops a line reported by both lists.
    std::merge(undecoded.begin(), undecoded.end(), badBytes.begin(), badBytes.end(), file.unreadLines.begin());
    std::sort(file.unreadLines.begin(), file.unreadLines.end());
    file.unreadLines.erase(std::unique(file.unreadLines.begin(), file.unreadLines.end()), file.unreadLines.end());
  }
  return files;
}

std::string FormatDataFilesText(const std::vector<DataFileCheck>& files) {
  // With no data folder no files are checked, and the report gets no section at all, not even its
  // heading.
  if (files.empty()) return "";
  std::string out = "\nFiles the plug-in reads:\n";
  for (const DataFileCheck& f : files) {
    out += "  " + f.name + "  " + f.path + "\n    ";
    if (!f.present) {
      // A missing file is not a problem to the plug-in: a missing settings file means defaults are
      // used, and a missing dictionary means no entries.
      out += f.name == kHostSettingsFile ? "not there: the defaults are used\n" : "not there: an empty dictionary\n";
      continue;
    }
    out += std::to_string(f.size) + " bytes";
    if (!f.problem.empty()) {
      out += "; " + f.problem + "\n";
      continue;
    }
    out += ", " + f.encoding + ", " + std::to_string(f.entries) + (f.entries == 1 ? " entry" : " entries");
    if (f.unreadLines.empty()) {
      out += ", every line read\n";
      continue;
    }
    out += "\n    lines it cannot read (" + std::to_string(f.unreadLines.size()) + "): ";
    // At most kLinesShown numbers are listed. For example, 25 unread lines prints "(25): "
    // followed by the first 20 numbers and then ", ...". The JSON report keeps all of them.
    for (std::size_t k = 0; k < f.unreadLines.size() && k < kLinesShown; ++k) {
      out += (k > 0 ? ", " : "") + std::to_string(f.unreadLines[k]);
    }
    if (f.unreadLines.size() > kLinesShown) out += ", ...";
    out += "\n";
  }
  return out;
}

}  // namespace tarvo::host
