// The plug-in's settings: the store it searches and the least interval between two requests to
// it (abi/store_setting.h, from tarvo.ini beside the plug-in library), and the fields a page
// never gives (purchase state, tax setting, read state), from the host's Setting.ini beside the
// host program.
#pragma once

#include <string>

#include "abi/cache_setting.h"
#include "abi/store_setting.h"
#include "record/book_record.h"

namespace tarvo {

// The configured store (its BaseUrl() has no "/" at its end), and what is wrong with it.
StoreSetting PluginStoreSetting();

// The least time in milliseconds between the starts of two requests to the store (0: none), and
// the values set that would not do.
IntervalSetting PluginMinInterval();

// Whether the batch on `dataDir` (ends in a separator) keeps a page cache, and where.
CacheSetting PluginCacheSetting(const std::string& dataDir);

// tarvo.ini beside the plug-in library: the store, the interval and the [Markers] overrides.
std::string PluginSettingsFile();

// Setting.ini in the folder of the running program.
std::string HostSettingsPath();

// Fills Purchase, Tax, TaxAgain and ReadState of `book`, each only while empty, from section
// "Entry" of the settings file, or with the defaults when a key or the file is absent. A file
// that cannot be read counts as absent, as the host's own profile reader has it.
void FillSettingsDefaults(const std::string& settingsPath, BookRecord& book);

}  // namespace tarvo
