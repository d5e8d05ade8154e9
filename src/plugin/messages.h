// What the user is told when a batch meets a failure: one table from the kind of a failure to
// the host's message (Shift-JIS). The subject and the system's detail that a Status carries are
// in the system's encoding; this is the one place where they are converted for a message.
#pragma once

#include <string>

#include "platform/status.h"

namespace tarvo {

// REQUIRES: !status.ok().
std::string MessageFor(const platform::Status& status);

}  // namespace tarvo
