// The one table from a failure to what the user is told.
#include "plugin/messages.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sjis/literal.h"

namespace tarvo {
namespace {

using platform::Status;
using platform::StatusKind;

TEST(MessageFor, EachKindInTheHostsWords) {
  struct Case {
    Status status;
    std::string want;  // Shift-JIS
  };
  const Case cases[] = {
      {{StatusKind::kNotFound, "/opt/host/mardel.exe", "no such file"}, "/opt/host/mardel.exe" + std::string("がありません。"_sj)},
      {{StatusKind::kUnreadable, "/data/AuthDB.dat", "Input/output error"},
       "Cannot read file \"/data/AuthDB.dat\": Input/output error"},
      {{StatusKind::kMalformed, "/data/Temp.html", "UTF-8 Unknown code."}, "UTF-8 Unknown code."},
      {{StatusKind::kUnreachable, "https://store.invalid/x", ""}, std::string("インターネットに接続されていません"_sj)},
      {{StatusKind::kWriteFailed, "/out/result.txt", "No space left on device"},
       std::string("検索結果を書き込めませんでした: "_sj) + "/out/result.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.subject());
    EXPECT_EQ(platform::Cp932ToUtf8(MessageFor(c.status)), platform::Cp932ToUtf8(c.want));
  }
}

#if !defined(_WIN32)
// The subject and the detail come in the system's encoding (UTF-8 on POSIX); the message is
// Shift-JIS, so a Japanese folder name must be converted once, not passed through as bytes.
TEST(MessageFor, SystemTextIsConvertedOnce) {
  const Status unreadable(StatusKind::kUnreadable, "/home/利用者/データ/AuthDB.dat", "Input/output error");
  EXPECT_EQ(MessageFor(unreadable),
            "Cannot read file \"/home/" + std::string("利用者"_sj) + "/" + std::string("データ"_sj) +
                "/AuthDB.dat\": Input/output error");
  EXPECT_EQ(platform::Cp932ToUtf8(MessageFor(unreadable)),
            "Cannot read file \"/home/利用者/データ/AuthDB.dat\": Input/output error");
}
#endif

}  // namespace
}  // namespace tarvo
