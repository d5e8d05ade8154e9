// Where the plug-in finds its store, read the same way by the plug-in and by the host program
// (which shows it and sets it for a batch).
//
// The store's base URL (scheme and host) comes from the environment variable TARVO_STORE_URL,
// else from key BaseUrl of section [Store] in tarvo.ini in the given folder (the plug-in's own),
// else the placeholder kDefaultStoreUrl, which names no real store. The least interval between
// the starts of two requests to the store is found the same way (TARVO_MIN_INTERVAL_MS, then
// key MinIntervalMs of the same section), else 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace tarvo {

inline constexpr std::string_view kDefaultStoreUrl = "https://store.invalid";
inline constexpr char kStoreUrlVariable[] = "TARVO_STORE_URL";
inline constexpr char kMinIntervalVariable[] = "TARVO_MIN_INTERVAL_MS";
inline constexpr char kPluginSettingsFile[] = "tarvo.ini";
inline constexpr std::int64_t kMaxMinIntervalMs = 600000;  // ten minutes

struct StoreSetting {
  std::string url;           // as configured (the file's value trimmed)
  std::string source;        // the variable's name or the settings file's path; empty for the placeholder
  platform::Status problem;  // a settings file that is there but could not be read (then skipped)

  std::string BaseUrl() const;  // the URL, any "/" at its end removed
};

// tarvo.ini in `settingsFolder` (a folder, without a separator at its end).
std::string PluginSettingsPath(const std::string& settingsFolder);

// REQUIRES: `settingsFolder` names a folder, without a separator at its end.
StoreSetting ResolveStoreSetting(const std::string& settingsFolder);

struct IntervalSetting {
  std::int64_t milliseconds = 0;
  std::string source;        // the variable's name or the settings file's path; empty for the default
  platform::Status problem;  // a settings file that is there but could not be read (then skipped)
};

// A whole number of milliseconds (surrounding spaces allowed), capped at kMaxMinIntervalMs; -1
// for anything else, the empty text included.
std::int64_t ParseMinInterval(std::string_view text);

// A value that ParseMinInterval refuses counts as absent, so the next place is asked.
// REQUIRES: `settingsFolder` names a folder, without a separator at its end.
IntervalSetting ResolveMinInterval(const std::string& settingsFolder);

}  // namespace tarvo
