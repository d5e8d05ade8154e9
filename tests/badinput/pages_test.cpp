// Bad pages and files of the user's, and what a page's text does to a terminal.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {
namespace {

// No two-byte character cut in half at the end.
bool IsWholeCharacters(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) i += IsLeadByte(text[i]) ? 2 : 1;
  return i == text.size();
}

// A file of the user's saved by an editor that writes UTF-8.
std::string AsUtf8(std::string_view sjis, bool mark = false) {
  return (mark ? std::string(kUtf8ByteOrderMark) : std::string()) + platform::Cp932ToUtf8(sjis);
}

// The publisher of kCode (its publisher part 833), and a label line for that publisher and the
// label its page gives (none).
std::string PublisherDictionary(std::string_view name = "灯台社"_sj) { return "|833|" + std::string(name) + "\r\n"; }
std::string LabelDictionary(std::string_view name) { return Cat({"|", "灯台社"_sj, "||", name, "\r\n"}); }

}  // namespace

// Every case runs two batches of the three codes in one mardel process.
TEST_F(BadInput, WholeBatchesSurviveBadPagesAndFiles) {
  const std::string longPage = [] {
    std::string page = ProductOfCode();
    std::string filler;
    const std::string row = "<li class=\"stRelated\"><a href=\"/product/9.html\">関連する本の題名がここに入ります</a></li>\n";
    while (filler.size() < 20u * 1024 * 1024) filler += row;
    page.insert(page.find("</body>"), filler);
    return page;
  }();
  const fs::path missing = work_.path() / "missing";
  // The text ends at the NUL: the author line becomes one of the last two lines, never read.
  std::string nulPage = ProductOfCode();
  nulPage.insert(nulPage.find("<p>発売日"), std::string("\0", 1));
  // The author block runs to the end of the page.
  std::string cutPage = ProductOfCode();
  cutPage = cutPage.substr(0, cutPage.find("<!-- .stOverview")) + "<ul class=\"stIcons\">\n<li>";
  std::string badUtf8Search = SearchPage(kProductPath);
  badUtf8Search.insert(badUtf8Search.find("<body>"), "<p>\x80\xBF</p>\n");
  std::string badUtf8Product = ProductOfCode();
  badUtf8Product.insert(badUtf8Product.find("<body>"), "<p>\xFE\xFF</p>\n");
  const std::string titleLine = std::string("<h1 class=\"stTitle\">") + kHeading + "</h1>";
  const fs::path authDb = data_.path() / "AuthDB.dat";
  const std::vector<std::string> none;
  const std::string lighthouse = Str("灯台社"_sj);

  const Case cases[] = {
      {.situation = "search page not UTF-8",
       .serve = FirstTime(kSearchPath, badUtf8Search),
       .message = "UTF-8 Unknown code.",
       .first = kFirstOnly,
       .exitCode = 1},
      {.situation = "product page not UTF-8",
       .serve = FirstTime(kProductPath, badUtf8Product),
       .message = "UTF-8 Unknown code.",
       .first = kFirstOnly,
       .exitCode = 1},
      {.situation = "page cut inside the author block", .serve = FirstTime(kProductPath, cutPage)},
      {.situation = "page of 0 lines", .serve = FirstTime(kProductPath, ""), .first = kWithoutCode},
      {.situation = "page of 1 line", .serve = FirstTime(kProductPath, titleLine), .first = kWithoutCode},
      {.situation = "page of 2 lines",
       .serve = FirstTime(kProductPath, titleLine + "\n</html>\n"),
       .first = kWithoutCode},
      {.situation = "page of 20 MB", .serve = FirstTime(kProductPath, longPage)},
      {.situation = "NUL byte after the author block", .serve = FirstTime(kProductPath, nulPage),
       .author = "",
       .readingBytes = 0},
      {.situation = "lines ended by CR alone", .serve = FirstTime(kProductPath, ProductOfCode("\r"))},
      {.situation = "no dictionaries",
       .arrange = [](const fs::path& data) { fs::remove(data / "AuthDB.dat"); },
       .author = "汐崎ことり",
       .readingBytes = 0},
      {.situation = "folders in place of the dictionaries",
       .arrange =
           [](const fs::path& data) {
             fs::remove(data / "AuthDB.dat");
             for (const char* name : {"AuthDB.dat", "PubDB.dat", "LabelsDB.dat"}) fs::create_directory(data / name);
           },
       .author = "汐崎ことり",
       .readingBytes = 0},
      // /proc/self/mem is a file that even root cannot read from its start. It takes the author
      // dictionary's place while the first book's product page is served.
      {.situation = "author dictionary that cannot be read",
       .serve =
           [authDb](const std::string& path, int count, host::SampleStore::Reply&) {
             if (path == "/product/1001.html" && count == 1) {
               fs::remove(authDb);
               fs::create_symlink("/proc/self/mem", authDb);
             }
             return false;
           },
       .message = "AuthDB.dat\": Input/output error",
       .secondMessage = "AuthDB.dat\": Input/output error",
       .first = kFirstOnly,
       .second = none,
       .exitCode = 1},
      {.situation = "reading of more than 255 bytes",
       .arrange =
           [](const fs::path& data) {
             std::string reading = "ア";  // then 150 two-byte characters: cut after the 127th
             for (int k = 0; k < 75; ++k) reading += "漢字";
             WriteFile(data / "AuthDB.dat", AuthorDictionary(reading));
           },
       .readingBytes = 255},
      {.situation = "garbled Setting.ini",
       .arrange =
           [](const fs::path&) {
             WriteFile(InstallDir() / "Setting.ini",
                       std::string("\xFF\xFE[Entry\0]\n=\n[Entry]]\nPurachaseSet\nTaxSet==\x81\n\x01ReadSet=\"\n", 43));
           }},
      // Bytes of the user's files that are no whole characters: every line keeps its 68 columns
      // for a host that steps over two-byte characters, and holds no raw CR LF.
      {.situation = "AuthDB.dat entry typed in UTF-8, ending in 0x9F before its CR LF",
       .arrange =
           [](const fs::path& data) {
             // The note is "土" in UTF-8 (E5 9C 9F) before the CR LF: E5 9C reads as one
             // character, 9F is a lone lead byte that would take the CR, or the comma after the
             // column, as its second byte.
             WriteFile(data / "AuthDB.dat", Cat({"|", "汐崎ことり|汐崎 琴里|ｼｵｻﾞｷｺﾄﾘ|"_sj, "\xE5\x9C\x9F\r\n|x|y|z||\r\n"}));
           },
       .columns = {{65, "\xE5\x9C"}}},
      {.situation = "lead byte before a comma in LabelsDB.dat",
       .arrange =
           [](const fs::path& data) {
             WriteFile(data / "PubDB.dat", PublisherDictionary());
             WriteFile(data / "LabelsDB.dat", LabelDictionary(Cat({"灯台"_sj, "\x81,", "文庫"_sj})));
           },
       .columns = {{12, lighthouse}, {13, Cat({"灯台，文庫"_sj})}}},
      {.situation = "lead byte before a quote in Setting.ini",
       .arrange = [](const fs::path&) { WriteFile(InstallDir() / "Setting.ini", "[Entry]\r\nPurachaseSet=\x81\"x\"\r\n"); },
       .columns = {{20, Cat({"”x”"_sj})}}},
      {.situation = "NUL in PubDB.dat",
       .arrange = [](const fs::path& data) { WriteFile(data / "PubDB.dat", PublisherDictionary(Cat({"灯台"_sj, std::string_view("\0", 1), "社"_sj}))); },
       .columns = {{12, lighthouse}}},
      // Files saved as UTF-8 give the books the Shift-JIS files give.
      {.situation = "dictionaries saved as UTF-8",
       .arrange =
           [](const fs::path& data) {
             WriteFile(data / "AuthDB.dat", AsUtf8(AuthorDictionary()));
             WriteFile(data / "PubDB.dat", AsUtf8(PublisherDictionary()));
             WriteFile(data / "LabelsDB.dat", AsUtf8(LabelDictionary("灯台ブックス"_sj)));
           },
       .columns = {{12, lighthouse}, {13, Str("灯台ブックス"_sj)}}},
      {.situation = "dictionaries saved as UTF-8 with the byte-order mark",
       .arrange =
           [](const fs::path& data) {
             WriteFile(data / "AuthDB.dat", AsUtf8(AuthorDictionary(), true));
             WriteFile(data / "PubDB.dat", AsUtf8(PublisherDictionary(), true));
           },
       .columns = {{12, lighthouse}}},
      {.situation = "Setting.ini saved as UTF-8",
       .arrange = [](const fs::path&) { WriteFile(InstallDir() / "Setting.ini", "[Entry]\nPurachaseSet=未購入\nReadSet=未読\n"); },
       .columns = {{20, Str("未購入"_sj)}, {46, Str("未読"_sj)}}},
      // Setting.ini is read once, before the first code: a change during the batch is the next
      // batch's.
      {.situation = "Setting.ini changed during the batch",
       .arrange = [](const fs::path&) { WriteFile(InstallDir() / "Setting.ini", "[Entry]\nReadSet=first\n"); },
       .serve =
           [](const std::string& path, int count, host::SampleStore::Reply&) {
             if (path == "/product/1001.html" && count == 1) WriteFile(InstallDir() / "Setting.ini", "[Entry]\nReadSet=later\n");
             return false;
           },
       .columns = {{46, "first"}}},
      // A dictionary over the limit ends each batch before its first code.
      {.situation = "dictionary over 64 MB",
       .arrange =
           [](const fs::path& data) {
             WriteFile(data / "LabelsDB.dat", "");
             fs::resize_file(data / "LabelsDB.dat", (std::uintmax_t{64} << 20) + 1);
           },
       .message = "LabelsDB.dat: too large: more than 64 MB, the most a dictionary may hold",
       .secondMessage = "LabelsDB.dat: too large: more than 64 MB, the most a dictionary may hold",
       .first = none,
       .second = none,
       .exitCode = 1},
      {.situation = "store unreachable",
       .store = "http://127.0.0.1:1",
       .message = "インターネットに接続されていません",
       .secondMessage = "インターネットに接続されていません",
       .first = none,
       .second = none,
       .exitCode = 1},
      {.situation = "search page 404",
       .serve = FirstTime(kSearchPath, "", 404),
       .message = "1件のコードはページをダウンロードできず、検索できませんでした（最初: 9784833100496 検索ページ: HTTP 404）",
       .first = kWithoutCode,
       .exitCode = 1},
      {.situation = "product link with a foreign scheme",
       .serve = FirstTime(kSearchPath, SearchPage("ftp://127.0.0.1/product/2001.html")),
       .first = kWithoutCode},
      {.situation = "output file in a folder that goes away during the batch",
       .arrange = [missing](const fs::path&) { fs::create_directories(missing); },
       .serve =
           [missing](const std::string&, int, host::SampleStore::Reply&) {
             std::error_code error;
             fs::remove_all(missing, error);
             return false;
           },
       .outputFolderMissing = true,
       .message = "検索結果を書き込めませんでした: ",
       .secondMessage = "検索結果を書き込めませんでした: ",
       .outputFile = false,
       .first = none,
       .second = none,
       .exitCode = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    // Each case from the same start: the author dictionary in place, no Setting.ini.
    for (const char* name : {"AuthDB.dat", "PubDB.dat", "LabelsDB.dat"}) fs::remove_all(data_.path() / name);
    WriteFile(authDb, AuthorDictionary());
    fs::remove(InstallDir() / "Setting.ini");
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    serve_ = c.serve;
    if (c.arrange) c.arrange(data_.path());

    const fs::path outFile = c.outputFolderMissing ? missing / "result.txt" : OutFile();
    const RunResult r = RunTwoBatches(outFile.string(), c.store.empty() ? store_.BaseUrl() : c.store);
    const Output first = ReadOutput(outFile);
    const Output second = ReadOutput(outFile.string() + ".2");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(first.exists, c.outputFile);
    EXPECT_EQ(second.exists, c.outputFile);
    EXPECT_EQ(first.Isbns(), c.first) << r.err;
    EXPECT_EQ(second.Isbns(), c.second) << r.err;
    for (const Output* out : {&first, &second}) {
      for (const auto& row : out->rows) EXPECT_EQ(row.size(), 68u);
    }
    for (const fs::path& file : {outFile, fs::path(outFile.string() + ".2")}) {
      if (!fs::exists(file)) continue;
      const std::string written = ReadFile(file);
      EXPECT_EQ(SplitLines(written).size(), std::count(written.begin(), written.end(), '\n'));
      for (const std::string& line : SplitLines(written)) EXPECT_EQ(HostReadColumns(line).size(), 68u) << line;
    }
    for (const auto& [column, bytes] : c.columns) {
      EXPECT_EQ(Hex(ColumnOfCode(first, column)), Hex(bytes)) << "column " << column;
    }
    if (first.Isbns() == kAll) {
      EXPECT_EQ(platform::Cp932ToUtf8(ColumnOfCode(first, 5)), c.author);
      EXPECT_EQ(ColumnOfCode(first, 6).size(), c.readingBytes);
      EXPECT_TRUE(IsWholeCharacters(ColumnOfCode(first, 6)));
    }
    const auto messages = MessagesOfBatches(r.err);
    for (std::size_t batch = 0; batch < 2; ++batch) {
      const std::string expected = batch == 0 ? c.message : c.secondMessage;
      if (expected.empty()) {
        EXPECT_TRUE(messages[batch].empty()) << r.err;
      } else {
        ASSERT_EQ(messages[batch].size(), 1u) << r.err;
        EXPECT_NE(messages[batch][0].find(expected), std::string::npos) << r.err;
      }
    }
    std::error_code error;
    fs::remove(outFile, error);
    fs::remove(outFile.string() + ".2", error);
  }
}

// A page's control characters reach no terminal: the table, the summary and the plug-in's
// messages show them as \u00XX; JSON keeps them, escaped as JSON escapes them.
TEST_F(BadInput, ControlCharactersOfAPageAreShownNotObeyed) {
  const std::string page = ReplaceAll(ProductOfCode(), kHeading, "T\x1b]0;x\x07\x7fT");
  serve_ = [page](const std::string& path, int, host::SampleStore::Reply& reply) {
    if (path != kProductPath) return false;
    reply.body = page;
    return true;
  };
  const std::string args = "lookup --data-dir " + Quote(data_.path().string()) + " --store " + Quote(store_.BaseUrl()) +
                           " " + kCode + " " + Quote("978\x1b[31m4");
  const RunResult table = RunProgram((InstallDir() / "mardel").string(), args);
  EXPECT_EQ(table.exitCode, 0) << table.err;
  for (const std::string* text : {&table.out, &table.err}) {
    EXPECT_EQ(text->find_first_of(std::string("\x1b\x07\x7f", 3)), std::string::npos) << *text;
  }
  EXPECT_NE(table.out.find(std::string(kCode) + "  T\\u001b]0;x\\u0007\\u007fT"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("not found: 978\\u001b[31m4: invalid code"), std::string::npos) << table.out;
  const RunResult json = RunProgram((InstallDir() / "mardel").string(), args + " --format json");
  EXPECT_NE(json.out.find("\"title\": \"T\\u001b]0;x\\u0007\x7fT\""), std::string::npos) << json.out;
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
