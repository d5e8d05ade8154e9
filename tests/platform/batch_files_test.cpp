// The result file on POSIX: written whole beside the output and renamed over it, or the output
// left as it was; whatever stood at the scratch name is replaced, never followed, and nothing
// else beside the output is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/temp_files.h"

namespace tarvo::platform {
namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
namespace fs = std::filesystem;

TEST(BatchFiles, FoldersAreMadeAndListedWithTheirFilesOnly) {
  TempDir dir;
  const std::string nested = (dir.path() / "a" / "b").string();
  ASSERT_TRUE(MakeFolders(nested).ok());
  EXPECT_TRUE(MakeFolders(nested + "/").ok());  // already there
  WriteFile(fs::path(nested) / "x.page", "12345");
  const StatusOr<std::vector<FolderEntry>> listed = ListFolder(nested);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(listed.value()[0].name, "x.page");
  EXPECT_EQ(listed.value()[0].size, 5u);
  EXPECT_TRUE(ListFolder((dir.path() / "a").string()).value().empty());  // a folder is no file
  EXPECT_EQ(ListFolder((dir.path() / "absent").string()).status().kind(), StatusKind::kNotFound);
  EXPECT_EQ(MakeFolders(nested + "/x.page/c").kind(), StatusKind::kWriteFailed);
}

TEST(BatchFiles, ResultIsReplacedWholeOrLeftAsItWas) {
  TempDir folder;
  const std::string result = (folder.path() / "result.txt").string();
  const std::string scratch = result + std::string(kResultScratchSuffix);
  const fs::path precious = folder.path() / "precious.txt";
  WriteFile(result, "old\r\n");
  WriteFile(result + ".tmp", "the user's own");
  WriteFile(precious, "keep me");

  struct Leftover {
    const char* name;
    void (*arrange)(const std::string& scratch, const fs::path& precious);
  } leftovers[] = {
      {"nothing", [](const std::string&, const fs::path&) {}},
      {"a file left by a batch that died", [](const std::string& s, const fs::path&) { WriteFile(s, "half"); }},
      {"a link to another file", [](const std::string& s, const fs::path& p) { fs::create_symlink(p, s); }},
  };
  for (const Leftover& l : leftovers) {
    SCOPED_TRACE(l.name);
    l.arrange(scratch, precious);
    ASSERT_TRUE(ReplaceFileWhole(result, std::string(l.name) + "\r\n").ok());
    EXPECT_EQ(ReadFile(result), std::string(l.name) + "\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch)));
    EXPECT_EQ(ReadFile(result + ".tmp"), "the user's own");
    EXPECT_EQ(ReadFile(precious), "keep me");
  }

  struct Case {
    const char* name;
    std::string path;
    std::string folderAt;  // a folder made here first
  } cases[] = {
      {"folder in place of the result", (folder.path() / "taken.txt").string(), (folder.path() / "taken.txt").string()},
      {"folder in place of the fresh file", result, scratch},
      {"no such folder", (folder.path() / "missing" / "result.txt").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.folderAt.empty()) fs::create_directory(c.folderAt);
    const Status written = ReplaceFileWhole(c.path, "lines\r\n");
    EXPECT_EQ(written.kind(), StatusKind::kWriteFailed);
    EXPECT_EQ(written.subject(), c.path);
    EXPECT_FALSE(written.detail().empty());
    if (c.folderAt != scratch) {
      EXPECT_FALSE(fs::exists(c.path + std::string(kResultScratchSuffix)));  // no part of it anywhere
    }
    if (!c.folderAt.empty()) fs::remove(c.folderAt);
  }
  EXPECT_EQ(ReadFile(result), "a link to another file\r\n");  // as the last batch left it
}

}  // namespace
}  // namespace tarvo::platform
