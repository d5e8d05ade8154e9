// How long one download attempt may take from the request to the last byte: the download's own
// limit (platform::kTotalTimeout), or TARVO_DOWNLOAD_TIMEOUT (whole seconds, 1 to 600) for slow
// links and for tests of a stalled server. Its row: settings/table.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "settings/sources.h"

namespace tarvo {

inline constexpr char kDownloadTimeoutVariable[] = "TARVO_DOWNLOAD_TIMEOUT";
inline constexpr std::int64_t kMaxDownloadTimeoutSeconds = 600;

struct DownloadTimeoutSetting {
  std::chrono::milliseconds limit{0};
  // What is wrong with the value set, naming it, its value and the limit used instead; empty when
  // it is unset or will do.
  std::string warning;
};

DownloadTimeoutSetting ResolveDownloadTimeout(const SettingSources& sources);
// From the environment alone, as the timeout is set nowhere else.
DownloadTimeoutSetting ResolveDownloadTimeout();

}  // namespace tarvo
