/*
 * Holds one constant row per setting and derives everything else from those rows: the lookups
 * SettingRows and Setting, and the README's Markdown settings table. A compile-time check keeps
 * each row at the index of its SettingId, which is what lets Setting index the array directly.
 * SettingsMarkdownTable builds each line from small helpers that render where a setting is set,
 * its default and its range. WithSettingsTable then splices that table into a README between the
 * two marker lines, keeping both markers. Default texts are held as Shift-JIS and converted to
 * UTF-8 only when the table is written.
 */
#include "settings/table.h"

#include <array>

#include "platform/platform.h"
#include "settings/cache_setting.h"
#include "settings/download_timeout.h"
#include "settings/library_setting.h"
#include "settings/sources.h"
#include "settings/store_setting.h"
#include "sjis/literal.h"

namespace tarvo {

namespace {

// Rows must stand in SettingId order. A row counts as a number only when least <= most, so text
// rows keep the default least 1, most 0. The cache-days row has defaultNumber 0, below its least
// of 1, so its README default falls back to the defaultText "off".
constexpr std::array<SettingRow, kSettingCount> kRows = {{
    {.id = kStoreUrlSetting,
     .file = SettingFile::kPlugin,
     .section = "Store",
     .key = "BaseUrl",
     .variable = kStoreUrlVariable,
     .defaultText = kDefaultStoreUrl,
     .infoLabel = "Store",
     .checkedAtStart = true,
     .meaning = "The store's base address: scheme, host and port (`--store` sets the variable). The default "
                "reaches no store. An address that will not do is named and no code is looked up."},
    {.id = kMinIntervalSetting,
     .file = SettingFile::kPlugin,
     .section = "Store",
     .key = "MinIntervalMs",
     .variable = kMinIntervalVariable,
     .defaultNumber = 0,
     .least = 0,
     .most = kMaxMinIntervalMs,
     .unit = "ms",
     .warningUnit = "milliseconds",
     .badNumber = BadNumber::kAskNextSource,
     .infoLabel = "Interval",
     .checkedAtStart = true,
     .meaning = "The least time between the starts of two requests to the store (`--min-interval-ms` sets the "
                "variable). A value that will not do is named, and the next place is asked."},
    {.id = kLibraryUseSetting,
     .file = SettingFile::kPlugin,
     .section = "Library",
     .key = "Use",
     .variable = kLibraryUseVariable,
     .defaultText = "off",
     .checkedAtStart = true,
     .meaning = "Whether the national library's catalogue (国立国会図書館サーチ / NDL Search) is asked (`--library` "
                "sets the variable): `off`; `fallback`, for a code the store gave no book for; `readings`, for the "
                "empty readings of a book the store gave; `both`. A value that will not do is named, and the "
                "library is off."},
    {.id = kLibraryUrlSetting,
     .file = SettingFile::kPlugin,
     .section = "Library",
     .key = "BaseUrl",
     .variable = kLibraryUrlVariable,
     .defaultText = kDefaultLibraryUrl,
     .checkedAtStart = true,
     .meaning = "The library's base address: scheme, host and port (`--library-url` sets the variable). An address "
                "that will not do is named, and the default is used."},
    {.id = kLibraryIntervalSetting,
     .file = SettingFile::kPlugin,
     .section = "Library",
     .key = "MinIntervalMs",
     .defaultNumber = kDefaultLibraryIntervalMs,
     .least = 0,
     .most = kMaxMinIntervalMs,
     .unit = "ms",
     .warningUnit = "milliseconds",
     .checkedAtStart = true,
     .meaning = "The least time between the starts of two requests to the library, and the least pause before "
                "one is tried again after a 429 or 503. A value that will not do is named, and the default is "
                "used."},
    {.id = kDownloadTimeoutSetting,
     .file = SettingFile::kNone,
     .variable = kDownloadTimeoutVariable,
     .defaultNumber = platform::kTotalTimeout.count(),
     .least = 1,
     .most = kMaxDownloadTimeoutSeconds,
     .unit = "s",
     .warningUnit = "seconds",
     .checkedAtStart = true,
     .meaning = "How long one download attempt may take, from the request to the last byte."},
    {.id = kCacheDaysSetting,
     .file = SettingFile::kPlugin,
     .section = "Cache",
     .key = "Days",
     .variable = kCacheDaysVariable,
     .defaultText = "off",
     .defaultNumber = 0,
     .least = 1,
     .most = kMaxCacheDays,
     .unit = "days",
     .offWords = "no page cache",
     .meaning = "How long the page cache keeps a code's pages (`--cache-days` sets the variable); without it "
                "there is no cache."},
    {.id = kCacheMaxMBSetting,
     .file = SettingFile::kPlugin,
     .section = "Cache",
     .key = "MaxMB",
     .defaultNumber = kDefaultCacheMaxMB,
     .least = 1,
     .most = kMaxCacheMaxMB,
     .unit = "MB",
     .meaning = "The most the page cache holds; beyond it the oldest entries go."},
    {.id = kCacheFolderSetting,
     .file = SettingFile::kPlugin,
     .section = "Cache",
     .key = "Folder",
     .variable = kCacheDirVariable,
     .defaultText = kCacheFolderName,
     .meaning = "The page cache's folder (`--cache-dir` sets the variable); by default the one named here, in "
                "the data folder."},
    {.id = kCacheRefreshSetting,
     .file = SettingFile::kNone,
     .variable = kCacheRefreshVariable,
     .meaning = "`1`: a batch fetches every code again and replaces the cache entries it touches "
                "(`--refresh` sets it)."},
    {.id = kMarkersSetting,
     .file = SettingFile::kPlugin,
     .section = "Markers",
     .key = "*",
     .defaultText = "every key of `tarvo.ini.sample`",
     .meaning = "The texts the plug-in looks for in the store's pages, each under its key (`Title`, "
                "`SearchPath`, ...); a refused text keeps its default."},
    {.id = kPurchaseSetting,
     .file = SettingFile::kHost,
     .section = "Entry",
     .key = "PurachaseSet",
     .defaultText = "購入"_sj,
     .meaning = "`Purchase` of every book (the key is spelled as the host spells it)."},
    {.id = kTaxSetting,
     .file = SettingFile::kHost,
     .section = "Entry",
     .key = "TaxSet",
     .defaultText = "0",
     .meaning = "`Tax` and `TaxAgain` of every book."},
    {.id = kReadStateSetting,
     .file = SettingFile::kHost,
     .section = "Entry",
     .key = "ReadSet",
     .defaultText = "既読"_sj,
     .meaning = "`ReadState` of every book."},
    {.id = kLookupReportSetting,
     .file = SettingFile::kNone,
     .variable = "TARVO_LOOKUP_REPORT",
     .meaning = "The file the plug-in writes its lookup report to; `mardel` sets it for each batch."},
    {.id = kUserCacheFolderSetting,
     .file = SettingFile::kNone,
     .variable = "XDG_CACHE_HOME",
     .defaultText = "~/.cache",
     .meaning = "`mardel` only: the page cache is `tarvo` in it when neither `--cache-dir` nor `--data-dir` "
                "is given (`lookup`, `cache`); `HOME` gives the default."},
}};

// Row k must carry id k. A row put in the wrong place stops the build, and so does a row left out:
// std::array fills it from the default member initializers, giving id 0 at a nonzero index.
constexpr bool InIdOrder() {
  for (unsigned k = 0; k < kRows.size(); ++k) {
    if (kRows[k].id != k) return false;
  }
  return true;
}
static_assert(InIdOrder(), "the rows stand in SettingId order");

// Markdown inline code: "Store" becomes "`Store`".
std::string Code(std::string_view text) { return "`" + std::string(text) + "`"; }

// An empty section means no settings file holds the setting, and the empty cell later shows as a
// dash. Only kHost picks the host file; every other row with a section names the plug-in file. The
// key "*" is written as "every key" because the row stands for a whole section (the [Markers]
// group).
std::string WhereSet(const SettingRow& row) {
  if (row.section.empty()) return "";
  const std::string file = row.file == SettingFile::kHost ? kHostSettingsFile : kPluginSettingsFile;
  return Code(file) + " " + Code("[" + std::string(row.section) + "]") + " " +
         (row.key == "*" ? std::string("every key") : Code(row.key));
}

std::string DefaultOf(const SettingRow& row) {
  if (row.IsNumber() && row.defaultNumber >= row.least && row.defaultNumber <= row.most) {
    return std::to_string(row.defaultNumber) + " " + std::string(row.unit);
  }
  if (row.defaultText.empty()) return "";
  const std::string text = platform::Cp932ToUtf8(row.defaultText);
  return row.IsNumber() || row.id == kMarkersSetting ? text : Code(text);
}

// Only number rows have a range, for example "0 to 600000 ms" for kMinIntervalSetting.
std::string RangeOf(const SettingRow& row) {
  if (!row.IsNumber()) return "";
  return std::to_string(row.least) + " to " + std::to_string(row.most) + " " + std::string(row.unit);
}

}  // namespace

std::span<const SettingRow> SettingRows() { return kRows; }

// id must be below kSettingCount; the array is indexed with no check.
const SettingRow& Setting(SettingId id) { return kRows[id]; }

std::string SettingsMarkdownTable() {
  std::string table =
      "| File, section and key | Environment variable | Default | Range | What it does |\n"
      "|---|---|---|---|---|\n";
  // An empty cell becomes an em dash, so no column of the table is left blank; this includes a row
  // with no environment variable.
  const auto cell = [](const std::string& text) { return " " + (text.empty() ? std::string("—") : text) + " |"; };
  for (const SettingRow& row : kRows) {
    table += "|" + cell(WhereSet(row)) + cell(row.variable != nullptr ? Code(row.variable) : std::string()) +
             cell(DefaultOf(row)) + cell(RangeOf(row)) + cell(std::string(row.meaning)) + "\n";
  }
  return table;
}

// Keeps everything up to and including the newline that ends the begin marker's line, and
// everything from the end marker onward. Only the text between them is replaced. For
// "a\nBEGIN\nold\nEND\n" the result is "a\nBEGIN\n" + table + "END\n".
std::optional<std::string> WithSettingsTable(std::string_view readme) {
  const std::size_t begin = readme.find(kSettingsTableBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t tableStart = readme.find('\n', begin);
  // The end marker is searched for only from the begin marker on, so an earlier copy of it is
  // ignored. An end marker on the begin marker's own line lies before tableStart, and that case
  // returns nothing.
  const std::size_t end = readme.find(kSettingsTableEnd, begin);
  if (tableStart == std::string_view::npos || end == std::string_view::npos || end < tableStart) return std::nullopt;
  // The result holds both markers again, so calling this on its own output yields the same text.
  // The tool relies on that to skip writing an unchanged README.
  return std::string(readme.substr(0, tableStart + 1)) + SettingsMarkdownTable() + std::string(readme.substr(end));
}

}  // namespace tarvo
