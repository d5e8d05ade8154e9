#include "plugin/messages.h"

#include <string_view>

#include "platform/platform.h"
#include "sjis/literal.h"

namespace tarvo {

namespace {

using platform::StatusKind;

// Whom a message is for: a failure of a given kind, or one of the batch's own situations.
enum class Topic {
  kFailure,
  kDataFolder,
  kCacheFolder,
  kFolderBusy,
  kFailedLookups,
  kStoreAddress,
  kSetting,
  kStoreDownLibrary,
};

// A message: `before`, the subject when `subject` is set, `after`, the detail when `detail` is
// set, `end`.
struct MessageForm {
  Topic topic;
  StatusKind kind;  // for kFailure
  std::string_view before;
  bool subject;
  std::string_view after;
  bool detail;
  std::string_view end = "";
};

constexpr MessageForm kMessages[] = {
    {Topic::kFailure, StatusKind::kNotFound, "", true, "がありません。"_sj, false},  // the host program
    {Topic::kFailure, StatusKind::kUnreadable, "Cannot read file \"", true, "\": ", true},
    {Topic::kFailure, StatusKind::kMalformed, "UTF-8 Unknown code.", false, "", false},  // a page that is not UTF-8
    {Topic::kFailure, StatusKind::kUnreachable, "インターネットに接続されていません"_sj, false, "", false},
    {Topic::kFailure, StatusKind::kWriteFailed, "検索結果を書き込めませんでした: "_sj, true, "", false},  // the result file
    {Topic::kFailure, StatusKind::kTooLarge, "", true, ": too large: ", true},  // a dictionary: the detail names the limit
    {Topic::kFailure, StatusKind::kCancelled, "", true, ": stopped", false},
    // Subject: the folder; detail: the file and the system's words.
    {Topic::kDataFolder, StatusKind::kWriteFailed, "データフォルダに書き込めません: "_sj, true, " ("_sj, true, ")"},
    // Subject: the folder; detail: the file and the system's words.
    {Topic::kCacheFolder, StatusKind::kOk, "Page cache folder ", true, " cannot be used (", true,
     "); the batch runs without the cache"},
    {Topic::kFolderBusy, StatusKind::kOk, "データフォルダは別の検索が使用中です: "_sj, true, "", false},
    // Subject: the address's warning (settings/store_setting.h), which names it and what is wrong.
    {Topic::kStoreAddress, StatusKind::kOk, "", true, "; no code is looked up", false},
    // Subject: a number setting's warning, which names its key, its value and what is used instead.
    {Topic::kSetting, StatusKind::kOk, "Setting ", true, "", false},
    {Topic::kStoreDownLibrary, StatusKind::kOk,
     "ストアに接続できないため、以降のコードは国立国会図書館サーチで検索しました"_sj, false, "", false},
    // Subject: the count; detail: the first code, its page and the cause.
    {Topic::kFailedLookups, StatusKind::kOk, "", true,
     "件のコードはページをダウンロードできず、検索できませんでした（最初: "_sj, true, "）"_sj},
};

// The words for the pages of a code, in the summary.
constexpr std::string_view kSearchPageWords = "検索ページ"_sj;
constexpr std::string_view kProductPageWords = "商品ページ"_sj;

// REQUIRES: a form for `topic` and `kind`. `subject` and `detail` in Shift-JIS.
std::string Compose(Topic topic, StatusKind kind, std::string_view subject, std::string_view detail) {
  for (const MessageForm& form : kMessages) {
    if (form.topic != topic || (topic == Topic::kFailure && form.kind != kind)) continue;
    std::string message(form.before);
    if (form.subject) message += subject;
    message += form.after;
    if (form.detail) message += detail;
    message += form.end;
    return message;
  }
  return std::string(subject) + ": " + std::string(detail);
}

}  // namespace

std::string MessageFor(const platform::Status& status) {
  return Compose(Topic::kFailure, status.kind(), platform::SystemTextToCp932(status.subject()),
                 platform::SystemTextToCp932(status.detail()));
}

std::string DataFolderMessage(const std::string& folder, const platform::Status& cause) {
  // The file as a name within the folder when it is one (Temp.html rather than its whole path).
  std::string file = cause.subject();
  if (!folder.empty() && file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0) {
    file.erase(0, folder.size());
  }
  const std::string detail = cause.detail().empty() ? file : file + ": " + cause.detail();
  return Compose(Topic::kDataFolder, StatusKind::kWriteFailed, platform::SystemTextToCp932(folder),
                 platform::SystemTextToCp932(detail));
}

std::string StoreAddressMessage(const std::string& warning) {
  return Compose(Topic::kStoreAddress, StatusKind::kOk, platform::SystemTextToCp932(warning), "");
}

std::string SettingMessage(const std::string& warning) {
  return Compose(Topic::kSetting, StatusKind::kOk, platform::SystemTextToCp932(warning), "");
}

std::string CacheFolderMessage(const std::string& folder, const platform::Status& cause) {
  const std::string detail = cause.subject() == folder || cause.subject().empty()
                                 ? cause.detail()
                                 : cause.subject() + ": " + cause.detail();
  return Compose(Topic::kCacheFolder, StatusKind::kOk, platform::SystemTextToCp932(folder),
                 platform::SystemTextToCp932(detail));
}

std::string FolderBusyMessage(const std::string& folder) {
  return Compose(Topic::kFolderBusy, StatusKind::kOk, platform::SystemTextToCp932(folder), "");
}

std::string StoreDownLibraryMessage() { return Compose(Topic::kStoreDownLibrary, StatusKind::kOk, "", ""); }

std::string FailedLookupsMessage(std::size_t count, std::string_view code, Page page, std::string_view cause) {
  std::string first(code);
  if (page == Page::kLibrary) {
    // The cause names the library itself.
    if (!cause.empty()) first.append(" ").append(cause);
  } else {
    first += ' ';
    first += page == Page::kSearch ? kSearchPageWords : kProductPageWords;
    if (!cause.empty()) first.append(": ").append(cause);
  }
  return Compose(Topic::kFailedLookups, StatusKind::kOk, std::to_string(count), first);
}

}  // namespace tarvo
