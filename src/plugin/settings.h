// The plug-in's settings (settings/table.h): the store it searches, the least interval between
// two requests to it, the library's catalogue, the page cache and the download's time limit, from
// the environment and tarvo.ini beside the plug-in library; and the fields a page never gives
// (purchase state, tax setting, read state), from the host's Setting.ini beside the host program.
#pragma once

#include <string>

#include "settings/cache_setting.h"
#include "settings/download_timeout.h"
#include "settings/library_setting.h"
#include "settings/sources.h"
#include "settings/store_setting.h"
#include "record/book_record.h"

namespace tarvo {

// The environment, then tarvo.ini beside the plug-in library.
SettingSources PluginSettingSources();

// The configured store (its BaseUrl() has no "/" at its end), and what is wrong with it.
StoreSetting PluginStoreSetting();

// The least time in milliseconds between the starts of two requests to the store (0: none), and
// the values set that would not do.
IntervalSetting PluginMinInterval();

// Whether and how the library's catalogue is asked, its address (no "/" at its end) and the least
// interval between two requests to it.
LibrarySetting PluginLibrarySetting();

// How long one attempt at a page may take, and what is wrong with the value set.
DownloadTimeoutSetting PluginDownloadTimeout();

// Whether the batch on `dataDir` (ends in a separator) keeps a page cache, and where.
CacheSetting PluginCacheSetting(const std::string& dataDir);

// tarvo.ini beside the plug-in library: the store, the interval and the [Markers] overrides.
std::string PluginSettingsFile();

// Setting.ini in the folder of the running program.
std::string HostSettingsPath();

// Purchase, Tax, TaxAgain and ReadState as section "Entry" of the settings file gives them, or
// the defaults where a key or the file is absent: read once per batch. A file that cannot be
// read counts as absent, as the host's own profile reader has it; one saved as UTF-8
// (DetectUserTextEncoding) is converted to Shift-JIS. The INI rules are platform/ini_rules.h.
struct SettingsDefaults {
  std::string purchase, tax, taxAgain, readState;
};
SettingsDefaults ReadSettingsDefaults(const std::string& settingsPath);

// Fills Purchase, Tax, TaxAgain and ReadState of `book`, each only while empty.
void FillSettingsDefaults(const SettingsDefaults& defaults, BookRecord& book);

}  // namespace tarvo
