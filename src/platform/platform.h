// The operating system, as the rest of the plug-in and the host program see it.
//
// This header is the only contract between the portable code and the OS. posix/ implements it
// with iconv, libcurl, dlopen and stderr; win32/ with the Win32 API. Texts crossing it are
// Shift-JIS (code page 932) byte strings unless a name says otherwise; paths are byte strings in
// the system's narrow encoding. Nothing here keeps state beyond what a name says (the download
// session, the wait window). What can fail returns a Status (platform/status.h); nothing here
// throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ini_rules.h"
#include "platform/status.h"
#include "platform/stop_token.h"

namespace tarvo::platform {

// ---- Code page 932 ------------------------------------------------------------------------
// Always code page 932, whatever the system's ANSI code page. Invalid bytes become U+30FB on
// the way in ("・", as the system conversion does); units without a code page 932 form become
// "?" on the way out, and so does an unpaired surrogate.
std::u16string Cp932ToUtf16(std::string_view sjis);
std::string Utf16ToCp932(std::u16string_view wide);
// Conversions for the terminal and for logs. Invalid input bytes become "?".
std::string Cp932ToUtf8(std::string_view sjis);
std::string Utf8ToCp932(std::string_view utf8);
// UTF-8 text in the code page of the console the program writes to, for a report printed there.
// POSIX: unchanged (terminals take UTF-8). Windows: the console's output code page (the ANSI code
// page when there is no console); characters it lacks become "?".
std::string Utf8ToConsoleText(std::string_view utf8);
// Text the system gave (a path, a Status's subject or detail) in code page 932, for a message.
// POSIX: from UTF-8; Windows: from the ANSI code page.
std::string SystemTextToCp932(std::string_view text);
// kNotFound when the system offers no code page 932 converter; the conversions above then give
// "?" (or U+30FB) for every character outside ASCII.
Status CodePageReady();

// ---- Files ---------------------------------------------------------------------------------
bool FileExists(const std::string& path);      // a regular file (not a folder) is there
// Removes the file. Success when it is gone, also when there was none; kWriteFailed otherwise.
Status RemoveFile(const std::string& path);
// The whole file. kNotFound when nothing is there; kUnreadable when it cannot be read (a folder
// in its place, no permission).
StatusOr<std::string> ReadWholeFile(const std::string& path);
// The file's bytes handed to `part` in order, 64 KB at most at a time, so that a caller that
// transforms them never holds the file whole; `size` first learns the file's size where the
// system knows it (a regular file), for a caller that gathers what it makes. Errors as above;
// a stop request, looked at before each part, ends the reading (kCancelled).
Status ReadFileInParts(const std::string& path, const std::function<void(std::uint64_t size)>& size,
                       const std::function<void(std::string_view part)>& part, const StopToken& stop = {});
// The bytes of the regular file at `path`, for a file that anyone could have put there (a cache
// entry). It is opened without following a link and without waiting for a writer, and its size
// is checked before a byte is read: a link, a FIFO, a device or a folder (Windows: a reparse
// point, anything but a disk file) is kUnreadable ("not a regular file"), a file of more than
// `maxBytes` kTooLarge. kNotFound when nothing is there.
StatusOr<std::string> ReadRegularFile(const std::string& path, std::uint64_t maxBytes);
// Replaces the file with `data`. kWriteFailed when it cannot be written.
Status WriteWholeFile(const std::string& path, std::string_view data);
// The size in bytes and the last modification time of a regular file, to tell whether it
// changed since it was last read. `mtime` counts the system's finest file time units from an
// epoch of its own: compare it only with other values from this call. False (and both left
// alone) when `path` is no regular file.
bool FileIdentity(const std::string& path, std::uint64_t& size, std::int64_t& mtime);

// Who may open what a call makes. kOwnerOnly: POSIX folders 0700 and files 0600, for what holds
// a user's store address and pages; Windows: the access the folder above passes on (a user's
// own folders are his alone already).
enum class Access { kShared, kOwnerOnly };

// Makes the folder and any missing folders above it, each with `access`. Success when it is
// there as a folder; kWriteFailed (subject: the folder that could not be made) otherwise.
Status MakeFolders(const std::string& path, Access access = Access::kShared);
// Makes an existing folder the owner's alone (POSIX 0700; Windows: nothing to do).
// kWriteFailed when it cannot be changed.
Status RestrictFolderToOwner(const std::string& path);
struct FolderEntry {
  std::string name;        // without the folder
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // as FileIdentity has it
};
// The regular files directly in a folder, in no particular order. kNotFound when there is no
// such folder, kUnreadable when it cannot be listed.
StatusOr<std::vector<FolderEntry>> ListFolder(const std::string& path);
// The names of everything directly in a folder (files, folders, links, anything else), without
// "." and "..". Errors as ListFolder.
StatusOr<std::vector<std::string>> FolderNames(const std::string& path);

// A settings (INI) file read once into a table (platform/ini_rules.h), keys and values in
// Shift-JIS: a reader of many keys reads the file once, in time linear in its size. The empty
// table when there is no file. POSIX: a file that is valid UTF-8 and holds non-ASCII text is
// converted (a UTF-8 byte-order mark is dropped). Windows, as the system's profile reader takes
// files: with a UTF-8 or UTF-16 byte-order mark converted, else the ANSI code page's bytes as they
// are. kUnreadable when the file is there but cannot be read; kTooLarge (detail:
// SettingsFileTooLargeDetail()) when it holds more than kMaxSettingsFileBytes, and then it is
// not read at all.
StatusOr<IniTable> ReadIniFile(const std::string& path);
// The bytes of a settings file as they are, for ReadIniFile of either build: nothing when there is
// no file; the errors of ReadIniFile, the size looked at before anything is read.
StatusOr<std::optional<std::string>> ReadSettingsFileBytes(const std::string& path);
// [section] key= value of an INI file; `fallback` when the file, section or key is absent.
// Names compare without regard to case; the value is trimmed and loses surrounding quotes.
// Errors as ReadIniFile; each call reads the file again.
StatusOr<std::string> ReadIniString(const std::string& path, const std::string& section, const std::string& key,
                                    const std::string& fallback);
// The key names of [section] of an INI file, in file order (as ReadIniString looks them up);
// none when the file or section is absent. Errors as ReadIniFile.
StatusOr<std::vector<std::string>> ReadIniKeys(const std::string& path, const std::string& section);

// ---- Paths ---------------------------------------------------------------------------------
char PathSeparator();                 // '\\' or '/'
std::string ExecutableFolder();       // folder of the running process's executable, no separator at the end
std::string LibraryFolder();          // folder of the plug-in module itself, no separator at the end
std::string EnvironmentVariable(const char* name);  // empty when unset
// Sets a variable of this process's environment (the host program passes options to the
// plug-in this way). kWriteFailed (subject: the name) when it could not be set.
Status SetEnvironmentValue(const char* name, const std::string& value);

// ---- Messages ------------------------------------------------------------------------------
// The plain message dialog with one OK button; waits for the user. POSIX: one UTF-8 line on stderr.
void ShowMessage(std::string_view sjis);
// A message box with no owner, the default title, the error icon and one OK button.
void ShowErrorBox(std::string_view sjis);

// ---- Libraries -----------------------------------------------------------------------------
using ModuleHandle = void*;
// The host program, to look its exported functions up. Windows: the file `fileName` in the
// folder of the running executable, loaded as a library (the host's own contract; when it is the
// running executable, the system hands back its own module). POSIX: the host program is always
// the running executable, which exports the host functions itself, so this is the running
// program; `fileName` is not consulted. kNotFound (subject: the path) when it cannot be loaded.
StatusOr<ModuleHandle> LoadHostProgram(std::string_view fileName);
// The library at `path` (the host program loading the plug-in). kNotFound when it cannot be loaded.
StatusOr<ModuleHandle> LoadLibraryAt(const std::string& path);
void* FindFunction(ModuleHandle module, const char* name);  // nullptr when absent or module is null
void FreeModule(ModuleHandle module);

// ---- Downloads -----------------------------------------------------------------------------
// An absolute http or https address in its parts, as the download layer itself reads it: an
// address put together from these parts reaches the host and port the download would.
struct UrlParts {
  std::string scheme;    // "http" or "https", in lower case
  std::string userInfo;  // "user" or "user:password" as written (percent-encoded); empty when none
  std::string host;      // as written; an IPv6 literal without its brackets
  std::string port;      // the digits as written; empty when the address gives none
  std::string path;      // as written, from its first "/", without query or fragment; "/" when none
};
// kMalformed (subject: `url`, detail "not a valid address") when `url` is not an absolute http or
// https address with a host, or its host holds what no host name holds ("@", "\", a space).
// POSIX: libcurl's URL parser; Windows: InternetCrackUrl.
StatusOr<UrlParts> SplitUrl(const std::string& url);

// Downloads `url` into the file `path`. Success when the file now holds the page; on any failure
// no file is left: kUnreachable (no connection, no answer in time, an HTTP error status; the
// detail says which), kWriteFailed (the file cannot be written; subject: its path). One
// connection is kept open across calls until EndDownloadSession. A refused connection, 429 and
// 5xx are tried again at most twice (download_rules.h), after a pause of at least
// `leastRetryPause` (a server that asks for time between requests: the library's catalogue).
// Bounded: a page larger than kMaxPageBytes is cut off (kTooLarge), an attempt longer than
// `attemptLimit` too (kUnreachable, "timed out"), and a stop request ends the download within
// a second, pauses between tries included (kCancelled).
// The page goes to `path` + kDownloadPartSuffix first, created fresh: whatever stood there (a
// link, a pipe, a device) is removed, never opened or followed; then it replaces the entry at
// `path`, again without following a link. A folder at either place is kWriteFailed naming it.
inline constexpr std::string_view kDownloadPartSuffix = ".part";
// How long one attempt may take from the request to the last byte, unless the caller says
// otherwise (settings/download_timeout.h: TARVO_DOWNLOAD_TIMEOUT).
inline constexpr std::chrono::seconds kTotalTimeout{60};
Status DownloadUrlToFile(const std::string& url, const std::string& path, const StopToken& stop = {},
                         std::chrono::milliseconds attemptLimit = kTotalTimeout,
                         std::chrono::milliseconds leastRetryPause = std::chrono::milliseconds(0));
void EndDownloadSession();
// Ends the download session however the scope that holds it is left.
class ScopedDownloadSession {
 public:
  ScopedDownloadSession() = default;
  ~ScopedDownloadSession() { EndDownloadSession(); }
  ScopedDownloadSession(const ScopedDownloadSession&) = delete;
  ScopedDownloadSession& operator=(const ScopedDownloadSession&) = delete;
};
// Success when the host of `url` accepts a connection within a short time (5 s); else
// kUnreachable naming `url`, with the cause in a few words ("connection refused", "host not
// found", "timed out", "not a valid address"). A stop request ends the wait within
// kStopPollInterval (kCancelled).
Status Reach(const std::string& url, const StopToken& stop = {});
// Reach(url, stop).ok().
bool CanReach(const std::string& url, const StopToken& stop = {});

// ---- Time ---------------------------------------------------------------------------------
// Microseconds on a clock that only moves forward, from a starting point of its own: compare
// values only with each other.
std::int64_t MonotonicMicroseconds();
// Seconds since 1970-01-01 UTC on the wall clock, which may jump: for the age of a saved file.
std::int64_t WallClockSeconds();
// Returns after at least `microseconds` on that clock (at once for 0 or less).
void SleepMicroseconds(std::int64_t microseconds);

// ---- A batch's own files ----------------------------------------------------------------
// Writes `data` to a fresh file beside `path` (`path` + kResultScratchSuffix), flushes it to the
// disk and renames it over `path`, so that `path` never holds a part of `data`: a host would
// import a cut last line as a book. On failure the fresh file is removed and `path` is as it
// was; kWriteFailed (subject: `path`). A file of that name left by a batch that died is
// replaced; the name is one no user's file beside the result is likely to have. The fresh file
// is made with `access`, which the rename keeps.
inline constexpr std::string_view kResultScratchSuffix = ".tarvo-tmp";
Status ReplaceFileWhole(const std::string& path, std::string_view data, Access access = Access::kShared);
// Whether ReplaceFileWhole could write `path` now: makes its fresh file beside `path` as it does
// (whatever stood under that name replaced, a link never followed) and removes it again; `path`
// itself is not touched. kWriteFailed (subject: `path`) with the system's words when it cannot.
// A check before a long batch, not a promise: the folder may change before the batch ends.
Status ProbeResultFile(const std::string& path);

// An exclusive hold on the lock file at a path, among all processes that ask for it this way
// (POSIX: flock; Windows: the file opened without sharing). The system lets go of it when the
// process ends, however it ends; the file itself goes when the hold is released.
class FileLock {
 public:
  FileLock() = default;  // holds nothing
  FileLock(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = other.handle_;
      path_ = std::move(other.path_);
      other.handle_ = -1;
    }
    return *this;
  }
  bool Held() const { return handle_ != -1; }
  void Release();

 private:
  std::intptr_t handle_ = -1;  // a descriptor or a HANDLE
  std::string path_;
};
// Takes the lock file `path` when no one holds it; a FileLock that holds nothing when another
// holder has it. A link in its place is removed, never followed. kWriteFailed (subject: `path`)
// when the file cannot be made (a read-only folder, a folder or a FIFO in its place). Never waits.
StatusOr<FileLock> TryLockFile(const std::string& path);

// ---- Wait window ---------------------------------------------------------------------------
// The small hidden window with a stop button. `onStop(context)` runs on the calling thread, in
// PumpWaitWindow, when the button was pressed (Win32) or Ctrl-C arrived (POSIX).
using StopCallback = void (*)(void* context);
// A new window each call; the previous one is kept hidden.
void CreateWaitWindow(StopCallback onStop, void* context);
// One pass over pending messages. `tally` (ASCII: found, failed, time left) follows the code on
// the POSIX progress line.
void PumpWaitWindow(int position, int total, std::string_view code, std::string_view tally = {});
// Passes a press of the newest window's stop button (POSIX: a pending Ctrl-C) on to its
// `onStop`, without touching the progress display; for long work between two PumpWaitWindow
// (a download, a parse). Cheap enough to call often: Win32 looks at the window's messages at
// most once per timer tick, and only at that window's.
void ServiceWaitWindow();
// Ends the batch's progress display: POSIX clears the progress line and gives Ctrl-C back;
// Windows has nothing to do, the window stays hidden until the module unloads.
void EndWaitProgress();

}  // namespace tarvo::platform
