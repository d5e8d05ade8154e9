#include "plugin/messages.h"

#include <string_view>

#include "platform/platform.h"
#include "sjis/literal.h"

namespace tarvo {

namespace {

using platform::StatusKind;

// A message: `before`, the subject when `subject` is set, `after`, the detail when `detail` is
// set.
struct MessageForm {
  StatusKind kind;
  std::string_view before;
  bool subject;
  std::string_view after;
  bool detail;
};

constexpr MessageForm kMessages[] = {
    {StatusKind::kNotFound, "", true, "がありません。"_sj, false},  // the host program
    {StatusKind::kUnreadable, "Cannot read file \"", true, "\": ", true},
    {StatusKind::kMalformed, "UTF-8 Unknown code.", false, "", false},  // a page that is not UTF-8
    {StatusKind::kUnreachable, "インターネットに接続されていません"_sj, false, "", false},
    {StatusKind::kWriteFailed, "検索結果を書き込めませんでした: "_sj, true, "", false},  // the result file
    {StatusKind::kTooLarge, "", true, ": too large", false},
    {StatusKind::kCancelled, "", true, ": stopped", false},
};

}  // namespace

std::string MessageFor(const platform::Status& status) {
  for (const MessageForm& form : kMessages) {
    if (form.kind != status.kind()) continue;
    std::string message(form.before);
    if (form.subject) message += platform::SystemTextToCp932(status.subject());
    message += form.after;
    if (form.detail) message += platform::SystemTextToCp932(status.detail());
    return message;
  }
  return platform::SystemTextToCp932(status.subject() + ": " + status.detail());
}

}  // namespace tarvo
