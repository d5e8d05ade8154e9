// The result file on POSIX: written whole beside the output and renamed over it, or the output
// left as it was; whatever stood at the scratch name is replaced, never followed, and nothing
// else beside the output is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

// MakeFolders builds the whole nested path and succeeds again when it already exists. ListFolder
// returns regular files with their byte sizes: "a" holds only the folder "b", so its list is
// empty.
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
  // The path runs through the file x.page, so no folder can be made below it.
  EXPECT_EQ(MakeFolders(nested + "/x.page/c").kind(), StatusKind::kWriteFailed);
}

TEST(BatchFiles, ResultIsReplacedWholeOrLeftAsItWas) {
  TempDir folder;
  const std::string result = (folder.path() / "result.txt").string();
  const std::string scratch = result + std::string(kResultScratchSuffix);
  const fs::path precious = folder.path() / "precious.txt";
  WriteFile(result, "old\r\n");
  // This user file sits beside the result under a name of its own, and every replace must leave it
  // untouched.
  WriteFile(result + ".tmp", "the user's own");
  WriteFile(precious, "keep me");

  // Each row plants something at the scratch name: nothing, a stale file, or a link to precious.
  // Precious still reading "keep me" shows that the link was replaced rather than written through.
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
    // The check before a batch makes the same fresh file and removes it, the result untouched.
    l.arrange(scratch, precious);
    const std::string before = ReadFile(result);
    ASSERT_TRUE(ProbeResultFile(result).ok());
    EXPECT_EQ(ReadFile(result), before);
    // symlink_status makes a link left at the scratch name count as present even if its target is
    // gone, so this proves the entry itself was removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch)));
    EXPECT_EQ(ReadFile(precious), "keep me");
    // Arranged again because ProbeResultFile removed whatever stood at the scratch name.
    l.arrange(scratch, precious);
    // The content is the row's name, so each write can be told apart and the final check can see
    // which one stood last.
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
    // The folder is removed again at the end of the row, so later rows and the last check see the
    // result file as the leftover rows left it.
    if (!c.folderAt.empty()) fs::create_directory(c.folderAt);
    const Status written = ReplaceFileWhole(c.path, "lines\r\n");
    EXPECT_EQ(written.kind(), StatusKind::kWriteFailed);
    EXPECT_EQ(written.subject(), c.path);
    EXPECT_FALSE(written.detail().empty());
    // Skipped when the folder itself stands at the scratch name, since that entry exists by
    // design.
    if (c.folderAt != scratch) {
      EXPECT_FALSE(fs::exists(c.path + std::string(kResultScratchSuffix)));  // no part of it anywhere
    }
    // Only the last two rows probe. With a folder at the scratch name, or no parent folder,
    // ProbeResultFile must fail the same way the replace did.
    if (c.folderAt != c.path) {
      EXPECT_EQ(ProbeResultFile(c.path).kind(), StatusKind::kWriteFailed);
    }
    if (!c.folderAt.empty()) fs::remove(c.folderAt);
  }
  // The failed replace onto result in the second row left its content unchanged.
  EXPECT_EQ(ReadFile(result), "a link to another file\r\n");  // as the last batch left it
}

// A file anyone could have put in a folder: only a regular file is read, and only when its size
// is within the limit; nothing is followed or waited for.
TEST(BatchFiles, OnlyARegularFileWithinItsLimitIsRead) {
  TempDir dir;
  const fs::path target = dir.path() / "target";
  WriteFile(target, "12345");
  struct Case {
    const char* what;
    void (*arrange)(const fs::path& at, const fs::path& target);
    StatusKind kind;
  } const cases[] = {
      {"a regular file", [](const fs::path& at, const fs::path&) { WriteFile(at, "12345"); }, StatusKind::kOk},
      {"nothing", [](const fs::path&, const fs::path&) {}, StatusKind::kNotFound},
      {"a FIFO with no writer", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       StatusKind::kUnreadable},
      {"a link to a regular file", [](const fs::path& at, const fs::path& t) { fs::create_symlink(t, at); },
       StatusKind::kUnreadable},
      {"a link to /dev/zero", [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/zero", at); },
       StatusKind::kUnreadable},
      {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, StatusKind::kUnreadable},
      {"one byte over", [](const fs::path& at, const fs::path&) { WriteFile(at, "123456"); }, StatusKind::kTooLarge},
      {"a 3 GB sparse file",
       [](const fs::path& at, const fs::path&) {
         WriteFile(at, "");
         fs::resize_file(at, 3ull << 30);
       },
       StatusKind::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = dir.path() / "entry";
    c.arrange(at, target);
    // The limit is 5 bytes, so "12345" is read exactly at the limit and "123456" is one byte over.
    // The 3ull << 30 = 3221225472-byte sparse file is refused as too large rather than read. A
    // FIFO with no writer must return kUnreadable instead of blocking, or the test would hang.
    const StatusOr<std::string> read = ReadRegularFile(at.string(), 5);
    EXPECT_EQ(read.status().kind(), c.kind) << read.status().detail();
    if (read.ok()) {
      EXPECT_EQ(read.value(), "12345");
    } else {
      // A failure names the path that was asked for, not the target of any link.
      EXPECT_EQ(read.status().subject(), at.string());
    }
    // This removes a link itself rather than its target, and an empty folder too, so each row
    // starts from nothing at "entry".
    fs::remove(at);
  }
  EXPECT_EQ(ReadFile(target), "12345");
}

TEST(BatchFiles, OwnerOnlyFoldersAndFilesStaySo) {
  TempDir dir;
  const fs::path shared = dir.path() / "shared";
  const fs::path own = dir.path() / "own" / "inner";
  ASSERT_TRUE(MakeFolders(shared.string()).ok());
  ASSERT_TRUE(MakeFolders(own.string(), Access::kOwnerOnly).ok());
  const fs::path file = own / "entry";
  WriteFile(file, "old");
  // The file starts at 0644, so the owner-only replace must narrow it to 0600 rather than keep its
  // mode.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(ReplaceFileWhole(file.string(), "new", Access::kOwnerOnly).ok());
  // Opened to 0777 first, so RestrictFolderToOwner has to take away group and other bits.
  fs::permissions(shared, fs::perms::all);
  ASSERT_TRUE(RestrictFolderToOwner(shared.string()).ok());
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    // Masking with 0777 keeps only the permission bits. A failed stat gives 0, which never equals
    // an expected mode.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  };
  EXPECT_EQ(mode(own), 0700u);
  // Owner-only also applies to the intermediate folder "own" that MakeFolders created on the way.
  EXPECT_EQ(mode(own.parent_path()), 0700u);
  EXPECT_EQ(mode(file), 0600u);
  EXPECT_EQ(mode(shared), 0700u);
  EXPECT_EQ(ReadFile(file), "new");
  fs::create_symlink(shared, dir.path() / "link");
  // A link to a folder is refused with kWriteFailed, not followed to restrict its target.
  EXPECT_EQ(RestrictFolderToOwner((dir.path() / "link").string()).kind(), StatusKind::kWriteFailed);
}

}  // namespace
}  // namespace tarvo::platform
