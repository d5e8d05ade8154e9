// Mardel's own stop request, raised by Ctrl-C and SIGTERM during lookups.
//
// While a batch runs, the plug-in's Ctrl-C handler comes first and hands the signal on to
// mardel's: the plug-in stops its batch, and mardel stops the downloads it does for the plug-in
// (HTTPDownloadFunc), which the plug-in's own request never reaches. The first Ctrl-C stops the
// running batch only (with --batches, the next one runs); a second one, or SIGTERM, also ends
// mardel once the running batch has written its books and mardel its report. A third Ctrl-C
// ends the program at once, for a user who will not wait.
#pragma once

#include "platform/stop_token.h"

namespace tarvo::host {

// Installs mardel's handlers of SIGINT and SIGTERM.
void InstallStopHandlers();
// A batch is about to begin: false when a stop came since the last one ended (a Ctrl-C between
// batches, which no batch saw), so that it is not lost.
bool BeginBatchStopScope();
// A batch has ended: its stop has been honoured and is forgotten (an end of the program is not).
void EndBatchStopScope();
// Whether a second Ctrl-C or SIGTERM asked mardel to end after the running batch.
bool QuitRequested();
// The request, for the downloads mardel does for the plug-in.
platform::StopToken HostStopToken();

}  // namespace tarvo::host
