// The lookup driver behind the two exported functions.
//
// RunBatch looks up every code of a batch and writes one result line per found book to the
// output file, whole or not at all. It never throws: a failure that ends the batch (unreachable
// store, a page that is not UTF-8, an unreadable dictionary, a data directory that cannot be
// written) first writes the lines found so far, then shows its message. A code whose page
// cannot be downloaded ends only that code; one message at the end counts such codes.
// With the library's catalogue on (settings/library_setting.h), a code the store gave no book for
// (no hit, no title, or a page that could not be downloaded) is asked of the library (fallback),
// and a book the store gave has its empty readings filled from it (readings); the store's book
// always wins, and a library that cannot answer never costs one. With fallback on, a store that
// cannot be reached does not end the batch: its codes go to the library, and one message says so. The
// batch holds the data directory's lock throughout, so that two batches never share its
// scratch page. A code listed again in the batch is fetched once; with the page cache on
// (settings/cache_setting.h, store/page_cache.h) a code whose entry is fresh makes no request at all,
// and the parser reads the page as the download left it. Everything a batch holds (the host binding, the dictionaries, the wait window, the
// download session) belongs to the batch and is released on every way out, so the next batch
// starts clean; nothing of it outlives the call.
#pragma once

#include "files/file_names.h"

namespace tarvo {

// How long a batch waits for another batch to let go of the data directory.
inline constexpr int kFolderLockWaitSeconds = 30;

// `dataDir` (ends in a path separator; used as a plain prefix), `outputFile`, `codeList` (one
// code a line): zero-terminated Shift-JIS texts; any may be null.
void RunBatch(const char* dataDir, const char* outputFile, const char* codeList);

// Copies the plug-in's identity into the five buffers, each cut to the low 16 bits of
// `bufferSize` minus one bytes and zero-terminated; writes nothing when those bits are 0.
void GetInfo(char* funcName, char* pluginTitle, char* pluginAuthor, char* pluginVersion, char* pluginCode,
             int bufferSize);

}  // namespace tarvo
