#include "plugin/driver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "abi/identity.h"
#include "library/catalogue.h"
#include "library/library_book.h"
#include "record/lookup_report.h"
#include "store/pacer.h"
#include "settings/info.h"
#include "settings/library_setting.h"
#include "settings/store_setting.h"
#include "settings/table.h"
#include "dictionaries/dictionaries.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "plugin/code_forms.h"
#include "plugin/host.h"
#include "plugin/messages.h"
#include "plugin/settings.h"
#include "plugin/wait.h"
#include "record/book_record.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "store/fetch.h"
#include "store/page_cache.h"
#include "store/page_markers.h"
#include "store/product_page.h"
#include "text/markup.h"

namespace tarvo {

// The record's fields.
using columns::kIsbn, columns::kVolume, columns::kAuthor1, columns::kAuthor2, columns::kOtherAuthors,
      columns::kCCode, columns::kPublisher, columns::kLabel, columns::kPageUrl, columns::kPrice;

namespace {

// The cause of a code whose store could not be reached, when the library's catalogue is asked
// instead of ending the batch.
constexpr char kStoreUnreachableCause[] = "address not reachable";

// A code that could not be looked up because one of its pages could not be downloaded (or
// saved: then the batch ended there), or because the library's catalogue could not answer for it.
struct FailedCode {
  std::size_t position = 0;  // in the code list, from 1
  std::string code;          // Shift-JIS
  Page page = Page::kSearch;
  std::string cause;         // Shift-JIS; empty when the host's download failed
  bool downloadFailed = true;  // false: the data folder could not be written, which ended the batch
};

// Everything one batch holds, from the call of DownlaodFunc to its return. Members are released
// in the reverse order of their declaration on every way out.
struct Batch {
  std::string dataDir;     // ends in a path separator; a plain prefix
  std::string outputFile;
  std::string baseUrl;
  std::string reportFile;  // our own host's report of failed codes (lookup_report.h); empty: none
  platform::FileLock folderLock;  // the data folder, held from before the first code to the end
  LineList codes;          // each replaced by its checked form as the batch goes
  LineList results;        // one result line per found book
  std::vector<FailedCode> failed;
  std::vector<std::size_t> found;  // the positions (from 1) of the codes whose books were found
  std::vector<std::string> records;  // by found book: its record's lines of the report
  std::vector<std::pair<std::size_t, const char*>> notFound;  // position, kNoHitCode or kNoTitleCode
  std::vector<std::size_t> cached;  // the positions whose pages came without a request
  std::vector<bool> listedAgain;    // by index: the same code text comes again later in the list
  std::map<std::string, CachedFetch> repeats;  // by checked code, the pages of codes listed again
  std::map<std::string, CachedFetch> libraryRepeats;  // by checked code, the library's answers to them
  PageCache cache;
  std::int64_t startedAt = 0;       // platform::MonotonicMicroseconds() at the first code
  std::size_t stoppedAt = 0;       // the position (from 1) of the code a stop ended; 0: none
  Pacer pacer;             // spaces the requests to the store
  LibrarySetting library;  // whether and where the library's catalogue is asked
  Pacer libraryPacer;      // spaces the requests to the library
  // The store could not be reached: the codes after go to the library alone (only with fallback
  // on; without it the batch ends there), and the user is told once at the end.
  bool storeDown = false;
  std::chrono::milliseconds downloadLimit = platform::kTotalTimeout;  // of one attempt at a page
  platform::ScopedDownloadSession downloads;
  Dictionaries dictionaries;
  StoreMarkers markers;    // the store's texts: the defaults, or tarvo.ini's overrides
  HostProgram host;
  std::optional<WaitWindow> wait;  // from the binding of the host on
  std::string endMessage;  // why the batch ended early, when it did
  SettingsDefaults settings;  // Setting.ini, read once before the first code

  std::string ScratchFile() const { return dataDir + kScratchFileName; }
  std::string LibraryScratchFile() const { return dataDir + kLibraryScratchFileName; }
  // What the library's answers are cached under: its address and the request's path, so that a
  // library and a store served at one address never share an entry.
  std::string LibraryCacheKey() const { return library.url + "/api/opensearch"; }
};

// kStoppedAfter: the code's book is kept, and the stop ends the batch before the next code.
enum class PassEnd { kNextCode, kStopped, kStoppedAfter, kBatchEnded };

// The result file is written whole or not at all: a host imports every line of it, and a cut
// last line would become a book. One that cannot be written is said: the host would import nothing.
// Returns the failure, for the report of our own host; success when written.
platform::Status WriteResults(const Batch& batch) {
  platform::Status written = platform::ReplaceFileWhole(batch.outputFile, JoinLines(batch.results));
  if (!written.ok()) platform::ShowMessage(MessageFor(written));
  return written;
}

PassEnd EndBatch(Batch& batch, const platform::Status& why) {
  batch.endMessage = MessageFor(why);
  return PassEnd::kBatchEnded;
}

// A data folder that cannot be written ends the batch: every later page would fail the same way.
PassEnd EndWithDataFolder(Batch& batch, std::size_t i, Page page, const platform::Status& why) {
  batch.failed.push_back({i + 1, batch.codes[i], page, platform::SystemTextToCp932(why.subject() + ": " + why.detail()),
                          false});
  batch.endMessage = DataFolderMessage(batch.dataDir, why);
  return PassEnd::kBatchEnded;
}

// A page that could not be downloaded ends this code, not the batch; the code is counted.
PassEnd CodeFailed(Batch& batch, std::size_t i, Page page, std::string cause) {
  batch.failed.push_back({i + 1, batch.codes[i], page, std::move(cause)});
  return PassEnd::kNextCode;
}

// The outcome of the plug-in's own download of a page.
PassEnd DownloadFailed(Batch& batch, std::size_t i, Page page, const platform::Status& why) {
  switch (why.kind()) {
    case platform::StatusKind::kWriteFailed:
      return EndWithDataFolder(batch, i, page, why);
    case platform::StatusKind::kCancelled:
      return PassEnd::kStopped;
    default:
      return CodeFailed(batch, i, page, why.detail().empty() ? MessageFor(why)
                                                             : platform::SystemTextToCp932(why.detail()));
  }
}

// A dictionary that could not be loaded ends the batch; one whose load a stop ended is a stop.
PassEnd DictionaryFailed(Batch& batch, const platform::Status& why) {
  return why.kind() == platform::StatusKind::kCancelled ? PassEnd::kStopped : EndBatch(batch, why);
}

// The three dictionaries as they are now; a file unchanged since the last load is not read again.
PassEnd LoadDictionaries(Batch& batch) {
  Dictionaries& dictionaries = batch.dictionaries;
  const platform::StopToken stop = batch.wait->StopToken();
  if (platform::Status s = dictionaries.LoadAuthors(batch.dataDir, stop); !s.ok()) return DictionaryFailed(batch, s);
  if (platform::Status s = dictionaries.LoadPublishers(batch.dataDir, stop); !s.ok()) return DictionaryFailed(batch, s);
  if (platform::Status s = dictionaries.LoadLabels(batch.dataDir, stop); !s.ok()) return DictionaryFailed(batch, s);
  return PassEnd::kNextCode;
}

// What an earlier fetch from the source cached under `key` left for code i: the same code earlier
// in the list (`repeats`), or the page cache.
std::optional<CachedFetch> KnownFetch(Batch& batch, std::map<std::string, CachedFetch>& repeats,
                                      const std::string& key, std::size_t i) {
  const std::string& code = batch.codes[i];
  if (const auto repeat = repeats.find(code); repeat != repeats.end()) {
    if (batch.listedAgain[i]) return repeat->second;
    CachedFetch last = std::move(repeat->second);
    repeats.erase(repeat);
    return last;
  }
  std::optional<CachedFetch> kept = batch.cache.Find(key, code, platform::WallClockSeconds());
  if (kept && batch.listedAgain[i]) repeats[code] = *kept;
  return kept;
}

// Keeps what a fetch from the source cached under `key` left, for the same code later in the list
// and in the cache. A cache that cannot be written is said once, and the batch goes on without it.
void KeepFetch(Batch& batch, std::map<std::string, CachedFetch>& repeats, const std::string& key, std::size_t i,
               CachedFetch fetch) {
  if (batch.cache.On()) {
    if (const platform::Status kept = batch.cache.Keep(key, batch.codes[i], fetch); !kept.ok()) {
      platform::ShowMessage(CacheFolderMessage(batch.cache.Folder(), kept));
      batch.cache.Close();
    }
  }
  if (batch.listedAgain[i]) repeats[batch.codes[i]] = std::move(fetch);
}

// Keeps what a fetch from the store left for the parser, once the parser has said whether it gave
// a book: one that did not is kept a day at most.
void KeepStoreFetch(Batch& batch, std::size_t i, const std::string& productUrl, const std::string& pagePath,
                    bool gaveBook) {
  if (!batch.cache.On() && !batch.listedAgain[i]) return;
  platform::StatusOr<std::string> page = platform::ReadWholeFile(pagePath);
  if (!page.ok()) return;
  CachedFetch fetch;
  fetch.productUrl = productUrl;
  fetch.page = std::move(page.value());
  fetch.savedAt = platform::WallClockSeconds();
  fetch.gaveBook = gaveBook;
  KeepFetch(batch, batch.repeats, batch.baseUrl, i, std::move(fetch));
}

// Fetches code i's pages from the store; the pass's end when the fetch ended it, else nothing,
// with the product address (empty: none followed) and the page the parser reads.
std::optional<PassEnd> FetchPages(Batch& batch, std::size_t i, std::string& productUrl, std::string& pagePath) {
  // The driver's own decisions at each step of the fetch; a step that refuses notes how the pass ends.
  std::optional<PassEnd> refused;
  const auto refuse = [&refused](PassEnd end) {
    refused = end;
    return platform::Status(platform::StatusKind::kCancelled, "", "");
  };
  const std::string scratch = batch.ScratchFile();
  FetchSteps steps;
  steps.baseUrl = batch.baseUrl;
  steps.searchFile = scratch;
  steps.productFile = scratch;
  steps.beforeRequest = [&](FetchStage stage, const std::string& url) {
    const Page page = stage == FetchStage::kSearch ? Page::kSearch : Page::kProduct;
    if (!batch.host.CanReach(url)) {
      // The host's check ends early when the user stops the batch (mardel's does on Ctrl-C): a
      // stop, not a store that cannot be reached.
      if (batch.wait->StopToken().StopRequested()) return refuse(PassEnd::kStopped);
      // The store answered a moment ago when the product page is due: an address it links to
      // that cannot be reached is this code's dead link, not a lost connection.
      if (page == Page::kProduct) return refuse(CodeFailed(batch, i, page, "address not reachable"));
      // With the library as a fallback the store's codes go to the library, this one first.
      if (batch.library.Fallback()) {
        batch.storeDown = true;
        return refuse(CodeFailed(batch, i, page, kStoreUnreachableCause));
      }
      return refuse(EndBatch(batch, platform::Status(platform::StatusKind::kUnreachable, url, "")));
    }
    // A failed download must not leave the last code's page.
    if (platform::Status s = platform::RemoveFile(scratch); !s.ok()) return refuse(EndWithDataFolder(batch, i, page, s));
    if (!batch.pacer.BeforeRequest(batch.wait->StopToken())) return refuse(PassEnd::kStopped);
    return platform::Status();
  };
  steps.searchDownload = [&batch](const std::string& url, const std::string& path) {
    return platform::DownloadUrlToFile(url, path, batch.wait->StopToken(), batch.downloadLimit);
  };
  steps.productDownload = [&batch](const std::string& url, const std::string& path) {
    if (batch.host.Download(path, url) && platform::FileExists(path)) return platform::Status();
    return platform::Status(platform::StatusKind::kUnreachable, url, "");
  };
  const FetchOutcome fetched = FetchCodePages(steps, batch.codes[i], batch.markers);
  switch (fetched.end) {
    case FetchEnd::kPageReady:
      productUrl = fetched.productUrl;
      pagePath = fetched.pagePath;
      return std::nullopt;
    case FetchEnd::kFailedBefore:
      return *refused;
    case FetchEnd::kSearchUnloadable:
      return EndBatch(batch, fetched.status);
    case FetchEnd::kDownloadFailed:
      // A download that a stop ended (kCancelled) is a stop, not a failed code.
      if (fetched.stage == FetchStage::kSearch) return DownloadFailed(batch, i, Page::kSearch, fetched.status);
      // The host's download may have ended because the user stopped the batch (mardel stops its
      // own downloads on Ctrl-C): then the code is not a failed one.
      if (batch.wait->StopToken().StopRequested()) return PassEnd::kStopped;
      return CodeFailed(batch, i, Page::kProduct, "");
  }
  return std::nullopt;
}

// The one request to the library's catalogue: the store's download layer, with the batch's stop
// token and time limit; a retry (after a 429 or 503) pauses at least the library's MinIntervalMs.
platform::Status DownloadLibraryAnswer(const Batch& batch, const std::string& url, const std::string& path) {
  return platform::DownloadUrlToFile(url, path, batch.wait->StopToken(), batch.downloadLimit,
                                     std::chrono::milliseconds(batch.library.minIntervalMs));
}

// Whether the library's request takes `code` as its ISBN: 13 digits, or 10 with an "X" last.
bool IsRequestIsbn(std::string_view code) {
  if (code.size() == 13) return IsAllDigits(code);
  if (code.size() != 10) return false;
  return IsAllDigits(code.substr(0, 9)) && (IsAllDigits(code.substr(9)) || code[9] == 'X' || code[9] == 'x');
}

// What the library's catalogue answered for a code.
struct LibraryAnswer {
  bool stopped = false;          // the user's stop came during the request
  platform::Status writeFailed;  // the data folder could not be written
  std::string cause;             // not empty: the library could not be asked or read (Shift-JIS, names it)
  std::vector<CatalogueRecord> records;  // none: the library holds no record for the code
  bool requested = false;        // a request went out (else the answer came from the cache, or none was asked)
  bool known = false;            // the answer came from the cache, or from the same code before
};

// Why the library could not answer, in the words of a report's cause.
std::string LibraryCause(const platform::Status& why) {
  return "library: " + (why.detail().empty() ? MessageFor(why) : platform::SystemTextToCp932(why.detail()));
}

// Asks the library's catalogue for code i (one request at a time, paced), or takes its answer from
// the cache. An answer that was read is kept as a store page is: one without a record a day at most.
LibraryAnswer AskLibrary(Batch& batch, std::size_t i) {
  LibraryAnswer answer;
  const std::string& code = batch.codes[i];
  if (!IsRequestIsbn(code)) return answer;
  const std::string url = CatalogueRequestUrl(batch.library.url, code);
  const std::string key = batch.LibraryCacheKey();
  std::string text;
  if (std::optional<CachedFetch> known = KnownFetch(batch, batch.libraryRepeats, key, i)) {
    text = std::move(known->page);
    answer.known = true;
  } else {
    const std::string scratch = batch.LibraryScratchFile();
    // A failed download must not leave the last code's answer.
    if (platform::Status s = platform::RemoveFile(scratch); !s.ok()) {
      answer.writeFailed = s;
      return answer;
    }
    if (!batch.libraryPacer.BeforeRequest(batch.wait->StopToken())) {
      answer.stopped = true;
      return answer;
    }
    answer.requested = true;
    const platform::Status downloaded = DownloadLibraryAnswer(batch, url, scratch);
    if (!downloaded.ok()) {
      if (downloaded.kind() == platform::StatusKind::kCancelled) {
        answer.stopped = true;
      } else if (downloaded.kind() == platform::StatusKind::kWriteFailed) {
        answer.writeFailed = downloaded;
      } else {
        answer.cause = LibraryCause(downloaded);
      }
      return answer;
    }
    platform::StatusOr<std::string> read = platform::ReadRegularFile(scratch, platform::kMaxPageBytes);
    if (!read.ok()) {
      answer.cause = LibraryCause(read.status());
      return answer;
    }
    text = std::move(read).value();
  }
  platform::StatusOr<std::vector<CatalogueRecord>> records = ReadCatalogueAnswer(text, UrlWithoutCredentials(url));
  if (!records.ok()) {
    answer.cause = LibraryCause(records.status());
    return answer;
  }
  answer.records = std::move(records).value();
  if (answer.requested && (batch.cache.On() || batch.listedAgain[i])) {
    CachedFetch fetch;
    fetch.productUrl = url;
    fetch.page = std::move(text);
    fetch.savedAt = platform::WallClockSeconds();
    fetch.gaveBook = !answer.records.empty();
    KeepFetch(batch, batch.libraryRepeats, key, i, std::move(fetch));
  }
  return answer;
}

// A code that the store gave no book for and the library could not answer: failed, for the
// library's cause, and the store's when it failed too.
void LibraryFailed(Batch& batch, std::size_t i, bool storeFailed, std::string cause) {
  if (storeFailed) {
    const FailedCode store = std::move(batch.failed.back());
    batch.failed.pop_back();
    cause += "; store ";
    cause += store.page == Page::kSearch ? "search page" : "product page";
    if (!store.cause.empty()) cause += ": " + store.cause;
  }
  batch.failed.push_back({i + 1, batch.codes[i], Page::kLibrary, std::move(cause)});
}

// The "cached" line of code i says that no request went out for it: the library's answer decides
// it too once the library is asked.
void NoteLibraryAnswer(Batch& batch, std::size_t i, const LibraryAnswer& answer, bool storeRequested) {
  const bool marked = !batch.cached.empty() && batch.cached.back() == i + 1;
  if (answer.requested && marked) batch.cached.pop_back();
  if (answer.known && !storeRequested && !marked) batch.cached.push_back(i + 1);
}

// A book found, from the store or the library: what every book gets, its result line and its record.
PassEnd AddBook(Batch& batch, std::size_t i, BookRecord& book) {
  if (book[kIsbn].size() == kLongBarcodeCodeLength) {
    BarcodeParts parts = SplitLongBarcodeCode(book[kIsbn]);
    if (book[kCCode].empty()) book[kCCode] = std::move(parts.ccode);
    if (book[kPrice].empty()) book[kPrice] = std::move(parts.price);
    book[kIsbn] = std::move(parts.isbn);
  }
  if (std::optional<std::string> label = batch.dictionaries.LabelFor(book[kPublisher], book[kLabel])) {
    book[kLabel] = *label;
  }
  book[kVolume] = DigitsOf(book[kVolume]);
  FillSettingsDefaults(batch.settings, book);
  UseHalfWidthReadings(book);
  batch.results.push_back(ResultLine(book));
  batch.found.push_back(i + 1);
  if (!batch.reportFile.empty()) batch.records.push_back(RecordLines(i + 1, book));
  return PassEnd::kNextCode;
}

PassEnd RunPass(Batch& batch, std::size_t i) {
  if (i == 0) batch.startedAt = platform::MonotonicMicroseconds();
  batch.wait->Step(static_cast<int>(i + 1), static_cast<int>(batch.codes.size()), batch.codes[i],
                   ProgressTally(batch.found.size(), batch.failed.size(), i, batch.codes.size(),
                                 platform::MonotonicMicroseconds() - batch.startedAt));
  if (batch.wait->StopRequested()) return PassEnd::kStopped;

  BookRecord book;
  book[kIsbn] = batch.codes[i];
  Dictionaries& dictionaries = batch.dictionaries;
  if (PassEnd loaded = LoadDictionaries(batch); loaded != PassEnd::kNextCode) return loaded;
  if (std::optional<std::string> publisher = dictionaries.PublisherFor(book[kIsbn])) book[kPublisher] = *publisher;
  if (book[kIsbn].size() == kShortBarcodeCodeLength) {
    BarcodeParts parts = SplitShortBarcodeCode(batch.codes[i]);
    book[kIsbn] = std::move(parts.isbn);
    book[kCCode] = std::move(parts.ccode);
    book[kPrice] = std::move(parts.price);
  }
  // What the code alone gives: a book from the library starts from it.
  const BookRecord fromCode = book;

  batch.codes[i] = batch.host.CheckCode(book[kIsbn]);
  if (batch.codes[i].empty()) return PassEnd::kNextCode;

  const std::string scratch = batch.ScratchFile();
  std::string productUrl;  // empty: the parser reads the search page
  std::string pagePath = scratch;
  bool fetched = false;      // from the store, in this pass
  bool storeFailed = false;  // the store gave no page: this code's failure is the last of batch.failed
  if (std::optional<CachedFetch> known = KnownFetch(batch, batch.repeats, batch.baseUrl, i)) {
    // No request, no reachability check: the page goes to the parser as the download left it.
    if (platform::Status s = platform::RemoveFile(scratch); !s.ok()) return EndWithDataFolder(batch, i, Page::kSearch, s);
    if (platform::Status s = platform::WriteWholeFile(scratch, known->page); !s.ok()) {
      return EndWithDataFolder(batch, i, Page::kSearch, s);
    }
    productUrl = std::move(known->productUrl);
    batch.cached.push_back(i + 1);
  } else if (batch.storeDown) {
    storeFailed = true;
    CodeFailed(batch, i, Page::kSearch, kStoreUnreachableCause);
  } else {
    const std::optional<PassEnd> failed = FetchPages(batch, i, productUrl, pagePath);
    // A page that could not be downloaded ends the code, and only the code: the library may have it.
    storeFailed = failed == PassEnd::kNextCode && !batch.failed.empty() && batch.failed.back().position == i + 1 &&
                  batch.failed.back().downloadFailed;
    if (failed && !(storeFailed && batch.library.Fallback())) return *failed;
    fetched = true;
  }
  bool gaveBook = false;  // the store gave a book
  if (!storeFailed) {
    // The host imports it: no password in it.
    if (!productUrl.empty()) book[kPageUrl] = UrlWithoutCredentials(productUrl);
    // Without a link the search page itself goes to the parser.
    const platform::StatusOr<bool> parsed = ParseProductPage(
        pagePath, ParseContext{dictionaries.Authors(), batch.wait->StopToken(), batch.markers}, book);
    if (!parsed.ok()) return EndBatch(batch, parsed.status());
    if (batch.wait->StopRequested()) return PassEnd::kStopped;  // the parse ended early: no half-read book
    if (fetched) KeepStoreFetch(batch, i, productUrl, pagePath, parsed.value());
    gaveBook = parsed.value();
  }

  // The store's book always wins; the library gives one only where the store gave none.
  if (!gaveBook && batch.library.Fallback()) {
    const LibraryAnswer answer = AskLibrary(batch, i);
    NoteLibraryAnswer(batch, i, answer, fetched);
    if (answer.stopped) return PassEnd::kStopped;
    if (!answer.writeFailed.ok()) {
      if (storeFailed) batch.failed.pop_back();
      return EndWithDataFolder(batch, i, Page::kLibrary, answer.writeFailed);
    }
    if (!answer.cause.empty()) {
      LibraryFailed(batch, i, storeFailed, answer.cause);
      return PassEnd::kNextCode;
    }
    if (const CatalogueRecord* record = ChooseRecord(answer.records, batch.codes[i])) {
      if (storeFailed) batch.failed.pop_back();
      BookRecord fromLibrary = fromCode;
      FillBookFromRecord(*record, dictionaries, fromLibrary);
      fromLibrary.source = BookSource::kLibrary;
      if (platform::FileExists(scratch + std::string(kPrivateModeSuffix))) ApplyPrivateMode(fromLibrary);
      return AddBook(batch, i, fromLibrary);
    }
  }
  if (storeFailed) return PassEnd::kNextCode;
  if (!gaveBook) {
    batch.notFound.emplace_back(i + 1, productUrl.empty() ? kNoHitCode : kNoTitleCode);
    return PassEnd::kNextCode;
  }

  // The library's readings fill the store's empty ones; any failure of the library costs nothing.
  if (batch.library.Readings()) {
    const LibraryAnswer answer = AskLibrary(batch, i);
    NoteLibraryAnswer(batch, i, answer, fetched);
    // The store gave the book: a stop costs its readings only.
    if (answer.stopped) {
      AddBook(batch, i, book);
      return PassEnd::kStoppedAfter;
    }
    if (const CatalogueRecord* record = ChooseRecord(answer.records, batch.codes[i])) {
      FillReadingsFromRecord(*record, batch.codes[i], dictionaries, book);
    }
  }
  return AddBook(batch, i, book);
}

// Our own host's report of what became of the codes, when it asked for one (lookup_report.h).
void WriteReport(const Batch& batch, const platform::Status& written) {
  if (batch.reportFile.empty()) return;
  std::string report;
  const auto line = [&report](std::size_t position, std::string_view what, std::string_view cause) {
    report.append(ReportLine(position, what, {cause}));
  };
  for (std::size_t k = 0; k < batch.found.size(); ++k) {
    line(batch.found[k], kFoundCode, "");
    if (k < batch.records.size()) report.append(batch.records[k]);
  }
  for (const FailedCode& f : batch.failed) {
    line(f.position, f.page == Page::kSearch ? kSearchPage : f.page == Page::kProduct ? kProductPage : kLibraryFailed,
         f.cause);
  }
  for (const auto& [position, what] : batch.notFound) line(position, what, "");
  for (std::size_t position : batch.cached) line(position, kCachedCode, "");
  if (batch.stoppedAt != 0) line(batch.stoppedAt, kStoppedCode, "");
  // A file the batch could not replace may still hold an earlier batch's lines.
  if (!written.ok()) line(0, kResultNotWritten, platform::SystemTextToCp932(written.detail()));
  (void)platform::WriteWholeFile(batch.reportFile, report);  // only our host reads it, and it copes without
}

// Every way out of a batch that ran: the books found so far are kept, then what went wrong is said.
void FinishBatch(Batch& batch) {
  batch.wait->End();
  const platform::Status written = WriteResults(batch);
  WriteReport(batch, written);
  if (!batch.endMessage.empty()) platform::ShowMessage(batch.endMessage);
  if (batch.storeDown) platform::ShowMessage(StoreDownLibraryMessage());
  const auto first = std::find_if(batch.failed.begin(), batch.failed.end(),
                                  [](const FailedCode& f) { return f.downloadFailed; });
  if (first != batch.failed.end()) {
    const auto count = static_cast<std::size_t>(std::count_if(
        batch.failed.begin(), batch.failed.end(), [](const FailedCode& f) { return f.downloadFailed; }));
    platform::ShowMessage(FailedLookupsMessage(count, first->code, first->page, first->cause));
  }
}

// The cache is opened under the data folder's lock: two batches never write one entry at once.
void OpenCache(Batch& batch) {
  const CacheSetting setting = PluginCacheSetting(batch.dataDir);
  for (const std::string& warning : SplitLines(setting.warning)) {
    if (!warning.empty()) platform::ShowMessage(SettingMessage(warning));
  }
  if (!setting.On()) return;
  const CacheLimits limits{setting.days, static_cast<std::uint64_t>(setting.maxMB) << 20};
  if (const platform::Status opened = batch.cache.Open(setting.folder, limits, setting.refresh); !opened.ok()) {
    platform::ShowMessage(CacheFolderMessage(setting.folder, opened));
  }
}

void RunCodes(Batch& batch) {
  // A code listed again is fetched once: its pages are kept until its last occurrence.
  batch.listedAgain.assign(batch.codes.size(), false);
  std::map<std::string_view, std::size_t> later;
  for (std::size_t i = batch.codes.size(); i-- > 0;) batch.listedAgain[i] = later[batch.codes[i]]++ > 0;
  OpenCache(batch);
  // Read before the first code: a dictionary that cannot be read (too large, say) ends the
  // batch before anything is looked up. A stop during that load interrupted the first code.
  batch.settings = ReadSettingsDefaults(HostSettingsPath());
  const PassEnd loaded = LoadDictionaries(batch);
  if (loaded == PassEnd::kStopped && !batch.codes.empty()) batch.stoppedAt = 1;
  if (loaded == PassEnd::kNextCode) {
    for (std::size_t i = 0; i < batch.codes.size(); ++i) {
      const PassEnd end = RunPass(batch, i);
      // Wherever in the pass the stop came (a download, the wait between requests, the
      // reachability check, a dictionary, the parse), the code is a stopped one, not a failed one.
      if (end == PassEnd::kStopped) batch.stoppedAt = i + 1;
      if (end == PassEnd::kStoppedAfter && i + 1 < batch.codes.size()) batch.stoppedAt = i + 2;
      if (end != PassEnd::kNextCode) break;
    }
  }
  FinishBatch(batch);
}

// Two batches on one data folder would share its scratch page and take one book's page for
// another's. A second batch waits for the first, for a while, and can be stopped as it waits.
// False when the batch must not run (then endMessage says why, unless the user stopped it).
bool LockDataFolder(Batch& batch) {
  const std::int64_t deadline = platform::MonotonicMicroseconds() + kFolderLockWaitSeconds * 1000000;
  for (;;) {
    platform::StatusOr<platform::FileLock> lock = platform::TryLockFile(batch.dataDir + kFolderLockFileName);
    if (!lock.ok()) {
      batch.endMessage = DataFolderMessage(batch.dataDir, lock.status());
      return false;
    }
    if (lock.value().Held()) {
      batch.folderLock = std::move(lock).value();
      return true;
    }
    batch.wait->Step(0, static_cast<int>(batch.codes.size()), "");
    if (batch.wait->StopRequested()) return false;
    if (platform::MonotonicMicroseconds() >= deadline) {
      batch.endMessage = FolderBusyMessage(batch.dataDir);
      return false;
    }
    platform::SleepMicroseconds(100000);
  }
}

void CopyOut(char* buffer, std::string_view text, std::size_t size) {
  if (buffer == nullptr || size == 0) return;  // no room even for the terminating zero
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

void RunBatch(const char* dataDir, const char* outputFile, const char* codeList) {
  Batch batch;
  batch.dataDir = dataDir != nullptr ? dataDir : "";
  batch.outputFile = outputFile != nullptr ? outputFile : "";
  if (platform::FileExists(batch.outputFile)) (void)platform::RemoveFile(batch.outputFile);
  if (codeList == nullptr || *codeList == '\0') {
    platform::ShowMessage("検索するISBNを取得できませんでした"_sj);
    return;
  }
  if (platform::Status codePage = platform::CodePageReady(); !codePage.ok()) {
    platform::ShowMessage(MessageFor(codePage));
    return;
  }
  // A store address that will not do fails every code: said once, and no batch runs. Numbers
  // that will not do are said, and the batch runs with what is used in their place.
  const StoreSetting store = PluginStoreSetting();
  if (!store.warning.empty()) {
    platform::ShowMessage(StoreAddressMessage(store.warning));
    return;
  }
  batch.baseUrl = store.BaseUrl();
  for (const std::string& warning : StartWarnings(PluginSettingSources())) {
    platform::ShowMessage(SettingMessage(warning));
  }
  batch.pacer = Pacer(PluginMinInterval().milliseconds);
  batch.library = PluginLibrarySetting();
  batch.libraryPacer = Pacer(batch.library.minIntervalMs);
  batch.downloadLimit = PluginDownloadTimeout().limit;
  batch.codes = SplitLines(codeList);

  if (!batch.host.Bind()) return;
  // A refused override keeps its default, and the batch runs.
  MarkerSettings markers = ReadMarkerSettings(PluginSettingsFile());
  for (const std::string& problem : markers.problems) platform::ShowMessage(problem);
  batch.markers = std::move(markers.markers);
  batch.wait.emplace();
  LookUp(Setting(kLookupReportSetting), PluginSettingSources(), [&batch](const FoundValue& found) {
    batch.reportFile = found.text;
    return true;
  });
  try {
    if (!LockDataFolder(batch)) {
      FinishBatch(batch);  // an empty result: the host imports nothing
      return;
    }
    RunCodes(batch);
  } catch (const std::bad_alloc&) {
    // A page or a dictionary too large for memory ends the batch, keeping the books found so far.
    batch.endMessage = "Out of memory.";
    FinishBatch(batch);
  }
}

void GetInfo(char* funcName, char* pluginTitle, char* pluginAuthor, char* pluginVersion, char* pluginCode,
             int bufferSize) {
  const std::size_t size = static_cast<unsigned>(bufferSize) & 0xFFFFu;
  CopyOut(funcName, identity::kLookupFunctionName, size);
  CopyOut(pluginTitle, identity::kTitle, size);
  CopyOut(pluginAuthor, identity::kAuthor, size);
  CopyOut(pluginVersion, identity::kVersion, size);
  CopyOut(pluginCode, identity::kPluginCode, size);
}

}  // namespace tarvo
