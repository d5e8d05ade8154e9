// The files the plug-in keeps in the host's data folder besides the host's own dictionaries, as
// the plug-in and mardel both name them: mardel refuses an output file that is one of them.
#pragma once

namespace tarvo {

// The scratch file in the data directory that receives each downloaded page.
inline constexpr char kScratchFileName[] = "Temp.html";
// The lock file in the data directory that one batch at a time holds (platform::TryLockFile).
inline constexpr char kFolderLockFileName[] = "tarvo.lock";

}  // namespace tarvo
