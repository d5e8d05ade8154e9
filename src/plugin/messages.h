// What the user is told when a batch meets a failure: one table from the kind of a failure to
// the host's message (Shift-JIS). The subject and the system's detail that a Status carries are
// in the system's encoding; this is the one place where they are converted for a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace tarvo {

// REQUIRES: !status.ok().
std::string MessageFor(const platform::Status& status);

// ---- The data folder and the batch's summary --------------------------------------------------
// The data folder `folder` (a plain prefix, as the host passes it) cannot be written: `cause`
// names the file that failed and why.
std::string DataFolderMessage(const std::string& folder, const platform::Status& cause);
// Another batch held the data folder `folder` for longer than this batch waits.
std::string FolderBusyMessage(const std::string& folder);
// The page cache folder could not be made, taken or written: the batch runs without the cache.
std::string CacheFolderMessage(const std::string& folder, const platform::Status& cause);
// A store address that will not do; `warning` (system text) names it, where it was set and why.
std::string StoreAddressMessage(const std::string& warning);
// A number setting that will not do; `warning` (system text) names its key, its value and what
// is used instead.
std::string SettingMessage(const std::string& warning);

// The store could not be reached, and the codes after it went to the library's catalogue alone.
std::string StoreDownLibraryMessage();

// The page of a code whose download failed: the store's search or product page, or the library's
// answer.
enum class Page { kSearch, kProduct, kLibrary };
// `count` codes could not be looked up because one of their pages could not be downloaded; the
// first of them is `code` (Shift-JIS), whose `page` failed for `cause` (Shift-JIS; empty when the
// host did not say; for the library's answer it names the library: "library: HTTP 503").
std::string FailedLookupsMessage(std::size_t count, std::string_view code, Page page, std::string_view cause);

}  // namespace tarvo
