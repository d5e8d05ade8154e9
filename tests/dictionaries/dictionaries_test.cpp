#include "dictionaries/dictionaries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "text/markup.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "text/charset.h"

#include "support/text_helpers.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test_support::Str;

// A dictionary file's bytes: each non-empty entry of `lines` followed by CR LF. (Fixed arrays
// rather than vectors: clang 14 fails on "..."_sj inside a vector's braces.)
template <std::size_t N>
std::string Lines(const std::string_view (&lines)[N]) {
  std::string text;
  for (std::string_view line : lines) {
    if (line.empty()) continue;
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

// A fresh data directory per test, holding only the files a test writes.
class DictionaryTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("tarvo_dict_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    data_dir_ = dir_.string() + platform::PathSeparator();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const char* name, std::string_view bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void Remove(const char* name) { fs::remove(dir_ / name); }

  fs::path dir_;
  std::string data_dir_;
};

TEST(ToDictionaryKey, MarksWidthSpacesAndProlongedSoundMark) {
  struct Case {
    std::string_view name, want;
  } cases[] = {
      {"スーパー・ブックス☆"_sj, "ｽ-ﾊﾟ-ﾌﾞｯｸｽ"_sj},
      {"山田・太郎"_sj, "山田太郎"_sj},
      {"★☆♪・"_sj, ""},
      {"ニシ"_sj, "二ｼ"_sj},             // katakana ni is filed as the kanji two
      {"ＡＢＣ　１２３"_sj, "ABC123"},    // the wide space becomes a space, then goes
      {" a b \t", "ab"},
      {"ｰ"_sj, "-"},
      {"芦"_sj, "芦"_sj},                 // 88 B0: a trail byte 0xB0 is not the sound mark
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToDictionaryKey(c.name), c.want) << platform::Cp932ToUtf8(c.name);
}

TEST(ToDictionaryKey, LongNamesAreCutAtAWholeCharacter) {
  EXPECT_EQ(ToDictionaryKey(std::string(300, 'a')), std::string(255, 'a'));
  std::string kana;
  for (int i = 0; i < 300; ++i) kana.append("あ"_sj);
  const std::string key = ToDictionaryKey(kana);
  EXPECT_EQ(key.size(), 254u);
  EXPECT_TRUE(key == kana.substr(0, 254));
}

TEST_F(DictionaryTest, PublisherFromTheCodesPublisherPart) {
  struct Case {
    std::string_view lines[3];
    std::string_view code, want;
  } cases[] = {
      // ISBN-13: the part starts at the fifth character; the shortest listed part wins.
      {{"|061|Y", "|06|X"}, "9784061234567", "X"},
      {{"|061|Y"}, "9784061234567", "Y"},
      {{"|0612|V"}, "9784061234567", "V"},
      {{"|06123|W"}, "9784061234567", "W"},
      {{"|061234|U"}, "9784061234567", "U"},
      {{"|0612345|T"}, "9784061234567", ""},  // seven digits are never tried
      // ISBN-10: from the second character.
      {{"|06|X"}, "4061234567", "X"},
      {{"|061|Y"}, "4061234567", "Y"},
      {{"|061234|U"}, "4061234567", "U"},
      // Long codes reach the keys with their leading characters only.
      {{"|06123|W"}, "406123456X1920079009500", "W"},
      {{"|061|Y"}, "97840612345671920079009500", "Y"},
      // Other first characters leave the publisher alone.
      {{"|06|X"}, "0061234567", ""},
      {{"|06|X"}, "X061234567", ""},
      {{"||E"}, "", ""},
      // Short codes give short keys.
      {{"|0|S"}, "97840", "S"},
      {{"|06|X"}, "978406", "X"},
      // The value runs to the end of its line, wherever the key stands in it.
      {{"|06|X|"}, "9784061234567", "X|"},
      {{"note|06|X"}, "9784061234567", "X"},
      {{"|062|A", "|06|講談出版"_sj, "|06|B"}, "9784061234567", "講談出版"_sj},
  };
  Dictionaries dictionaries;
  for (const auto& c : cases) {
    Write("PubDB.dat", Lines(c.lines));
    ASSERT_TRUE(dictionaries.LoadPublishers(data_dir_).ok());
    EXPECT_EQ(dictionaries.PublisherFor(c.code).value_or(""), c.want) << c.code << " " << c.lines[0];
  }
}

// Nothing found: the publisher the page gave stays.
TEST_F(DictionaryTest, PublisherKeptWhenUnlistedOrNoFile) {
  const std::string_view code = "9784061234567";
  Dictionaries dictionaries;
  ASSERT_TRUE(dictionaries.LoadPublishers(data_dir_).ok());
  EXPECT_EQ(dictionaries.PublisherFor(code), std::nullopt);
  Write("PubDB.dat", Lines({"|07|X"}));
  ASSERT_TRUE(dictionaries.LoadPublishers(data_dir_).ok());
  EXPECT_EQ(dictionaries.PublisherFor(code), std::nullopt);
  // Lone LF and CR end lines as well; a last line without a break is read too.
  Write("PubDB.dat", "|07|X\n|08|Y\r|06|Z");
  ASSERT_TRUE(dictionaries.LoadPublishers(data_dir_).ok());
  EXPECT_EQ(dictionaries.PublisherFor(code), "Z");
}

TEST_F(DictionaryTest, LabelThroughItsKeyForm) {
  struct Case {
    std::string_view publisher, label, want;
  } cases[] = {
      {"X", "スーパー・ブックス☆"_sj, "Y"},
      {"X", "Books", "Books Label"},
      {"X", "", "E"},                                 // empty label column
      {"Z", "スーパー・ブックス☆"_sj, "スーパー・ブックス☆"_sj},  // other publisher
      {"Ｘ"_sj, "Books", "Books"},                    // the publisher enters the key unchanged
      {"", "Books", "Books"},
  };
  Write("LabelsDB.dat", Lines({"|X|ｽ-ﾊﾟ-ﾌﾞｯｸｽ|Y"_sj, "|X|Books|Books Label", "|X||E"}));
  Dictionaries dictionaries;
  ASSERT_TRUE(dictionaries.LoadLabels(data_dir_).ok());
  for (const auto& c : cases) {
    // An unlisted label stays as the page gave it.
    EXPECT_EQ(dictionaries.LabelFor(c.publisher, c.label).value_or(std::string(c.label)), c.want)
        << platform::Cp932ToUtf8(c.publisher) << "/" << platform::Cp932ToUtf8(c.label);
  }
}

TEST_F(DictionaryTest, LabelUnchangedWithoutLabelDictionary) {
  Dictionaries dictionaries;
  ASSERT_TRUE(dictionaries.LoadLabels(data_dir_).ok());  // no file: an empty dictionary
  EXPECT_EQ(dictionaries.LabelFor("X", ""), std::nullopt);  // an empty dictionary has no "|X||" either
  EXPECT_EQ(dictionaries.LabelFor("X", "Books"), std::nullopt);
}

TEST_F(DictionaryTest, LoadKeepsLinesAndTheirText) {
  Write("AuthDB.dat", "|a|A|\n|b|B|\r|c|C|");
  Dictionaries dictionaries;
  ASSERT_TRUE(dictionaries.LoadAuthors(data_dir_).ok());
  EXPECT_EQ(SplitLines(dictionaries.Authors().Text()), (LineList{"|a|A|", "|b|B|", "|c|C|"}));
  EXPECT_EQ(dictionaries.Authors().Text(), "|a|A|\r\n|b|B|\r\n|c|C|\r\n");
}

TEST_F(DictionaryTest, EachCodeReadsTheFilesAfresh) {
  Dictionaries dictionaries;
  Write("AuthDB.dat", Lines({"|a|first|"}));
  Write("LabelsDB.dat", Lines({"|X|L|first"}));
  ASSERT_TRUE(dictionaries.LoadAuthors(data_dir_).ok());
  ASSERT_TRUE(dictionaries.LoadLabels(data_dir_).ok());

  Write("AuthDB.dat", Lines({"|a|second|"}));
  Write("LabelsDB.dat", Lines({"|X|L|second"}));
  ASSERT_TRUE(dictionaries.LoadAuthors(data_dir_).ok());
  ASSERT_TRUE(dictionaries.LoadLabels(data_dir_).ok());
  EXPECT_EQ(dictionaries.Authors().Text(), "|a|second|\r\n");
  EXPECT_EQ(dictionaries.LabelFor("X", "L"), "second");

  // A file gone by the next code leaves an empty dictionary, not the old one.
  Remove("AuthDB.dat");
  Remove("LabelsDB.dat");
  ASSERT_TRUE(dictionaries.LoadAuthors(data_dir_).ok());
  ASSERT_TRUE(dictionaries.LoadLabels(data_dir_).ok());
  EXPECT_EQ(dictionaries.Authors().Text(), "");
  EXPECT_EQ(dictionaries.LabelFor("X", "L"), std::nullopt);
  EXPECT_EQ(dictionaries.LabelFor("X", ""), std::nullopt);
}

// A batch's dictionaries end with their object; the next batch's object holds nothing of them.
TEST_F(DictionaryTest, ReleaseFreesBothListsAndCanBeRepeated) {
  { Dictionaries unused; }  // none held: nothing happens

  Write("AuthDB.dat", Lines({"|a|A|"}));
  Write("LabelsDB.dat", Lines({"|X|L|M"}));
  {
    Dictionaries batch;
    ASSERT_TRUE(batch.LoadAuthors(data_dir_).ok());
    ASSERT_TRUE(batch.LoadLabels(data_dir_).ok());
    EXPECT_EQ(batch.LabelFor("X", "L"), "M");
  }
  Dictionaries next;
  EXPECT_EQ(next.Authors().Text().capacity(), std::string().capacity());
  EXPECT_EQ(next.Authors().Text(), "");

  // Before its loads the next batch's label lookup has nothing to find; it loads cleanly.
  EXPECT_EQ(next.LabelFor("X", "L"), std::nullopt);
  ASSERT_TRUE(next.LoadLabels(data_dir_).ok());
  EXPECT_EQ(next.LabelFor("X", "L"), "M");
}

TEST_F(DictionaryTest, HundredThousandLines) {
  std::string text;
  text.reserve(100000 * 24);
  for (int i = 0; i < 99999; ++i) {
    const std::string n = std::to_string(i);
    text += "|P" + n + "|X|L" + n + "|name" + n + "\r\n";
  }
  text += "|X|Last|Final\r\n|999999|Far";  // the publisher line has no line break at all
  Write("LabelsDB.dat", text);
  Write("PubDB.dat", text);
  // Dictionaries shows no label text: the file as the label load reads it.
  DictionaryFile labelFile;
  ASSERT_TRUE(labelFile.Refresh(data_dir_ + "LabelsDB.dat").ok());
  EXPECT_EQ(SplitLines(labelFile.Text()).size(), 100001u);
  Dictionaries dictionaries;
  ASSERT_TRUE(dictionaries.LoadLabels(data_dir_).ok());
  EXPECT_EQ(dictionaries.LabelFor("X", "Last"), "Final");

  ASSERT_TRUE(dictionaries.LoadPublishers(data_dir_).ok());
  EXPECT_EQ(dictionaries.PublisherFor("9784999999999"), "Far");
}

// Within a batch a file is read again only when its size or modification time changed; a new
// batch always reads it again.
TEST_F(DictionaryTest, FilesAreReadOncePerBatchUnlessTheyChange) {
  Write("AuthDB.dat", Lines({"|a|first|"}));
  Write("PubDB.dat", Lines({"|06|first"}));
  // Whole seconds: on Windows the standard library sets file times to the second only.
  const auto authorTime = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(dir_ / "AuthDB.dat"));
  const auto publisherTime = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(dir_ / "PubDB.dat"));
  fs::last_write_time(dir_ / "AuthDB.dat", authorTime);
  fs::last_write_time(dir_ / "PubDB.dat", publisherTime);
  const std::string_view code = "9784061234567";
  // A code's loads and publisher lookup, as the driver makes them.
  auto loadAndLookUp = [&](Dictionaries& batch) {
    EXPECT_TRUE(batch.LoadAuthors(data_dir_).ok());
    EXPECT_TRUE(batch.LoadPublishers(data_dir_).ok());
    return batch.PublisherFor(code);
  };
  Dictionaries first;
  EXPECT_EQ(loadAndLookUp(first), "first");

  // Same size, same time: the batch keeps what it read.
  Write("AuthDB.dat", Lines({"|a|other|"}));
  Write("PubDB.dat", Lines({"|06|other"}));
  fs::last_write_time(dir_ / "AuthDB.dat", authorTime);
  fs::last_write_time(dir_ / "PubDB.dat", publisherTime);
  EXPECT_EQ(loadAndLookUp(first), "first");
  EXPECT_EQ(first.Authors().Text(), "|a|first|\r\n");

  // The next batch reads the files as they are now.
  Dictionaries next;
  EXPECT_EQ(loadAndLookUp(next), "other");
  EXPECT_EQ(next.Authors().Text(), "|a|other|\r\n");

  // Within a batch, another size or another time is another file; so is another folder.
  Write("AuthDB.dat", Lines({"|a|longer|"}));
  ASSERT_TRUE(next.LoadAuthors(data_dir_).ok());
  EXPECT_EQ(next.Authors().Text(), "|a|longer|\r\n");
  Write("AuthDB.dat", Lines({"|a|newer|"}));
  fs::last_write_time(dir_ / "AuthDB.dat", authorTime + std::chrono::seconds(5));
  ASSERT_TRUE(next.LoadAuthors(data_dir_).ok());
  EXPECT_EQ(next.Authors().Text(), "|a|newer|\r\n");
  const fs::path other = dir_ / "other";
  fs::create_directories(other);
  std::ofstream(other / "AuthDB.dat", std::ios::binary) << "|a|elsewhere|";
  ASSERT_TRUE(next.LoadAuthors(other.string() + platform::PathSeparator()).ok());
  EXPECT_EQ(next.Authors().Text(), "|a|elsewhere|\r\n");

  // A file that appears or goes within a batch is seen at the next load.
  Write("LabelsDB.dat", Lines({"|X|L|found"}));
  ASSERT_TRUE(next.LoadLabels(data_dir_).ok());
  EXPECT_EQ(next.LabelFor("X", "L"), "found");
  Remove("LabelsDB.dat");
  ASSERT_TRUE(next.LoadLabels(data_dir_).ok());
  EXPECT_EQ(next.LabelFor("X", "L"), std::nullopt);
}

// The lookups answer what a byte search over the dictionary text answers, for keys of every
// shape: a key in any column, over a line break, across several columns, on a trail byte,
// without the bars the index knows.
TEST_F(DictionaryTest, IndexedSearchFindsTheFirstByteSearchOccurrence) {
  const std::string_view text = "|a|b|\r\nx|a|\r\n|b|a|c|\r\n|d\r\n|e|\r\n||\r\n|f|g|\r\n|\x81|\x81\x7C|";
  Write("AuthDB.dat", text);
  Dictionaries dictionaries;
  ASSERT_TRUE(dictionaries.LoadAuthors(data_dir_).ok());
  const DictionaryFile& authors = dictionaries.Authors();
  const std::string_view keys[] = {
      "|a|", "|b|", "|c|", "|a|c|", "|b|a|c|", "|d\r\n|e|", "|e|", "||", "|", "", "a|", "|a", "|x|",
      "|g|\r\n|", "|f|g|\r\n|\x81|", "|\x81|", "|\x81\x7C|", "\x7C|", "|z|", "|a|b|\r\nx|a|",
  };
  for (std::string_view key : keys) {
    EXPECT_EQ(authors.Find(key), FindBytes(authors.Text(), key)) << key;
  }

  // Random dictionaries of few byte values, so that keys are found in many places.
  std::mt19937 random(7);
  const char alphabet[] = {'|', '|', 'a', 'b', '\r', '\n', '\x81'};
  auto randomText = [&](std::size_t maxSize) {
    std::string out(random() % maxSize, ' ');
    for (char& c : out) c = alphabet[random() % sizeof alphabet];
    return out;
  };
  for (int round = 0; round < 200; ++round) {
    Dictionaries batch;  // each round a batch of its own, so the file is always read
    Write("AuthDB.dat", randomText(200));
    ASSERT_TRUE(batch.LoadAuthors(data_dir_).ok());
    const std::string& loaded = batch.Authors().Text();
    for (int k = 0; k < 50; ++k) {
      std::string key = "|" + randomText(6);
      if (k % 2 == 0) key.push_back('|');
      if (k % 3 == 0 && !loaded.empty()) key = loaded.substr(random() % loaded.size(), 1 + random() % 8);
      ASSERT_EQ(batch.Authors().Find(key), FindBytes(loaded, key)) << "round " << round << " key " << key;
    }
  }
}

// Runs of "|" (spans with nothing in them, which the index leaves out) around a few entries.
TEST_F(DictionaryTest, RunsOfBarsAroundEntriesFindTheFirstByteSearchOccurrence) {
  const std::string bars(4000, '|');
  const std::string text = bars + "a|b|\r\n" + bars + "|a||\r\n|c|a|" + bars;
  Write("AuthDB.dat", text);
  Dictionaries dictionaries;
  ASSERT_TRUE(dictionaries.LoadAuthors(data_dir_).ok());
  const DictionaryFile& authors = dictionaries.Authors();
  for (std::string_view key : {"|a|", "|b|", "|c|", "||", "|||", "|a||", "|a|b|", "|c|a|", "|z|", "|a|\r\n", "|\r\n|"}) {
    EXPECT_EQ(authors.Find(key), FindBytes(authors.Text(), key)) << key;
  }
}

// The same random round with few "|" among other bytes, where the index is built (above, the
// text holds so many that it is searched plainly).
TEST_F(DictionaryTest, IndexedSearchOfSparseBarsFindsTheFirstByteSearchOccurrence) {
  std::mt19937 random(11);
  const char alphabet[] = {'|', 'a', 'b', 'a', 'b', 'a', '\r', '\n', '\x81', 'b', 'a', 'b'};
  auto randomText = [&](std::size_t maxSize) {
    std::string out(random() % maxSize, ' ');
    for (char& c : out) c = alphabet[random() % sizeof alphabet];
    return out;
  };
  for (int round = 0; round < 200; ++round) {
    Dictionaries batch;
    Write("AuthDB.dat", randomText(400));
    ASSERT_TRUE(batch.LoadAuthors(data_dir_).ok());
    const std::string& loaded = batch.Authors().Text();
    for (int k = 0; k < 50; ++k) {
      std::string key = "|" + randomText(4);
      if (k % 2 == 0) key.push_back('|');
      if (k % 3 == 0 && !loaded.empty()) key = loaded.substr(random() % loaded.size(), 1 + random() % 8);
      ASSERT_EQ(batch.Authors().Find(key), FindBytes(loaded, key)) << "round " << round << " key " << key;
    }
  }
}

// The searched text is the file's lines each followed by CR LF, whatever ended them.
TEST(DictionaryText, IsTheJoinedLines) {
  std::mt19937 random(3);
  const char alphabet[] = {'\r', '\n', 'a', '|'};
  for (int round = 0; round < 500; ++round) {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    ASSERT_EQ(DictionaryText(std::string(text)), JoinLines(SplitLines(text))) << test_support::Hex(text);
  }
}

// A dictionary saved as UTF-8 (with or without the byte-order mark) answers as the Shift-JIS
// file does; a Shift-JIS file, or plain ASCII, is read as it is.
TEST_F(DictionaryTest, Utf8FilesAnswerAsTheShiftJisFileDoes) {
  const std::string_view authors[] = {"|山田太郎|山田 太郎|ﾔﾏﾀﾞ ﾀﾛｳ|漫画家|"_sj, "|ABC|ABC|ｴｰﾋﾞｰｼｰ||"_sj};
  const std::string sjis = Lines(authors);
  const std::string utf8 = platform::Cp932ToUtf8(sjis);
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;  // the searched text
  } cases[] = {
      {"Shift-JIS", sjis, sjis},
      {"UTF-8", utf8, sjis},
      {"UTF-8 with byte-order mark", std::string(kUtf8ByteOrderMark) + utf8, sjis},
      {"UTF-8 with LF line ends", platform::Cp932ToUtf8("|山田太郎|山田 太郎|\n|b|B|"_sj), Str("|山田太郎|山田 太郎|\r\n|b|B|\r\n"_sj)},
      {"ASCII with byte-order mark", std::string(kUtf8ByteOrderMark) + "|a|A|\r\n", "|a|A|\r\n"},
      // The line that is no UTF-8 is left out; the lines around it are read.
      {"mark and a line of Shift-JIS", std::string(kUtf8ByteOrderMark) + "|a|A|\r\n" + Lines({authors[0]}) + "|ABC|ABC|",
       "|a|A|\r\n\r\n|ABC|ABC|\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("AuthDB.dat", c.bytes);
    Write("PubDB.dat", c.bytes);
    Dictionaries dictionaries;
    ASSERT_TRUE(dictionaries.LoadAuthors(data_dir_).ok());
    EXPECT_EQ(test_support::Hex(dictionaries.Authors().Text()), test_support::Hex(c.text));
    EXPECT_EQ(dictionaries.Authors().Find("|" + ToDictionaryKey("ABC"_sj) + "|"), FindBytes(c.text, "|ABC|"));
  }
}

// A file over the limit is refused before it is read (a sparse file of 3 GB took 9 GB once); a
// stop at any point of a load ends it, with nothing held, and the next load reads afresh.
TEST_F(DictionaryTest, TooLargeAndStoppedLoadsHoldNothing) {
  Write("AuthDB.dat", "");
  fs::resize_file(dir_ / "AuthDB.dat", kMaxDictionaryBytes + 1);
  Dictionaries dictionaries;
  const platform::Status tooLarge = dictionaries.LoadAuthors(data_dir_);
  EXPECT_EQ(tooLarge.kind(), platform::StatusKind::kTooLarge);
  EXPECT_EQ(tooLarge.subject(), data_dir_ + "AuthDB.dat");
  EXPECT_NE(tooLarge.detail().find("64 MB"), std::string::npos) << tooLarge.detail();
  EXPECT_EQ(dictionaries.Authors().Text(), "");

  // 200,000 spans over 2.7 MB: reading looks at the stop before each of its parts and once at
  // the end, the load twice more, and indexing once every 65,536 spans.
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "|name" + std::to_string(100000 + i) + "|the reading|a note on the author|\r\n";
  Write("AuthDB.dat", text);
  const int reads = static_cast<int>(text.size() / 65536) + 2;
  const int polls = reads + 2 + 4;
  struct Counter {
    std::atomic<bool> flag{false};
    int polls = 0;
    int stopAt = 0;
    static void Poll(void* self) {
      auto* c = static_cast<Counter*>(self);
      if (++c->polls >= c->stopAt) c->flag.store(true);
    }
  };
  for (int stopAt : {1, 2, reads, reads + 1, reads + 2, reads + 3, polls}) {
    SCOPED_TRACE(stopAt);
    Counter counter;
    counter.stopAt = stopAt;
    Dictionaries batch;
    const platform::Status stopped = batch.LoadAuthors(data_dir_, platform::StopToken(counter.flag, &Counter::Poll, &counter));
    EXPECT_EQ(stopped.kind(), platform::StatusKind::kCancelled);
    EXPECT_EQ(counter.polls, stopAt);  // the load ends at the first look after the stop
    EXPECT_EQ(batch.Authors().Text(), "");
    ASSERT_TRUE(batch.LoadAuthors(data_dir_).ok());
    EXPECT_EQ(batch.Authors().Find("|name149999|"), text.rfind("|name149999|"));
  }
  Counter late;
  late.stopAt = polls + 1;
  Dictionaries batch;
  EXPECT_TRUE(batch.LoadAuthors(data_dir_, platform::StopToken(late.flag, &Counter::Poll, &late)).ok());
  EXPECT_EQ(late.polls, polls);
}

// The demo's dictionaries are edited by hand: a key not in key form, or a demo code without a
// publisher part, is silently never found.
TEST(SampleDictionaries, KeysInKeyFormAndAPublisherForEveryDemoCode) {
  const std::string dir = std::string(TARVO_SAMPLE_DIR) + "/data/";
  Dictionaries dictionaries;
  ASSERT_TRUE(dictionaries.LoadAuthors(dir).ok());
  // Dictionaries shows no label text: the file as the label load reads it.
  DictionaryFile labelFile;
  ASSERT_TRUE(labelFile.Refresh(dir + "LabelsDB.dat").ok());
  const LineList authors = SplitLines(dictionaries.Authors().Text());
  const LineList labels = SplitLines(labelFile.Text());
  ASSERT_FALSE(authors.empty());
  ASSERT_FALSE(labels.empty());
  for (const std::string& line : authors) {
    const std::string key = GetField(line, "|", 2);
    EXPECT_EQ(ToDictionaryKey(key), key) << platform::Cp932ToUtf8(line);
  }
  for (const std::string& line : labels) {
    const std::string key = GetField(line, "|", 3);
    EXPECT_EQ(ToDictionaryKey(key), key) << platform::Cp932ToUtf8(line);
  }

  const platform::StatusOr<std::string> codesFile =
      platform::ReadWholeFile(std::string(TARVO_SAMPLE_DIR) + "/codes.txt");
  ASSERT_TRUE(codesFile.ok());
  const LineList codes = SplitLines(codesFile.value());
  ASSERT_FALSE(codes.empty());
  ASSERT_TRUE(dictionaries.LoadPublishers(dir).ok());
  for (const std::string& code : codes) {
    EXPECT_NE(dictionaries.PublisherFor(code).value_or(""), "") << code;
  }
}

}  // namespace
}  // namespace tarvo
