// Every setting that the plug-in or mardel reads, one row each: where it is set (a key of a
// settings file, an environment variable, or both), its default, the range of a number and what it
// does. The readers (store_setting.h, library_setting.h, cache_setting.h, download_timeout.h, the plug-in's
// Setting.ini defaults, the [Markers] overrides) find their names and defaults here, `mardel info`
// shows the rows that have a label, and the README's settings table is written from it
// (SettingsMarkdownTable), so a setting is described where it is read.
//
// A new setting is a row here (with its SettingId) and a reader: ReadNumber (number.h) for a
// number, LookUp (sources.h) for anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvo {

enum SettingId : unsigned {
  kStoreUrlSetting,
  kMinIntervalSetting,
  kLibraryUseSetting,
  kLibraryUrlSetting,
  kLibraryIntervalSetting,
  kDownloadTimeoutSetting,
  kCacheDaysSetting,
  kCacheMaxMBSetting,
  kCacheFolderSetting,
  kCacheRefreshSetting,
  kMarkersSetting,
  kPurchaseSetting,
  kTaxSetting,
  kReadStateSetting,
  kLookupReportSetting,
  kUserCacheFolderSetting,
  kSettingCount,
};

// The file a key is read from.
enum class SettingFile {
  kNone,    // the environment only
  kPlugin,  // tarvo.ini beside the plug-in library (kPluginSettingsFile)
  kHost,    // Setting.ini beside the host program (kHostSettingsFile)
};

// What a number that will not do leaves: the next source is asked, or the default is used.
enum class BadNumber { kAskNextSource, kUseDefault };

struct SettingRow {
  SettingId id{};
  SettingFile file = SettingFile::kNone;
  std::string_view section{};  // empty: no key
  std::string_view key{};      // "*": every key of the section (a group of settings)
  const char* variable = nullptr;  // the environment variable, nullptr when none
  // A text's default (Shift-JIS), or how the README names a number's default outside its range.
  std::string_view defaultText{};
  // A number: its default and range (least <= most); least > most for a text.
  std::int64_t defaultNumber = 0;
  std::int64_t least = 1, most = 0;
  std::string_view unit{};         // a number's unit as values show it: "ms", "s", "MB", "days"
  std::string_view warningUnit{};  // the unit a warning names in parentheses ("" none)
  std::string_view offWords{};     // what a warning says is used when the default is out of range
  BadNumber badNumber = BadNumber::kUseDefault;
  std::string_view infoLabel{};    // the line of `mardel info` that shows it ("" none)
  bool checkedAtStart = false;    // warned of when a batch starts, by `mardel info` and the doctor
  std::string_view meaning{};      // for the README, in Markdown (UTF-8)

  bool IsNumber() const { return least <= most; }
};

// Every setting, in SettingId order.
std::span<const SettingRow> SettingRows();
const SettingRow& Setting(SettingId id);

// The README's settings table (Markdown, UTF-8), one line per row.
std::string SettingsMarkdownTable();

// `readme` with the text between its settings table's two marker lines replaced by
// SettingsMarkdownTable(); nothing when either marker line is missing.
inline constexpr std::string_view kSettingsTableBegin = "<!-- settings table: written by tarvo_settings_table -->";
inline constexpr std::string_view kSettingsTableEnd = "<!-- end of settings table -->";
std::optional<std::string> WithSettingsTable(std::string_view readme);

}  // namespace tarvo
