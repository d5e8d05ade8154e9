// Where the plug-in finds its store, read the same way by the plug-in and by the host program
// (which shows it and sets it for a batch).
//
// The store's base URL (scheme and host) comes from the environment variable TARVO_STORE_URL,
// else from key BaseUrl of section [Store] in tarvo.ini in the given folder (the plug-in's own),
// else the placeholder kDefaultStoreUrl, which names no real store. The least interval between
// the starts of two requests to the store is found the same way (TARVO_MIN_INTERVAL_MS, then
// key MinIntervalMs of the same section), else 0. Their rows: settings/table.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_names.h"
#include "platform/status.h"
#include "settings/sources.h"

namespace tarvo {

inline constexpr std::string_view kDefaultStoreUrl = "https://store.invalid";
inline constexpr char kStoreUrlVariable[] = "TARVO_STORE_URL";
inline constexpr char kMinIntervalVariable[] = "TARVO_MIN_INTERVAL_MS";
inline constexpr std::int64_t kMaxMinIntervalMs = 600000;  // ten minutes

struct StoreSetting {
  std::string url;           // as configured (the file's value trimmed)
  std::string source;        // the variable's name or the settings file's path; empty for the placeholder
  platform::Status problem;  // a settings file that is there but could not be read (then skipped)
  // What is wrong with the configured address, naming it (without its password) and where it was
  // set; empty when it will do. No batch can run with such an address.
  std::string warning;

  std::string BaseUrl() const;  // the URL, any "/" at its end removed
};

// What is wrong with a store address, in a few words: "a space or control character", "scheme
// other than http or https", "no host", "port not a number", "port beyond 65535", "two "@" before
// the host"; empty when it will do.
std::string StoreUrlProblem(std::string_view url);

// `url` without the "user:password@" (or "user@") before its host, for everything that shows an
// address: a record's PageURL, a message, a report. The download itself uses the whole address.
std::string UrlWithoutCredentials(std::string_view url);
// An address refused by StoreUrlProblem, for the message that names it: as UrlWithoutCredentials,
// and whatever stands before its last "@" shown as "...@", since a password that the address could
// not be read by may still be there.
std::string AddressForMessage(std::string_view url);

StoreSetting ResolveStoreSetting(const SettingSources& sources);
// REQUIRES: `settingsFolder` names a folder, without a separator at its end.
inline StoreSetting ResolveStoreSetting(const std::string& settingsFolder) {
  return ResolveStoreSetting(SettingSources::Plugin(settingsFolder));
}

struct IntervalSetting {
  std::int64_t milliseconds = 0;
  std::string source;        // the variable's name or the settings file's path; empty for the default
  platform::Status problem;  // a settings file that is there but could not be read (then skipped)
  // One line for each value that is not a whole number from 0 to kMaxMinIntervalMs, naming its
  // key, its value and the interval used instead; empty when every value set will do.
  std::string warning;
};

// A value that is not a whole number from 0 to kMaxMinIntervalMs (surrounding blanks allowed) is
// ignored, with a warning, and the next place is asked.
IntervalSetting ResolveMinInterval(const SettingSources& sources);
// REQUIRES: `settingsFolder` names a folder, without a separator at its end.
inline IntervalSetting ResolveMinInterval(const std::string& settingsFolder) {
  return ResolveMinInterval(SettingSources::Plugin(settingsFolder));
}

}  // namespace tarvo
