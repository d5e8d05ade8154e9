// Where the plug-in finds its store, read the same way by the plug-in and by the host program
// (which shows it and sets it for a batch).
//
// The store's base URL (scheme and host) comes from the environment variable TARVO_STORE_URL,
// else from key BaseUrl of section [Store] in tarvo.ini in the given folder (the plug-in's own),
// else the placeholder kDefaultStoreUrl, which names no real store.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace tarvo {

inline constexpr std::string_view kDefaultStoreUrl = "https://store.invalid";
inline constexpr char kStoreUrlVariable[] = "TARVO_STORE_URL";
inline constexpr char kPluginSettingsFile[] = "tarvo.ini";

struct StoreSetting {
  std::string url;           // as configured (the file's value trimmed)
  std::string source;        // the variable's name or the settings file's path; empty for the placeholder
  platform::Status problem;  // a settings file that is there but could not be read (then skipped)
};

// REQUIRES: `settingsFolder` names a folder, without a separator at its end.
StoreSetting ResolveStoreSetting(const std::string& settingsFolder);

}  // namespace tarvo
