// Code lists as people save them, through the real mardel program and plug-in: for each input
// file the codes that mardel hands to the plug-in, in order. The store knows no book, so every
// code comes back in the summary ("no hit in the store" for a valid one, which the plug-in then
// searched; "invalid code" for one the code check refused), exactly as it was handed over.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/basics/isbn.h"
#include "sjis/text.h"
#include "support/store_fixture.h"

namespace tarvo::test_support {
namespace {

constexpr char kNoHit[] = "no hit in the store";
constexpr char kInvalid[] = "invalid code";

// `utf8` as UTF-16 with a byte-order mark (ASCII and the Basic Multilingual Plane only).
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
  }
  return out;
}

struct Handed {
  std::string code;  // as listed in the summary
  const char* reason;
};

class CodeLists : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.server().SetHook([this](const std::string& path, host::SampleStore::Reply&) {
      const std::lock_guard<std::mutex> lock(mutex_);
      searched_.push_back(path);
      return false;
    });
    store_.Start();
  }

  fs::path CodesFile() const { return work_.path() / "codes.txt"; }

  RunResult Lookup(const std::string& args) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      searched_.clear();
    }
    return RunProgram(TARVO_MARDEL_PATH, "lookup --format json --store " + Quote(store_.BaseUrl()) + " " + args);
  }

  // The codes of the summary with their reasons, in order.
  static std::vector<Handed> Summary(const RunResult& r) {
    std::vector<Handed> handed;
    for (const std::string& line : SplitLines(r.err)) {
      const std::string prefix = "  not found: ";
      if (!StartsWith(line, prefix)) continue;
      const std::string rest = line.substr(prefix.size());
      // An invalid code's reason follows, with its line: "invalid code (line 2): wrong length: …".
      const std::size_t colon = rest.find(": ");
      const bool invalid = rest.find(": " + std::string(kInvalid) + " (line ") != std::string::npos;
      handed.push_back({rest.substr(0, colon), invalid ? kInvalid : kNoHit});
    }
    return handed;
  }

  std::vector<std::string> Searched() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return searched_;
  }

  TestStore store_;  // with no pages: every search finds nothing
  TempDir work_;
  std::mutex mutex_;
  std::vector<std::string> searched_;
};

TEST_F(CodeLists, EachFileGivesTheCodesAsTyped) {
  const std::string longCode(300, '7');
  struct Case {
    const char* name;
    std::string file;
    std::vector<Handed> handed;
  };
  const Case cases[] = {
      {"plain lines", "9784861203312\n4877359702\n", {{"9784861203312", kNoHit}, {"4877359702", kNoHit}}},
      {"UTF-8 byte-order mark, CR LF", "\xEF\xBB\xBF" "9784861203312\r\n4877359702\r\n",
       {{"9784861203312", kNoHit}, {"4877359702", kNoHit}}},
      {"UTF-8 byte-order mark before a comment", "\xEF\xBB\xBF# my books\n9784861203312\n",
       {{"9784861203312", kNoHit}}},
      {"UTF-16 little-endian", Utf16(u"9784861203312\r\n978-4-87735-970-6\r\n", false),
       {{"9784861203312", kNoHit}, {"9784877359706", kNoHit}}},
      {"UTF-16 big-endian, no line end at the end", Utf16(u"# list\n4877359702\n9784861203312", true),
       {{"4877359702", kNoHit}, {"9784861203312", kNoHit}}},
      {"full-width digits and hyphens", "９７８－４－８６１２０－３３１－２\n",
       {{"9784861203312", kNoHit}}},
      {"long vowel mark, hyphen, minus sign, ideographic spaces",
       "978ー4‐86120−331　2\n　4877359702　\n", {{"9784861203312", kNoHit}, {"4877359702", kNoHit}}},
      {"full-width in UTF-16, full-width check digit X", Utf16(u"４８７７３５９０１Ｘ\r\n", false),
       {{"487735901X", kNoHit}}},
      {"Shift-JIS file with full-width digits", "\x82\x58\x82\x56\x82\x57\x82\x53\x82\x57\x82\x55\x82\x50\x82\x51"
                                                "\x82\x4F\x82\x52\x82\x52\x82\x50\x82\x51\r\n",
       {{"9784861203312", kNoHit}}},
      {"lines ended by CR alone", "9784861203312\r4877359702\r", {{"9784861203312", kNoHit}, {"4877359702", kNoHit}}},
      {"invalid codes stay, a long one cut in the echo", "9784861203313\n" + longCode + "\n4877359702\n",
       {{"9784861203313", kInvalid}, {std::string(40, '7') + "…", kInvalid}, {"4877359702", kNoHit}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(CodesFile(), c.file);
    const RunResult r = Lookup("--codes " + Quote(CodesFile().string()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Handed> handed = Summary(r);
    ASSERT_EQ(handed.size(), c.handed.size()) << r.err;
    std::vector<std::string> expectedSearches;
    for (std::size_t k = 0; k < handed.size(); ++k) {
      EXPECT_EQ(handed[k].code, c.handed[k].code) << r.err;
      EXPECT_EQ(handed[k].reason, c.handed[k].reason) << r.err;
      if (c.handed[k].reason == kNoHit) {
        expectedSearches.push_back("/netstore/search_10" + host::CheckBookCode(c.handed[k].code) + ".html");
      }
    }
    EXPECT_EQ(Searched(), expectedSearches);  // what the plug-in did with the codes it was handed
  }
}

TEST_F(CodeLists, ArgumentsAreNormalisedToo) {
  const RunResult r = Lookup(Quote("９７８－４８６１２０３３１２") + " " + Quote("４８７７３５９７０２"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Handed> handed = Summary(r);
  ASSERT_EQ(handed.size(), 2u) << r.err;
  EXPECT_EQ(handed[0].code, "9784861203312");
  EXPECT_EQ(handed[1].code, "4877359702");
}

// A list the plug-in would misread, and an output file that is the list itself, are refused
// before anything is looked up; the list is left as it was.
TEST_F(CodeLists, RefusedListsAreUsageErrors) {
  const fs::path codes = CodesFile();
  const fs::path sub = work_.path() / "sub";
  fs::create_directories(sub);
  const std::string plain = "9784861203312\n4877359702\n";
  struct Case {
    const char* name;
    std::string file;
    std::string out;  // --out, when given
    std::function<void()> arrange;
    const char* says;
  };
  const Case cases[] = {
      {"NUL byte on line 3", std::string("9784861203312\n4877359702\n978486\0" "1203312\n", 39), "", nullptr,
       "line 3 of "},
      {"NUL byte at the end of line 1", std::string("9784861203312\0\n", 15), "", nullptr, "line 1 of "},
      {"NUL character in UTF-16", Utf16(std::u16string(u"9784861203312\r\n\r\n4877\0" u"359702", 25), false), "",
       nullptr, "line 3 of "},
      {"UTF-16 without a byte-order mark", Utf16(u"9784861203312\r\n", false).substr(2), "", nullptr, "line 1 of "},
      {"UTF-16 of an odd number of bytes", Utf16(u"9784861203312\r\n", false) + std::string(1, '\0'), "", nullptr,
       "odd number of bytes"},
      {"--out is the codes file", plain, codes.string(), nullptr, "is the codes file"},
      {"--out spelt another way", plain, (sub / ".." / "codes.txt").string(), nullptr, "is the codes file"},
      {"--out a hard link to the codes file", plain, (sub / "hard.txt").string(),
       [&] { fs::create_hard_link(codes, sub / "hard.txt"); }, "is the codes file"},
      {"--out a symbolic link to the codes file", plain, (sub / "soft.txt").string(),
       [&] { fs::create_symlink(codes, sub / "soft.txt"); }, "is the codes file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"hard.txt", "soft.txt"}) fs::remove(sub / name);
    WriteFile(codes, c.file);
    if (c.arrange) c.arrange();
    const std::string out = c.out.empty() ? "" : " --out " + Quote(c.out);
    const RunResult r = Lookup("--codes " + Quote(codes.string()) + out);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(Searched().empty());
    EXPECT_EQ(ReadFile(codes), c.file);
  }
}

// Standard input that never ends, or holds a NUL, is refused as soon as the NUL or the 64 MB
// limit is read, never after reading for ever; `check` has printed each line before it.
TEST_F(CodeLists, StandardInputIsRefusedAsItComes) {
  struct Case {
    const char* name;
    std::string command;  // mardel's arguments
    std::string input;    // a shell command whose output is standard input
    const char* says;
    const char* printed;  // what check printed before (stdout)
  };
  const std::string store = " --store " + Quote(store_.BaseUrl());
  const Case cases[] = {
      {"lookup --codes - of /dev/zero", "lookup --codes -" + store, "cat /dev/zero",
       "mardel: line 1 of standard input holds a NUL byte", ""},
      {"check - of /dev/zero", "check -", "cat /dev/zero", "mardel: line 1 of standard input holds a NUL byte", ""},
      {"check - of a valid line, then NULs", "check -", "printf '9784861203312\\r\\n'; cat /dev/zero",
       "mardel: line 2 of standard input holds a NUL byte", "line 1: valid    9784861203312  9784861203312\n"},
      {"check --format json - of a valid line, then NULs: the array of the codes before", "check --format json -",
       "printf '9784861203312\\r\\n'; cat /dev/zero", "mardel: line 2 of standard input holds a NUL byte",
       "[\n  {\n    \"line\": 1,\n    \"code\": \"9784861203312\",\n    \"valid\": true,\n    \"reason\": \"\",\n"
       "    \"isbn13\": \"9784861203312\"\n  }\n]\n"},
      {"UTF-16 that goes on with NUL characters", "lookup -" + store, "printf '\\377\\376'; cat /dev/zero",
       "mardel: line 1 of standard input holds a NUL byte", ""},
      {"lookup - of a line that never ends", "lookup -" + store, "cat /dev/zero | tr '\\0' 7",
       "mardel: standard input is longer than 64 MB, the most a code list may hold", ""},
      {"check - of comment lines that never end", "check -", "yes '# 9784861203312'",
       "mardel: standard input is longer than 64 MB, the most a code list may hold", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      searched_.clear();
    }
    // The input never ends: mardel ends only by refusing it (a sanitizer build on a busy machine
    // takes its while over 64 MB of short lines; `timeout` ends one that reads for ever, 124).
    const RunResult r = RunProgram("sh", "-c " + Quote("{ " + c.input + "; } | timeout 600 " + Quote(TARVO_MARDEL_PATH) + " " +
                                                       c.command));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(StartsWith(r.err, c.says)) << r.err;
    EXPECT_EQ(r.out, c.printed);
    EXPECT_TRUE(Searched().empty());
  }
}

// A list may hold anything: `check` shows a control character of a code, and of the reason that
// names it, rather than sending it to the terminal.
TEST_F(CodeLists, CheckShowsTheControlCharactersOfAList) {
  const RunResult r = RunProgram("sh", "-c " + Quote("printf '97848612\\033]0;x\\007X\\n' | " + Quote(TARVO_MARDEL_PATH) +
                                                     " check -"));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("invalid  97848612\\u001b]0;x\\u0007X: bad character \"\\u001b\" at column 9"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
