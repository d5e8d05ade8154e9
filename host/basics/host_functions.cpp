#include "host/basics/host_functions.h"

#include "host/basics/isbn.h"
#include "host/basics/stop_request.h"
#include "platform/platform.h"
#include "abi/abi.h"
#include "settings/download_timeout.h"
#include "settings/store_setting.h"

namespace tarvo::host {

namespace {

std::vector<CodeTrace> traces;

CodeTrace* Current() { return traces.empty() ? nullptr : &traces.back(); }

// The server tried (scheme, host and port: what the check connects to), without a password, and
// why it could not be reached.
std::string AddressAndCause(const platform::Status& failed) {
  std::string server = UrlWithoutCredentials(failed.subject());
  if (const std::size_t scheme = server.find("://"); scheme != std::string::npos) {
    if (const std::size_t path = server.find_first_of("/?#", scheme + 3); path != std::string::npos) {
      server.erase(path);
    }
  }
  return server.empty() ? failed.detail() : server + ": " + failed.detail();
}

}  // namespace

void ResetTrace() { traces.clear(); }

const std::vector<CodeTrace>& Trace() { return traces; }

}  // namespace tarvo::host

using tarvo::host::Current;

TARVO_EXPORT const char* TARVO_STDCALL ISBNChkFunc(const char* code) {
  static std::string checked;  // valid until the next call, as the plug-in copies it at once
  try {
    checked = tarvo::host::CheckBookCode(code != nullptr ? code : "");
    tarvo::host::CodeTrace& trace = tarvo::host::traces.emplace_back();
    trace.listed = code != nullptr ? code : "";
    trace.checked = checked;
  } catch (...) {
    checked.clear();
  }
  return checked.c_str();
}

TARVO_EXPORT unsigned char TARVO_STDCALL InternetConnectFunc(const char* url) {
  try {
    const tarvo::platform::Status reached =
        url != nullptr ? tarvo::platform::Reach(url, tarvo::host::HostStopToken())
                       : tarvo::platform::Status(tarvo::platform::StatusKind::kUnreachable, "", "no address");
    const bool reachable = reached.ok();
    if (tarvo::host::CodeTrace* t = Current()) {
      if (t->connectTests++ == 0) {
        t->searchReachable = reachable;  // the search address comes first
        if (!reachable) t->unreachable = tarvo::host::AddressAndCause(reached);
      } else {
        t->productTried = true;
        t->productReachable = reachable;
      }
    }
    return reachable ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

TARVO_EXPORT int TARVO_STDCALL HTTPDownloadFunc(const char* filePath, const char* url) {
  try {
    const tarvo::platform::Status saved =
        filePath != nullptr && url != nullptr
            ? tarvo::platform::DownloadUrlToFile(url, filePath, tarvo::host::HostStopToken(),
                                                 tarvo::ResolveDownloadTimeout().limit)
            : tarvo::platform::Status(tarvo::platform::StatusKind::kWriteFailed, "", "no file or address");
    if (tarvo::host::CodeTrace* t = Current()) {
      t->productTried = true;
      t->productDownloaded = saved.ok();
      // A page that could not be saved names the file; one that could not be fetched, the cause.
      const bool unsaved = saved.kind() == tarvo::platform::StatusKind::kWriteFailed;
      t->productCause = unsaved ? saved.subject() + ": " + saved.detail() : saved.detail();
    }
    return saved.ok() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Looked up by the plug-in, never called.
TARVO_HOST_FUNCTIONS(TARVO_HOST_STUB)
