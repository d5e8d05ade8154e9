// The Win32 platform layer, run under Wine: files, paths, the host module, message boxes,
// downloads from a loopback server, code page spot checks, the XML reader and the wait window.
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "sjis/literal.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "tests/support/password_cases.h"
#include "tests/support/reach_cases.h"
#include "tests/support/split_url_cases.h"
#include "tests/support/xml_cases.h"
#include "tests/windows/loopback_server.h"

// Found by the module test through the program's own export table.
extern "C" __declspec(dllexport) int TarvoTestExport() { return 42; }

namespace tarvo::platform {
namespace {

// A fresh folder under the temporary folder, removed with its files afterwards.
class TempFolder {
 public:
  TempFolder() {
    char base[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, base);
    path_ = std::string(base) + "tarvo-win32-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(::GetTickCount64());
    ::CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((path_ + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string full = path_ + "\\" + name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          ::RemoveDirectoryA(full.c_str());
        } else {
          ::DeleteFileA(full.c_str());
        }
      } while (::FindNextFileA(find, &entry));
      ::FindClose(find);
    }
    ::RemoveDirectoryA(path_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// ---- Files ----------------------------------------------------------------------------------

TEST(Win32Files, ExistenceReadingAndWriting) {
  TempFolder folder;
  const std::string file = folder / "a.txt";
  static constexpr char kBytes[] = "line\r\nlone\ncr\r\0zero\x1A\xFF";
  const std::string bytes(kBytes, sizeof kBytes - 1);
  ASSERT_TRUE(WriteWholeFile(file, bytes).ok());
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(ReadWholeFile(file).value(), bytes);  // binary both ways: no line-end or end-of-file translation
  ASSERT_TRUE(WriteWholeFile(file, "short").ok());
  EXPECT_EQ(ReadWholeFile(file).value(), "short");  // replaced, not overwritten in place

  ::CreateDirectoryA((folder / "sub").c_str(), nullptr);
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {{file, true}, {folder / "sub", false}, {folder / "absent.txt", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExists(c.path), c.exists);
  }
  EXPECT_EQ(ReadWholeFile(folder / "sub").status().kind(), StatusKind::kUnreadable);
  EXPECT_EQ(ReadWholeFile(folder / "absent.txt").status().kind(), StatusKind::kNotFound);
  EXPECT_EQ(WriteWholeFile(folder / "sub", "x").kind(), StatusKind::kWriteFailed);

  EXPECT_TRUE(RemoveFile(file).ok());
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(RemoveFile(file).ok());  // nothing there is what was asked
}

TEST(Win32Files, AFailureNamesTheFileAndSaysWhy) {
  TempFolder folder;
  const Status read = ReadWholeFile(folder / "AuthDB.dat").status();
  EXPECT_NE(read.subject().find("AuthDB.dat"), std::string::npos) << read.subject();
  EXPECT_FALSE(read.detail().empty());
}

TEST(Win32Files, FoldersAreMadeAndListedWithTheirFilesOnly) {
  TempFolder folder;
  const std::string nested = folder / "a" + "\\b";
  ASSERT_TRUE(MakeFolders(nested).ok());
  EXPECT_TRUE(MakeFolders(nested).ok());  // already there
  ASSERT_TRUE(WriteWholeFile(nested + "\\x.page", "12345").ok());
  const StatusOr<std::vector<FolderEntry>> listed = ListFolder(nested);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(listed.value()[0].name, "x.page");
  EXPECT_EQ(listed.value()[0].size, 5u);
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  ASSERT_TRUE(FileIdentity(nested + "\\x.page", size, mtime));
  EXPECT_EQ(listed.value()[0].mtime, mtime);
  EXPECT_TRUE(ListFolder(folder / "a").value().empty());  // a folder is no file
  EXPECT_EQ(ListFolder(folder / "absent").status().kind(), StatusKind::kNotFound);
  EXPECT_EQ(MakeFolders(nested + "\\x.page\\c").kind(), StatusKind::kWriteFailed);
  EXPECT_NEAR(static_cast<double>(WallClockSeconds()), static_cast<double>(std::time(nullptr)), 2.0);
  (void)RemoveFile(nested + "\\x.page");
  ::RemoveDirectoryA(nested.c_str());
  ::RemoveDirectoryA((folder / "a").c_str());
}

// A file anyone could have put in a folder (a cache entry): only a disk file within its limit is
// read. A reparse point is opened itself and refused; a device or a pipe (whose read would wait
// for ever) is refused before a byte is read.
TEST(Win32Files, OnlyARegularFileWithinItsLimitIsRead) {
  TempFolder folder;
  const std::string target = folder / "target.txt";
  ASSERT_TRUE(WriteWholeFile(target, "12345").ok());
  ASSERT_TRUE(WriteWholeFile(folder / "over.page", "123456").ok());
  ::CreateDirectoryA((folder / "sub").c_str(), nullptr);
  {
    // 3 GB, sparse where the file system allows: refused by its size, never read.
    const HANDLE big = ::CreateFileA((folder / "big.page").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end{};
    end.QuadPart = 3ll << 30;
    EXPECT_TRUE(::SetFilePointerEx(big, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(big));
    ::CloseHandle(big);
  }
  const std::string pipeName = "\\\\.\\pipe\\tarvo-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096,
                                         4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    std::string path;
    StatusKind kind;
  };
  std::vector<Case> cases = {
      {"a regular file", target, StatusKind::kOk},
      {"nothing", folder / "absent.page", StatusKind::kNotFound},
      {"a folder", folder / "sub", StatusKind::kUnreadable},
      {"one byte over", folder / "over.page", StatusKind::kTooLarge},
      {"3 GB", folder / "big.page", StatusKind::kTooLarge},
      {"a pipe with nothing to read", pipeName, StatusKind::kUnreadable},
      {"the NUL device", "\\\\.\\NUL", StatusKind::kUnreadable},
  };
  const std::string link = folder / "link.page";
  if (::CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) &&
      (::GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      ::GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
    cases.push_back({"a symbolic link to a regular file", link, StatusKind::kUnreadable});
  } else {
    // Wine makes no reparse point of a symbolic link; Windows needs the right to make one.
    std::printf("a symbolic link: skipped, no reparse point could be made (error %lu)\n", ::GetLastError());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StatusOr<std::string> read = ReadRegularFile(c.path, 5);
    EXPECT_EQ(read.status().kind(), c.kind) << read.status().detail();
    if (read.ok()) {
      EXPECT_EQ(read.value(), "12345");
    }
  }
  ::CloseHandle(pipe);
  EXPECT_EQ(ReadWholeFile(target).value(), "12345");
  ::DeleteFileA(link.c_str());
}

TEST(Win32Ini, LongValuesComeBackWhole) {
  TempFolder folder;
  const std::string value(5000, 'v');
  ASSERT_TRUE(WriteWholeFile(folder / "Setting.ini", "[Entry]\r\nReadSet=" + value + "\r\n").ok());
  EXPECT_EQ(ReadIniString(folder / "Setting.ini", "Entry", "ReadSet", "x").value(), value);
  EXPECT_EQ(ReadIniString(folder / "Absent.ini", "Entry", "ReadSet", std::string("既読"_sj)).value(), "既読"_sj);
}

// Settings files are read once, in the encodings the system's profile reader takes, and not at
// all beyond 1 MB; a section of 20,000 keys is one read (it once took a read of the file per key).
TEST(Win32Ini, EncodingsTheLimitAndALargeSectionReadOnce) {
  TempFolder folder;
  const std::string ini = folder / "tarvo.ini";
  const std::u16string wide = u"[Entry]\r\nReadSet=\u672a\u8aad\r\n";  // 未読
  std::string little = "\xFF\xFE", big = "\xFE\xFF";
  for (char16_t c : wide) {
    little.push_back(static_cast<char>(c & 0xFF));
    little.push_back(static_cast<char>(c >> 8));
    big.push_back(static_cast<char>(c >> 8));
    big.push_back(static_cast<char>(c & 0xFF));
  }
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"code page 932", "[Entry]\r\nReadSet=" + std::string("未読"_sj) + "\r\n"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[Entry]\r\nReadSet=未読\r\n"},
      {"UTF-16 little-endian with a byte-order mark", little},
      {"UTF-16 big-endian with a byte-order mark", big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWholeFile(ini, c.text).ok());
    EXPECT_EQ(ReadIniString(ini, "entry", "READSET", "x").value(), "未読"_sj);
  }

  std::string section = "[Markers]\r\n";
  for (int k = 0; k < 20000; ++k) section += "Key" + std::to_string(k) + "=<span class=\"x" + std::to_string(k) + "\">\r\n";
  ASSERT_TRUE(WriteWholeFile(ini, section).ok());
  const StatusOr<IniTable> table = ReadIniFile(ini);
  ASSERT_TRUE(table.ok());
  const std::vector<std::string> keys = table.value().Keys("Markers");
  ASSERT_EQ(keys.size(), 20000u);
  EXPECT_EQ(keys[19999], "Key19999");
  ASSERT_NE(table.value().Find("Markers", "key19999"), nullptr);
  EXPECT_EQ(*table.value().Find("Markers", "key19999"), "<span class=\"x19999\">");

  ASSERT_TRUE(WriteWholeFile(ini, "[Store]\r\nBaseUrl=http://h/\r\n;" + std::string(kMaxSettingsFileBytes, 'x')).ok());
  const StatusOr<std::string> tooLarge = ReadIniString(ini, "Store", "BaseUrl", "");
  ASSERT_FALSE(tooLarge.ok());
  EXPECT_EQ(tooLarge.status().kind(), StatusKind::kTooLarge);
  EXPECT_EQ(tooLarge.status().subject(), ini);
  EXPECT_EQ(tooLarge.status().detail(), "larger than 1 MB, the most a settings file may hold");
}

// ---- A batch's own files: the result written whole, the data folder's lock -------------------

TEST(Win32BatchFiles, ResultIsReplacedWholeOrLeftAsItWas) {
  TempFolder folder;
  const std::string result = folder / "result.txt";
  ASSERT_TRUE(WriteWholeFile(result, "old\r\n").ok());
  const std::string scratch = result + std::string(kResultScratchSuffix);
  ASSERT_TRUE(WriteWholeFile(scratch, "left by a batch that died").ok());
  ASSERT_TRUE(WriteWholeFile(result + ".tmp", "the user's own").ok());
  ASSERT_TRUE(ReplaceFileWhole(result, "new\r\nlines\r\n").ok());
  EXPECT_EQ(ReadWholeFile(result).value(), "new\r\nlines\r\n");
  EXPECT_FALSE(FileExists(scratch));
  EXPECT_EQ(ReadWholeFile(result + ".tmp").value(), "the user's own");

  struct Case {
    const char* name;
    std::string path;
    std::string folderAt;  // a folder made here first
  };
  const Case cases[] = {
      {"folder in place of the result", folder / "taken.txt", folder / "taken.txt"},
      {"folder in place of the fresh file", result, scratch},
      {"no such folder", folder / "missing\\result.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.folderAt.empty()) ASSERT_TRUE(::CreateDirectoryA(c.folderAt.c_str(), nullptr));
    const Status written = ReplaceFileWhole(c.path, "lines\r\n");
    EXPECT_EQ(written.kind(), StatusKind::kWriteFailed);
    EXPECT_EQ(written.subject(), c.path);
    EXPECT_FALSE(written.detail().empty());
    EXPECT_FALSE(FileExists(c.path + std::string(kResultScratchSuffix)));  // no part of it anywhere
    if (!c.folderAt.empty()) ::RemoveDirectoryA(c.folderAt.c_str());
  }
  EXPECT_EQ(ReadWholeFile(result).value(), "new\r\nlines\r\n");  // a failed write left it as it was

  // The check before a batch makes the same fresh file and removes it; the result stays as it is.
  EXPECT_TRUE(ProbeResultFile(result).ok());
  EXPECT_FALSE(FileExists(scratch));
  EXPECT_EQ(ReadWholeFile(result).value(), "new\r\nlines\r\n");
  EXPECT_EQ(ProbeResultFile(folder / "missing\\result.txt").kind(), StatusKind::kWriteFailed);
  ASSERT_TRUE(::CreateDirectoryA(scratch.c_str(), nullptr));
  EXPECT_EQ(ProbeResultFile(result).kind(), StatusKind::kWriteFailed);
  ::RemoveDirectoryA(scratch.c_str());
}

// The child of FolderLockGoesWithItsProcess: holds the lock named by the variable until killed.
TEST(Win32BatchFiles, HoldsTheLockForTheParent) {
  const std::string path = EnvironmentVariable("TARVO_TEST_HOLD_LOCK");
  if (path.empty()) return;  // only as the child
  StatusOr<FileLock> lock = TryLockFile(path);
  for (int k = 0; k < 200 && lock.ok() && !lock.value().Held(); ++k) {  // the parent may be probing
    ::Sleep(100);
    lock = TryLockFile(path);
  }
  ASSERT_TRUE(lock.ok() && lock.value().Held());
  for (;;) ::Sleep(1000);
}

TEST(Win32BatchFiles, FolderLockIsExclusiveAndGoesWithItsHolder) {
  TempFolder folder;
  const std::string path = folder / "tarvo.lock";
  {
    StatusOr<FileLock> first = TryLockFile(path);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(first.value().Held());
    StatusOr<FileLock> second = TryLockFile(path);  // another batch, even in this process
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.value().Held());
    first.value().Release();
    EXPECT_FALSE(FileExists(path));  // the file goes with the hold
    StatusOr<FileLock> third = TryLockFile(path);
    ASSERT_TRUE(third.ok());
    EXPECT_TRUE(third.value().Held());
  }
  EXPECT_FALSE(FileExists(path));

  // A folder in its place is no lock and never will be: a failure that names it.
  ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
  const StatusOr<FileLock> blocked = TryLockFile(path);
  EXPECT_EQ(blocked.status().kind(), StatusKind::kWriteFailed);
  EXPECT_EQ(blocked.status().subject(), path);
  ::RemoveDirectoryA(path.c_str());
}

// A process killed while it holds the lock lets go of it.
TEST(Win32BatchFiles, FolderLockGoesWithItsProcess) {
  TempFolder folder;
  const std::string path = folder / "tarvo.lock";
  char self[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self + "\" --gtest_filter=Win32BatchFiles.HoldsTheLockForTheParent";
  ASSERT_TRUE(SetEnvironmentValue("TARVO_TEST_HOLD_LOCK", path).ok());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const bool started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &child);
  ::SetEnvironmentVariableA("TARVO_TEST_HOLD_LOCK", nullptr);
  ASSERT_TRUE(started);
  bool heldByChild = false;
  for (int k = 0; k < 200 && !heldByChild; ++k) {  // up to 20 s for the child to start
    StatusOr<FileLock> probe = TryLockFile(path);
    ASSERT_TRUE(probe.ok());
    heldByChild = !probe.value().Held();
    if (!heldByChild) {
      probe.value().Release();
      ::Sleep(100);
    }
  }
  EXPECT_TRUE(heldByChild);
  ::TerminateProcess(child.hProcess, 9);
  ::WaitForSingleObject(child.hProcess, 10000);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  StatusOr<FileLock> after = TryLockFile(path);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after.value().Held());
}

// ---- Paths and the environment ----------------------------------------------------------------

TEST(Win32Paths, FoldersOfTheProgram) {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string expected = path;
  expected.erase(expected.find_last_of('\\'));
  EXPECT_EQ(ExecutableFolder(), expected);
  EXPECT_EQ(LibraryFolder(), expected);  // the platform layer is linked into this program
  EXPECT_EQ(PathSeparator(), '\\');
}

TEST(Win32Paths, EnvironmentValues) {
  const std::string longValue(1000, 'e');
  ASSERT_TRUE(SetEnvironmentValue("TARVO_WIN32_TEST", longValue).ok());
  EXPECT_EQ(EnvironmentVariable("TARVO_WIN32_TEST"), longValue);
  ASSERT_TRUE(SetEnvironmentValue("TARVO_WIN32_TEST", "short").ok());
  EXPECT_EQ(EnvironmentVariable("TARVO_WIN32_TEST"), "short");
  ::SetEnvironmentVariableA("TARVO_WIN32_TEST", nullptr);
  EXPECT_EQ(EnvironmentVariable("TARVO_WIN32_TEST"), "");
}

// ---- The host program as a library -----------------------------------------------------------

TEST(Win32Module, LoadingTheRunningProgramGivesItsOwnModule) {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string program = path;
  const std::string name = program.substr(program.find_last_of('\\') + 1);
  ModuleHandle self = LoadHostProgram(name).value();
  ASSERT_EQ(self, static_cast<ModuleHandle>(::GetModuleHandleA(nullptr)));
  auto* found = reinterpret_cast<int (*)()>(FindFunction(self, "TarvoTestExport"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found(), 42);
  EXPECT_EQ(FindFunction(self, "NoSuchFunction"), nullptr);
  EXPECT_EQ(FindFunction(nullptr, "TarvoTestExport"), nullptr);
  FreeModule(self);
  FreeModule(nullptr);
  const Status missing = LoadHostProgram("no-such-host.exe").status();
  EXPECT_EQ(missing.kind(), StatusKind::kNotFound);
  EXPECT_EQ(missing.subject(), ExecutableFolder() + "\\no-such-host.exe");
}

// ---- Message boxes -----------------------------------------------------------------------------

// What a message box showed. A hook on this thread plays the user: it reads the box and presses OK.
struct SeenBox {
  std::string title;
  std::string text;
  bool icon = false;
};
std::vector<SeenBox> seen_boxes;

BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  const LONG_PTR style = ::GetWindowLongPtrA(child, GWL_STYLE);
  if ((style & SS_TYPEMASK) == SS_ICON && ::SendMessageA(child, STM_GETICON, 0, 0) != 0) {
    *reinterpret_cast<bool*>(found) = true;
  }
  return TRUE;
}

// Reads the box once its modal loop runs (its text is set by then) and presses OK.
void CALLBACK ReadAndAnswer(HWND box, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(box, timer);
  char title[256] = {};
  char text[1024] = {};
  ::GetWindowTextA(box, title, sizeof title);
  ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  SeenBox seen{title, text, false};
  ::EnumChildWindows(box, &FindIcon, reinterpret_cast<LPARAM>(&seen.icon));
  seen_boxes.push_back(seen);
  ::PostMessageA(box, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK AnswerBoxes(int code, WPARAM wParam, LPARAM lParam) {
  HWND box = reinterpret_cast<HWND>(wParam);
  char kind[16] = {};
  if (code == HCBT_ACTIVATE) ::GetClassNameA(box, kind, sizeof kind);
  // A box may be activated more than once before its OK arrives; it is answered once.
  if (std::string(kind) == "#32770" && ::GetPropA(box, "Answered") == nullptr) {
    ::SetPropA(box, "Answered", box);
    ::SetTimer(box, 1, 1, &ReadAndAnswer);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(Win32Messages, PlainMessageAndErrorBox) {
  HHOOK hook = ::SetWindowsHookExA(WH_CBT, &AnswerBoxes, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  seen_boxes.clear();
  ::MessageBoxA(nullptr, "probe", nullptr, MB_OK);  // the system's default title
  ShowMessage("インターネットに接続されていません"_sj);
  ShowErrorBox("関数がありません。"_sj);
  ::UnhookWindowsHookEx(hook);

  ASSERT_EQ(seen_boxes.size(), 3u);
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string program = path;
  program = program.substr(program.find_last_of('\\') + 1);
  program.erase(program.rfind('.'));
  EXPECT_EQ(seen_boxes[1].title, program);  // the application's title
  EXPECT_EQ(seen_boxes[1].text, "インターネットに接続されていません"_sj);
  EXPECT_FALSE(seen_boxes[1].icon);
  EXPECT_EQ(seen_boxes[2].title, seen_boxes[0].title);  // no title of its own
  EXPECT_EQ(seen_boxes[2].text, "関数がありません。"_sj);
  EXPECT_TRUE(seen_boxes[2].icon);
}

// ---- Code page 932 -----------------------------------------------------------------------------
// Every code is compared with the Linux layer by the cp932 Wine test; these are the paths that
// comparison does not take.

// The pacing of requests relies on both: Sleep alone may wake up to a timer tick early.
TEST(Win32Clock, SleepLastsAtLeastTheTimeAsked) {
  for (const std::int64_t microseconds : {1000, 16000, 40000}) {
    SCOPED_TRACE(microseconds);
    const auto before = std::chrono::steady_clock::now();
    const std::int64_t start = platform::MonotonicMicroseconds();
    platform::SleepMicroseconds(microseconds);
    EXPECT_GE(platform::MonotonicMicroseconds() - start, microseconds);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::microseconds(microseconds));
  }
}

TEST(Win32CodePage, TerminalConversions) {
  struct Case {
    const char* name;
    std::string sjis;
    std::string utf8;
  };
  const Case cases[] = {
      {"text", std::string("漢字ｶﾅ abc"_sj), "漢字ｶﾅ abc"},
      {"lead byte with a bad trail byte", "a\x81\x20z", "a? z"},
      {"unassigned code", "\x85\x40", "?"},
      {"lead byte at the end", "ab\x88", "ab?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cp932ToUtf8(c.sjis), c.utf8);
  }
  EXPECT_EQ(Utf8ToCp932("漢字ｶﾅ \xF0\x9F\x98\x80."), std::string("漢字ｶﾅ "_sj) + "?.");  // one per character
  EXPECT_EQ(Cp932ToUtf16(std::string(1000000, 'a')).size(), 1000000u);
}

// ---- Downloads ---------------------------------------------------------------------------------

TEST(Win32Download, StatusRetriesAndNoFileOnFailure) {
  test_support::LoopbackServer server;
  ASSERT_NE(server.Port(), 0);
  const std::string page = "<html>" + std::string("ページ") + "</html>";
  using Reply = test_support::LoopbackServer::Reply;
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    bool saved;
    int requests;
  };
  const Case cases[] = {
      {"plain page", {{200, page, ""}}, true, 1},
      {"not found", {{404, "missing", ""}}, false, 1},
      {"client error is not retried", {{403, "no", ""}}, false, 1},
      {"server error, then the page", {{503, "busy", ""}, {200, page, ""}}, true, 2},
      {"server error every time", {{500, "broken", ""}}, false, 3},
      {"throttled with Retry-After", {{429, "slow down", "Retry-After: 1\r\n"}, {200, page, ""}}, true, 2},
      {"redirect", {{302, "", "Location: /target\r\n"}}, true, 1},
  };
  server.Script("/target", {{200, page, ""}});
  TempFolder folder;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/case" + std::to_string(++n);
    server.Script(path, c.replies);
    const std::string file = folder / ("Temp" + std::to_string(n) + ".html");
    EXPECT_EQ(DownloadUrlToFile(server.Url(path), file).ok(), c.saved);
    EXPECT_EQ(FileExists(file), c.saved);
    EXPECT_FALSE(FileExists(file + ".part"));
    if (c.saved) {
      EXPECT_EQ(ReadWholeFile(file).value(), page);
    }
    EXPECT_EQ(server.Requests(path), c.requests);
  }
  EndDownloadSession();
}

// The store's user and password go with its own scheme, host and port only (the POSIX build's
// table): not even after a redirect to another port or host name, where the system would send
// them on once it has answered the store's challenge with them.
TEST(Win32Download, StorePasswordGoesOnlyToTheStore) {
  test_support::LoopbackServer store;
  test_support::LoopbackServer other;
  ASSERT_NE(store.Port(), 0);
  ASSERT_NE(other.Port(), 0);
  using Reply = test_support::LoopbackServer::Reply;
  Reply guarded{200, "<p>guarded</p>", ""};
  guarded.guarded = true;
  const auto redirect = [](const std::string& to) { return Reply{302, "", "Location: " + to + "\r\n"}; };
  for (const char* path : {"/guarded", "/named"}) store.Script(path, {guarded});
  other.Script("/guarded", {guarded});
  // The challenge first, so that the system holds the password when the redirect comes.
  store.Script("/to-self", {redirect("/guarded")});
  store.Script("/to-other", {redirect(other.Url("/guarded"))});
  store.Script("/by-name", {redirect("http://localhost:" + std::to_string(store.Port()) + "/named")});
  TempFolder folder;
  test_support::ExpectStorePasswordGoesOnlyToTheStore(store, other, folder / "Temp.html");
  EndDownloadSession();
}

// The parts of an address as InternetCrackUrl reads it: the same table as the POSIX build's.
TEST(Win32Download, SplitUrlReadsAddressesAsPosixDoes) {
  for (const test_support::SplitUrlCase& c : test_support::kSplitUrlCases) {
    SCOPED_TRACE(c.url);
    const StatusOr<UrlParts> parts = SplitUrl(c.url);
    ASSERT_EQ(parts.ok(), c.valid) << parts.status().detail();
    if (!c.valid) {
      EXPECT_EQ(parts.status().kind(), StatusKind::kMalformed);
      continue;
    }
    EXPECT_EQ(parts.value().scheme, c.scheme);
    EXPECT_EQ(parts.value().userInfo, c.userInfo);
    EXPECT_EQ(parts.value().host, c.host);
    EXPECT_EQ(parts.value().port, c.port);
    EXPECT_EQ(parts.value().path, c.path);
  }
}

TEST(Win32Download, EveryDownloadAsksTheServer) {
  test_support::LoopbackServer server;
  server.Script("/same", {{200, "first", ""}, {200, "second", ""}});
  TempFolder folder;
  ASSERT_TRUE(DownloadUrlToFile(server.Url("/same"), folder / "Temp.html").ok());
  ASSERT_TRUE(DownloadUrlToFile(server.Url("/same"), folder / "Temp.html").ok());
  EXPECT_EQ(ReadWholeFile(folder / "Temp.html").value(), "second");  // not the cached first answer
}

TEST(Win32Download, ReachabilityAndRefusedConnections) {
  int closedPort = 0;
  {
    test_support::LoopbackServer gone;
    closedPort = gone.Port();
  }
  test_support::LoopbackServer server;
  EXPECT_TRUE(CanReach(server.Url("/anything?q=1")));
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/page";
  EXPECT_FALSE(CanReach(refused));
  EXPECT_FALSE(CanReach("not a url"));
  EXPECT_FALSE(CanReach("ftp://127.0.0.1/"));
  // Why not, in the same words as on POSIX.
  test_support::ExpectReachSaysWhyNot(closedPort);
  EXPECT_TRUE(Reach(server.Url("/")).ok());
  TempFolder folder;
  EXPECT_FALSE(DownloadUrlToFile(refused, folder / "Temp.html").ok());
  EXPECT_FALSE(FileExists(folder / "Temp.html"));
}

// The reachability probe gives up a connection still pending when a stop is asked. The pending
// connection: a listener whose queue is full, so that the system answers no further one.
TEST(Win32Download, StopEndsAPendingReachabilityProbe) {
  WSADATA data;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<SOCKET> queue;
  for (int i = 0; i < 3; ++i) {
    queue.push_back(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long nonBlocking = 1;
    ::ioctlsocket(queue.back(), FIONBIO, &nonBlocking);
    (void)::connect(queue.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  struct Button {
    std::atomic<bool> flag{false};
    int polls = 0;
  } button;
  const StopToken token(button.flag, [](void* b) {
    auto* self = static_cast<Button*>(b);
    if (++self->polls == 5) self->flag.store(true);
  }, &button);
  EXPECT_EQ(Reach("http://127.0.0.1:" + std::to_string(::ntohs(address.sin_port)) + "/", token).kind(),
            StatusKind::kCancelled);
  EXPECT_EQ(button.polls, 5);  // asked until it said stop, and not after
  for (const SOCKET s : queue) ::closesocket(s);
  ::closesocket(listener);
  ::WSACleanup();
}

// Every way a download can fail is named in the same words as on POSIX, and leaves no file.
TEST(Win32Download, EachFailureIsNamed) {
  int closedPort = 0;
  {
    test_support::LoopbackServer gone;
    closedPort = gone.Port();
  }
  test_support::LoopbackServer server;
  using Reply = test_support::LoopbackServer::Reply;
  struct Case {
    const char* name;
    std::vector<Reply> replies;  // none: the refused port
    const char* detail;
  };
  const Case cases[] = {
      {"client error", {{404, "missing", ""}}, "HTTP 404"},
      {"server error after the retries", {{503, "busy", ""}}, "HTTP 503"},
      {"connection reset", {Reply::Misbehaving(Reply::Body::kReset)}, "connection reset"},
      {"connection closed inside the body", {Reply::Misbehaving(Reply::Body::kCut, "partial")}, "connection reset"},
      {"connection refused", {}, "connection refused"},
  };
  TempFolder folder;
  const std::string file = folder / "Temp.html";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/case" + std::to_string(++n);
    server.Script(path, c.replies);
    const std::string url =
        c.replies.empty() ? "http://127.0.0.1:" + std::to_string(closedPort) + "/page" : server.Url(path);
    const Status s = DownloadUrlToFile(url, file);
    EXPECT_EQ(s.kind(), StatusKind::kUnreachable);
    EXPECT_EQ(s.detail(), c.detail);
    EXPECT_EQ(s.subject(), url);
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(FileExists(file + ".part"));
    (void)RemoveFile(file);
  }
}

// A server that stops sending inside the body, or sends it a byte at a time for ever, ends the
// attempt when its time is up; a timeout is not tried again.
TEST(Win32Download, StalledOrTricklingBodyEndsAtTheTimeLimit) {
  test_support::LoopbackServer server;
  using Reply = test_support::LoopbackServer::Reply;
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {
      {"stalled body", Reply::Misbehaving(Reply::Body::kStall, "<html>the first part")},
      {"trickling body", Reply::Misbehaving(Reply::Body::kTrickle, "<html>")},
  };
  TempFolder folder;
  const std::string file = folder / "Temp.html";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/case" + std::to_string(++n);
    server.Script(path, {c.reply});
    const Status s = DownloadUrlToFile(server.Url(path), file, {}, std::chrono::seconds(1));
    EXPECT_EQ(s.kind(), StatusKind::kUnreachable);
    EXPECT_EQ(s.detail(), "timed out");
    EXPECT_EQ(server.Requests(path), 1);
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(FileExists(file + ".part"));
  }
}

// A page over the size limit ends at the limit, whether its length is announced or it never
// ends; a page of exactly the limit is kept.
TEST(Win32Download, PageSizeIsBounded) {
  test_support::LoopbackServer server;
  using Reply = test_support::LoopbackServer::Reply;
  const std::string chunk(64 * 1024, 'x');
  struct Case {
    const char* name;
    Reply reply;
    StatusKind kind;
    const char* detail;
  };
  const Case cases[] = {
      {"page of exactly the limit", {200, std::string(kMaxPageBytes, 'p'), ""}, StatusKind::kOk, ""},
      {"page one byte over the limit", {200, std::string(kMaxPageBytes + 1, 'p'), ""}, StatusKind::kTooLarge,
       "page larger than 32 MB"},
      {"body without end", Reply::Misbehaving(Reply::Body::kEndless, chunk), StatusKind::kTooLarge,
       "page larger than 32 MB"},
  };
  TempFolder folder;
  const std::string file = folder / "Temp.html";
  // What is tested is the limit, not the speed: a machine under load must not reach the time
  // limit first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Script("/page", {c.reply});
    const Status s = DownloadUrlToFile(server.Url("/page"), file, {}, std::chrono::seconds(600));
    EXPECT_EQ(s.kind(), c.kind);
    EXPECT_EQ(s.detail(), c.detail);
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    EXPECT_EQ(FileIdentity(file, size, mtime), c.kind == StatusKind::kOk);
    if (c.kind == StatusKind::kOk) EXPECT_EQ(size, kMaxPageBytes);
    EXPECT_FALSE(FileExists(file + ".part"));
    (void)RemoveFile(file);
  }
}

// Whatever stood where the page or its partial file goes is replaced; a folder there is said,
// naming it, before anything is fetched.
TEST(Win32Download, ScratchFilesAreMadeFresh) {
  test_support::LoopbackServer server;
  server.Script("/page", {{200, "the page", ""}});
  TempFolder folder;
  const std::string file = folder / "Temp.html";
  const std::string part = file + ".part";
  const std::string target = folder / "precious.txt";
  struct Case {
    const char* name;
    std::string folderAt;   // a folder made here
    std::string fileAt;     // an old file here
    std::string linkAt;     // a link to `target` here
  };
  const Case cases[] = {
      {"old files at both places", "", part, ""},
      {"old page", "", file, ""},
      {"folder at the partial file", part, "", ""},
      {"folder at the page's file", file, "", ""},
      {"link at the partial file", "", "", part},
      {"link at the page's file", "", "", file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWholeFile(target, "keep me").ok());
    if (!c.folderAt.empty()) ::CreateDirectoryA(c.folderAt.c_str(), nullptr);
    if (!c.fileAt.empty()) ASSERT_TRUE(WriteWholeFile(c.fileAt, "old").ok());
    if (!c.linkAt.empty() && !::CreateSymbolicLinkA(c.linkAt.c_str(), target.c_str(), 0)) {
      // A system that lets this user make no link has nothing to test here.
      std::printf("%s: skipped, no link could be made (error %lu)\n", c.name, ::GetLastError());
      continue;
    }
    const Status s = DownloadUrlToFile(server.Url("/page"), file);
    EXPECT_EQ(ReadWholeFile(target).value(), "keep me");
    if (c.folderAt.empty()) {
      EXPECT_TRUE(s.ok()) << s.detail();
      EXPECT_EQ(ReadWholeFile(file).value(), "the page");
      EXPECT_EQ(::GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    } else {
      EXPECT_EQ(s.kind(), StatusKind::kWriteFailed);
      EXPECT_EQ(s.subject(), c.folderAt);
      ::RemoveDirectoryA(c.folderAt.c_str());
    }
    EXPECT_EQ(::GetFileAttributesA(part.c_str()), INVALID_FILE_ATTRIBUTES);
    (void)RemoveFile(file);
  }
}

// ---- XML ---------------------------------------------------------------------------------------

// Wine's ntdll has an export that Windows' lacks.
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(Win32Xml, ReadsAndRefusesAsExpatDoes) { test_support::ExpectXmlCases(UnderWine()); }

TEST(Win32Xml, VisitorExceptionPassesThroughTheParser) { test_support::ExpectVisitorExceptionPassesThrough(); }

// ---- The wait window ---------------------------------------------------------------------------

int stop_calls = 0;
void CountStop(void*) { ++stop_calls; }

// Collects the wait windows among a thread's windows (a system callback: stdcall, not a lambda).
BOOL CALLBACK AddWaitWindow(HWND window, LPARAM list) {
  char name[32] = {};
  ::GetClassNameA(window, name, sizeof name);
  auto* found = reinterpret_cast<std::vector<HWND>*>(list);
  if (std::string(name) == "TfrmWait") found->insert(found->begin(), window);  // the newest is on top
  return TRUE;
}

// The wait windows of this thread, in the order they were made.
std::vector<HWND> WaitWindows() {
  std::vector<HWND> windows;
  ::EnumThreadWindows(::GetCurrentThreadId(), &AddWaitWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  ::GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window) {
  char text[256] = {};
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

class WaitWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    stop_calls = 0;
    before_ = WaitWindows().size();
    CreateWaitWindow(&CountStop, nullptr);
    const std::vector<HWND> windows = WaitWindows();
    ASSERT_EQ(windows.size(), before_ + 1);
    form_ = windows.back();
    stop_ = ::FindWindowExA(form_, nullptr, "Button", nullptr);
    ASSERT_NE(stop_, nullptr);
  }
  std::size_t before_ = 0;
  HWND form_ = nullptr;
  HWND stop_ = nullptr;
};

TEST_F(WaitWindow, FormIsMadeHiddenAsDesigned) {
  EXPECT_FALSE(::IsWindowVisible(form_));
  const LONG_PTR style = ::GetWindowLongPtrA(form_, GWL_STYLE);
  const LONG_PTR exStyle = ::GetWindowLongPtrA(form_, GWL_EXSTYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  EXPECT_NE(exStyle & WS_EX_TOPMOST, 0);
  EXPECT_NE(::GetWindow(form_, GW_OWNER), nullptr);  // owned by the application window

  RECT client{};
  ::GetClientRect(form_, &client);
  EXPECT_EQ(client.right, 219);
  EXPECT_EQ(client.bottom, 98);
  RECT frame{};
  ::GetWindowRect(form_, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  // The controls in the order of creation, with their bounds in client pixels.
  struct Control {
    const char* kind;
    std::string text;
    RECT bounds;
  };
  const Control expected[] = {
      {"Static", "-/-", {183, 52, 201, 64}},
      {"Static", std::string("しばらくお待ちください"_sj), {20, 7, 129, 19}},
      {"msctls_progress32", "", {16, 24, 201, 49}},
      {"Button", std::string("中止(&X)"_sj), {56, 64, 161, 89}},
  };
  HWND child = ::GetWindow(form_, GW_CHILD);
  for (const Control& c : expected) {
    SCOPED_TRACE(c.kind);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ClassOf(child), c.kind);
    EXPECT_EQ(TextOf(child), c.text);
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, form_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.bounds.left);
    EXPECT_EQ(r.top, c.bounds.top);
    EXPECT_EQ(r.right, c.bounds.right);
    EXPECT_EQ(r.bottom, c.bounds.bottom);
    child = ::GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr);

  HWND count = ::GetWindow(form_, GW_CHILD);
  EXPECT_NE(::GetWindowLongPtrA(count, GWL_STYLE) & SS_RIGHT, 0);
  HWND bar = ::FindWindowExA(form_, nullptr, "msctls_progress32", nullptr);
  EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);

  LOGFONTA font{};
  ASSERT_NE(::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(stop_, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
  EXPECT_EQ(font.lfHeight, -12);
  EXPECT_EQ(font.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(std::string(font.lfFaceName), "ＭＳ Ｐゴシック"_sj);
}

TEST_F(WaitWindow, GlyphIsARedCrossOnWhite) {
  auto glyph = static_cast<HBITMAP>(::GetPropA(stop_, "Glyph"));
  ASSERT_NE(glyph, nullptr);
  BITMAP size{};
  ::GetObjectA(glyph, sizeof size, &size);
  EXPECT_EQ(size.bmWidth, 16);
  EXPECT_EQ(size.bmHeight, 16);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  DWORD pixels[16 * 16] = {};
  HDC screen = ::GetDC(nullptr);
  ASSERT_EQ(::GetDIBits(screen, glyph, 0, 16, pixels, &info, DIB_RGB_COLORS), 16);
  ::ReleaseDC(nullptr, screen);
  struct Pixel {
    int x, y;
    DWORD colour;  // 0x00RRGGBB
  };
  const Pixel probes[] = {{0, 0, 0xFFFFFF},   {15, 15, 0xFFFFFF}, {7, 0, 0xFFFFFF}, {3, 3, 0xFF0000},
                          {12, 12, 0xFF0000}, {12, 3, 0xFF0000},  {3, 12, 0xFF0000}, {7, 8, 0xFF0000},
                          {7, 3, 0xFFFFFF}};
  for (const Pixel& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(pixels[p.y * 16 + p.x] & 0xFFFFFF, p.colour);
  }
  // Symmetric about both diagonals.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(pixels[y * 16 + x], pixels[x * 16 + y]);
      EXPECT_EQ(pixels[y * 16 + x], pixels[y * 16 + (15 - x)]);
    }
  }
}

TEST_F(WaitWindow, StopButtonActsWhenTheQueueIsServiced) {
  ::PostMessageA(stop_, BM_CLICK, 0, 0);
  EXPECT_EQ(stop_calls, 0);  // nothing happens between the passes over the queue
  PumpWaitWindow(1, 3, "9784861203312");
  EXPECT_EQ(stop_calls, 1);
  EXPECT_TRUE(::IsWindow(form_));  // closed means hidden, never destroyed
  EXPECT_FALSE(::IsWindowVisible(form_));
  PumpWaitWindow(2, 3, "9784861203312");
  EXPECT_EQ(stop_calls, 1);
  EndWaitProgress();
  EXPECT_TRUE(::IsWindow(form_));
}

TEST_F(WaitWindow, ClosingAShownWindowHidesIt) {
  ::ShowWindow(form_, SW_SHOWNA);  // shown from outside the plug-in
  ASSERT_TRUE(::IsWindowVisible(form_));
  ::PostMessageA(form_, WM_CLOSE, 0, 0);
  PumpWaitWindow(1, 1, "");
  EXPECT_TRUE(::IsWindow(form_));
  EXPECT_FALSE(::IsWindowVisible(form_));
  EXPECT_EQ(stop_calls, 0);  // closing is not stopping

  ::ShowWindow(form_, SW_SHOWNA);
  ::SendMessageA(form_, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(stop_), BN_CLICKED), reinterpret_cast<LPARAM>(stop_));
  EXPECT_EQ(stop_calls, 1);
  EXPECT_FALSE(::IsWindowVisible(form_));
}

TEST_F(WaitWindow, EachBatchGetsANewWindowAndKeepsTheOld) {
  CreateWaitWindow(&CountStop, nullptr);
  const std::vector<HWND> windows = WaitWindows();
  ASSERT_EQ(windows.size(), before_ + 2);
  EXPECT_EQ(windows[windows.size() - 2], form_);
  EXPECT_FALSE(::IsWindowVisible(windows.back()));
  // A press on the old window's button still reaches its own callback.
  ::PostMessageA(stop_, BM_CLICK, 0, 0);
  PumpWaitWindow(1, 1, "");
  EXPECT_EQ(stop_calls, 1);
}

// A press of the stop button during a download ends it: the download services the window
// through its stop token, in a body that would otherwise run into the size limit, in a body
// the server stopped sending, in the pause before a retry that the server asked to be 5 s, and in
// one that the caller asked to be at least 60 s: there the press comes at the 20th look at the
// token (a look every 50 ms), after the 250 ms pause that would be made without it, when the
// retry would have saved the page. The system's wait for a server that sends nothing cannot be
// interrupted: a press during it counts when the wait ends, at the attempt's time limit (2 s
// here), not as a timeout.
TEST_F(WaitWindow, StopButtonEndsADownload) {
  struct Batch {
    std::atomic<bool> stop{false};
  } batch;
  CreateWaitWindow([](void* b) { static_cast<Batch*>(b)->stop.store(true); }, &batch);
  HWND form = WaitWindows().back();
  HWND button = ::FindWindowExA(form, nullptr, "Button", nullptr);
  test_support::LoopbackServer server;
  using Reply = test_support::LoopbackServer::Reply;
  server.Script("/endless", {Reply::Misbehaving(Reply::Body::kEndless, std::string(4096, 'x'))});
  server.Script("/busy", {{503, "busy", "Retry-After: 5\r\n"}});
  server.Script("/slow-down", {{429, "slow down", ""}, {200, "<html>the page</html>", ""}});
  server.Script("/stalled", {Reply::Misbehaving(Reply::Body::kStall, "<html>the first part")});
  // The user presses the button once the server has had the request, at the `looks`th look at the
  // token since.
  struct Press {
    test_support::LoopbackServer* server;
    std::string path;
    HWND button;
    int looks;
    bool pressed = false;
  };
  struct Case {
    const char* path;
    int looks;
    std::chrono::milliseconds leastRetryPause;
  };
  const Case cases[] = {
      {"/endless", 1, {}},
      {"/stalled", 1, {}},
      {"/busy", 1, {}},
      {"/slow-down", 20, std::chrono::seconds(60)},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    batch.stop.store(false);
    Press press{&server, c.path, button, c.looks};
    const StopToken token(batch.stop, [](void* p) {
      auto* press = static_cast<Press*>(p);
      if (!press->pressed && press->server->Requests(press->path) == 1 && --press->looks == 0) {
        ::PostMessageA(press->button, BM_CLICK, 0, 0);
        press->pressed = true;
      }
      ServiceWaitWindow();
    }, &press);
    const Status s = DownloadUrlToFile(server.Url(c.path), folder / "Temp.html", token, std::chrono::seconds(2),
                                       c.leastRetryPause);
    EXPECT_TRUE(press.pressed);
    EXPECT_EQ(s.kind(), StatusKind::kCancelled);
    EXPECT_EQ(s.detail(), "stopped");
    EXPECT_TRUE(batch.stop.load());
    EXPECT_FALSE(FileExists(folder / "Temp.html"));
    EXPECT_FALSE(FileExists(folder / "Temp.html.part"));
  }
  // No retry after the stop, nor before the pauses asked for.
  EXPECT_EQ(server.Requests("/busy"), 1);
  EXPECT_EQ(server.Requests("/slow-down"), 1);
  EXPECT_EQ(stop_calls, 0);  // the older window's button was not pressed
}

TEST(Win32WaitWindowPump, QuitIsLeftForTheHostsLoop) {
  ::PostQuitMessage(3);
  PumpWaitWindow(1, 1, "");
  MSG msg;
  ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
}  // namespace tarvo::platform
