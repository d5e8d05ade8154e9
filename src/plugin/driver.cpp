#include "plugin/driver.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "abi/identity.h"
#include "dictionaries/dictionaries.h"
#include "platform/platform.h"
#include "plugin/code_forms.h"
#include "plugin/host.h"
#include "plugin/messages.h"
#include "abi/pacer.h"
#include "plugin/settings.h"
#include "plugin/wait.h"
#include "record/book_record.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "store/page_text.h"
#include "store/product_page.h"
#include "store/search_page.h"
#include "text/markup.h"

namespace tarvo {

namespace {

// Everything one batch holds, from the call of DownlaodFunc to its return. Members are released
// in the reverse order of their declaration on every way out.
struct Batch {
  std::string dataDir;     // ends in a path separator; a plain prefix
  std::string outputFile;
  std::string baseUrl;
  LineList codes;          // each replaced by its checked form as the batch goes
  LineList results;        // one result line per found book
  Pacer pacer;             // spaces the requests to the store
  platform::ScopedDownloadSession downloads;
  Dictionaries dictionaries;
  HostProgram host;
  std::optional<WaitWindow> wait;  // from the binding of the host on
  std::string endMessage;  // why the batch ended early, when it did

  std::string ScratchFile() const { return dataDir + kScratchFileName; }
};

enum class PassEnd { kNextCode, kStopped, kBatchEnded };

// A result file that cannot be written is said, not passed over: the host would import nothing.
void WriteResults(const Batch& batch) {
  const platform::Status written = platform::WriteWholeFile(batch.outputFile, JoinLines(batch.results));
  if (!written.ok()) platform::ShowMessage(MessageFor(written));
}

PassEnd EndBatch(Batch& batch, const platform::Status& why) {
  batch.endMessage = MessageFor(why);
  return PassEnd::kBatchEnded;
}

PassEnd RunPass(Batch& batch, std::size_t i) {
  batch.wait->Step(static_cast<int>(i + 1), static_cast<int>(batch.codes.size()), batch.codes[i]);
  if (batch.wait->StopRequested()) return PassEnd::kStopped;

  BookRecord book;
  book.ISBN = batch.codes[i];
  Dictionaries& dictionaries = batch.dictionaries;
  if (platform::Status s = dictionaries.LoadAuthors(batch.dataDir); !s.ok()) return EndBatch(batch, s);
  if (platform::Status s = dictionaries.LoadPublishers(batch.dataDir); !s.ok()) return EndBatch(batch, s);
  if (std::optional<std::string> publisher = dictionaries.PublisherFor(book.ISBN)) book.Publisher = *publisher;
  if (platform::Status s = dictionaries.LoadLabels(batch.dataDir); !s.ok()) return EndBatch(batch, s);
  if (book.ISBN.size() == kShortBarcodeCodeLength) {
    BarcodeParts parts = SplitShortBarcodeCode(batch.codes[i]);
    book.ISBN = std::move(parts.isbn);
    book.CCode = std::move(parts.ccode);
    book.Price = std::move(parts.price);
  }

  batch.codes[i] = batch.host.CheckCode(book.ISBN);
  if (batch.codes[i].empty()) return PassEnd::kNextCode;

  const std::string searchUrl = SearchUrl(batch.baseUrl, batch.codes[i]);
  if (!batch.host.CanReach(searchUrl)) {
    return EndBatch(batch, platform::Status(platform::StatusKind::kUnreachable, searchUrl, ""));
  }
  const std::string scratch = batch.ScratchFile();
  (void)platform::RemoveFile(scratch);  // a failed download must not leave the last code's page
  batch.pacer.BeforeRequest();
  (void)platform::DownloadUrlToFile(searchUrl, scratch);
  if (!platform::FileExists(scratch)) return PassEnd::kNextCode;

  platform::StatusOr<std::string> searchPage = LoadPageText(scratch);
  if (!searchPage.ok()) return EndBatch(batch, searchPage.status());
  const std::string link = ResolveProductLink(FindProductLink(SplitLines(searchPage.value())), batch.baseUrl);
  if (!link.empty()) {
    if (!batch.host.CanReach(link)) {
      batch.endMessage = "インターネットに接続されていません2"_sj;
      return PassEnd::kBatchEnded;
    }
    book.PageURL = link;
    (void)platform::RemoveFile(scratch);
    batch.pacer.BeforeRequest();
    batch.host.Download(scratch, link);
    if (!platform::FileExists(scratch)) return PassEnd::kNextCode;
  }
  // Without a link the search page itself goes to the parser.
  const platform::StatusOr<bool> parsed =
      ParseProductPage(scratch, ParseContext{dictionaries.Authors(), batch.wait->StopToken()}, book);
  if (!parsed.ok()) return EndBatch(batch, parsed.status());
  if (!parsed.value()) return PassEnd::kNextCode;

  if (book.ISBN.size() == kLongBarcodeCodeLength) {
    BarcodeParts parts = SplitLongBarcodeCode(book.ISBN);
    if (book.CCode.empty()) book.CCode = std::move(parts.ccode);
    if (book.Price.empty()) book.Price = std::move(parts.price);
    book.ISBN = std::move(parts.isbn);
  }
  if (std::optional<std::string> label = dictionaries.LabelFor(book.Publisher, book.Label)) book.Label = *label;
  book.Volume = DigitsOf(book.Volume);
  FillSettingsDefaults(HostSettingsPath(), book);
  UseHalfWidthReadings(book);
  batch.results.push_back(ResultLine(book));
  return PassEnd::kNextCode;
}

void RunCodes(Batch& batch) {
  for (std::size_t i = 0; i < batch.codes.size(); ++i) {
    switch (RunPass(batch, i)) {
      case PassEnd::kNextCode:
        continue;
      case PassEnd::kStopped:
        WriteResults(batch);
        batch.wait->End();
        return;
      case PassEnd::kBatchEnded:
        batch.wait->End();
        WriteResults(batch);  // the books found so far are kept
        platform::ShowMessage(batch.endMessage);
        return;
    }
  }
  WriteResults(batch);
  batch.wait->End();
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
  batch.baseUrl = StoreBaseUrl();
  batch.pacer = Pacer(MinIntervalMs());
  batch.codes = SplitLines(codeList);

  if (!batch.host.Bind()) return;
  batch.wait.emplace();
  try {
    RunCodes(batch);
  } catch (const std::bad_alloc&) {
    // A page or a dictionary too large for memory ends the batch, keeping the books found so far.
    batch.wait->End();
    WriteResults(batch);
    platform::ShowMessage("Out of memory.");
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
