// The user's dictionaries and code lists: memory, and stops during a load.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {
namespace {

// An author dictionary of `bytes` bytes of entries as a collection holds them (names, readings,
// notes), with the entry of kCode's author last.
std::string RealisticAuthors(std::size_t bytes) {
  const std::string_view family[] = {"山田"_sj, "佐藤"_sj, "高橋"_sj, "伊野"_sj, "松本"_sj};
  const std::string_view notes[] = {""_sj, "漫画家・イラストレーター"_sj, "翻訳家（英米文学）"_sj};
  std::string text;
  text.reserve(bytes + 64);
  for (std::size_t k = 0; text.size() < bytes; ++k) {
    const std::string given = std::to_string(k);
    text += Cat({"|", family[k % 5], given, "|", family[k % 5], " ", given, "|", "ﾔﾏﾀﾞ ﾀﾛｳ"_sj, "|", notes[k % 3], "|\r\n"});
  }
  return text + AuthorDictionary();
}

// Runs mardel with `args`, sending SIGINT once `readBytes` bytes have been read (0: never);
// the exit status, the peak resident memory, and the seconds from the signal to the end. The
// peak is the program's own high-water mark, looked at until it ends (the child's rusage would
// count this process's memory too: the child starts as a view of it).
struct Finished {
  int status = -1;
  double peakMB = 0;
  double afterSignal = 0;
};
Finished RunMeasured(std::vector<std::string> args, std::uint64_t readBytes, const fs::path& err) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  Finished f;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return f;
  // A number of /proc/<pid>/<file> after `name`.
  const auto number = [pid](const char* file, std::string_view name) {
    const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/" + file);
    const std::size_t at = text.find(name);
    return at == std::string::npos ? 0ull : std::strtoull(text.c_str() + at + name.size(), nullptr, 10);
  };
  const auto running = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  };
  unsigned long long peakKB = 0;
  auto signalled = std::chrono::steady_clock::now();
  bool signal = readBytes > 0;
  while (running()) {
    peakKB = std::max(peakKB, number("status", "VmHWM:"));
    if (signal && number("io", "rchar: ") >= readBytes) {  // the bytes read so far, as the kernel counts them
      signalled = std::chrono::steady_clock::now();
      ::kill(pid, SIGINT);
      signal = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  f.afterSignal = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  f.peakMB = static_cast<double>(peakKB) / 1024.0;
  return f;
}

}  // namespace

// Peak memory of a batch stays at or below three times the dictionaries' size and 64 MB, for
// dictionaries of the shapes that once cost 4 to 41 times their size: entries as a collection
// holds them, a file of "|" (as many spans as bytes), a file of blank lines (as many lines). The
// books are found as without them.
TEST_F(BadInput, DictionariesOfAnyShapeStayWithinThreeTimesTheirSize) {
  constexpr std::size_t kSize = 24u << 20;
  struct Shape {
    const char* what;
    std::function<std::string()> authors;  // made when its turn comes: mardel starts as a copy of this process
  } shapes[] = {
      {"entries", [] { return RealisticAuthors(kSize); }},
      {"a file of \"|\"", [] { return std::string(kSize, '|') + "\r\n" + AuthorDictionary(); }},
      {"blank lines", [] { return std::string(kSize, '\n') + AuthorDictionary(); }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    double sizeMB = 0;
    {
      const std::string authors = shape.authors();
      WriteFile(data_.path() / "AuthDB.dat", authors);
      sizeMB = static_cast<double>(authors.size()) / (1 << 20);
    }
    const Finished f = RunMeasured({(InstallDir() / "mardel").string(), "lookup", "--data-dir", data_.path().string(),
                                    "--out", OutFile().string(), "--store", store_.BaseUrl(), kBefore, kCode, kAfter},
                                   0, work_.path() / "err.txt");
    EXPECT_EQ(f.status, 0) << ReadFile(work_.path() / "err.txt");
    EXPECT_GE(f.peakMB, sizeMB);  // the text is held: a measure that saw nothing would pass anything
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and freed-memory quarantine add to every allocation: the
    // ceiling is the plain build's.
    EXPECT_LE(f.peakMB, 3 * sizeMB + 64) << "dictionary of " << sizeMB << " MB";
#endif
    const Output out = ReadOutput(OutFile());
    EXPECT_EQ(out.Isbns(), kAll);
    EXPECT_EQ(platform::Cp932ToUtf8(ColumnOfCode(out, 5)), "汐崎 琴里");
  }
}

// `mardel check` streams: its peak memory does not grow with the list (it once held every line
// and its JSON: 1.5 million lines took over a gigabyte).
TEST_F(BadInput, CheckStreamsAListOfAnyLength) {
  const fs::path err = work_.path() / "err.txt";
  const auto peakOf = [&](std::size_t lines) {
    std::string list;
    for (std::size_t k = 0; k < lines; ++k) list += k % 2 == 0 ? "9784861203312\r\n" : "978-4-87735-970-6\r\n";
    WriteFile(work_.path() / "codes.txt", list);
    const Finished f = RunMeasured({(InstallDir() / "mardel").string(), "check", "--format", "json", "--codes",
                                    (work_.path() / "codes.txt").string()},
                                   0, err);
    EXPECT_EQ(f.status, 0) << ReadFile(err);
    return f.peakMB;
  };
  // Both lists run on every build: each is checked whole (status 0), wherever memory is measured.
  [[maybe_unused]] const double small = peakOf(20000), large = peakOf(100000);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's freed-memory quarantine keeps every line's memory for a while: the measure
  // is the plain build's.
  EXPECT_LT(large, small + 8) << small << " MB for 20000 lines, " << large << " MB for 100000";
#endif
  std::error_code error;
  fs::remove(work_.path() / "codes.txt", error);
  fs::remove(err, error);
}

// Ctrl-C while the batch reads a large dictionary ends the load within a second, and the batch
// is stopped, not ended by the store: no code is said to be "store unreachable".
TEST_F(BadInput, CtrlCDuringADictionaryLoadStopsTheBatch) {
  WriteFile(data_.path() / "AuthDB.dat", RealisticAuthors(60u << 20));
  const fs::path err = work_.path() / "err.txt";
  const Finished f = RunMeasured({(InstallDir() / "mardel").string(), "lookup", "--data-dir", data_.path().string(),
                                  "--out", OutFile().string(), "--store", store_.BaseUrl(), kBefore, kCode, kAfter},
                                 16u << 20, err);
  EXPECT_EQ(f.status, 1) << ReadFile(err);
  EXPECT_LT(f.afterSignal, 1.0);
  EXPECT_EQ(ReadFile(err).find("store unreachable"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadOutput(OutFile()).Isbns(), none()) << ReadFile(err);
  EXPECT_EQ(requests_.size(), 0u);  // nothing was asked of the store
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
