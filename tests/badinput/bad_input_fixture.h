// Shared by the bad input tests: whatever a store serves and whatever a user's folders hold, in
// whole batches through the real mardel program and plug-in library, two batches in one process
// each time, against a store on 127.0.0.1 that the test fills. For each situation: the message the
// user sees (one line on stderr), what the output file holds, and what the next batch in the same
// process does.
#pragma once
#if defined(TARVO_WITH_SAMPLE_STORE)

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "support/store_fixture.h"
#include "support/hostile_store.h"
#include "support/installed_programs.h"
#include "host/basics/comma_text.h"
#include "sjis/literal.h"
#include "sjis/text.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "abi/abi.h"
#include "support/text_helpers.h"

namespace tarvo::test_support {

// Each batch looks up a book the store has, the code under test, and another book.
inline constexpr char kBefore[] = "9784861203312";
inline constexpr char kCode[] = "9784833100496";
inline constexpr char kAfter[] = "9784792214043";
inline constexpr char kProductPath[] = "/product/2001.html";
inline const std::string kSearchPath = std::string("/netstore/search_10") + kCode + ".html";
inline constexpr int kRetries = 2;  // the download layer's retries of a 5xx

// The book of kCode, whose author the data directory's author dictionary spells its own way.
inline constexpr char kHeading[] = "迷子の地図 4 (灯台文庫)";
inline constexpr char kAuthorLine[] =
    "<p class=\"stAuthor\"><span><a href=\"/search/author/shiozaki/\">汐崎 ことり</a>（著）</span></p>";

inline std::string Lines(std::initializer_list<std::string_view> lines, std::string_view end = "\n") {
  std::string text;
  for (std::string_view line : lines) text.append(line).append(end);
  return text;
}

inline std::string ProductOfCode(std::string_view end = "\n") {
  return Lines({"<!DOCTYPE html>", "<html lang=\"ja\">", "<body>", "<div class=\"stOverview\">",
                std::string("<h1 class=\"stTitle\">") + kHeading + "</h1>", kAuthorLine, "<!-- .stOverview--></div>",
                "<p>発売日：2021年3月5日</p>", "</body>", "</html>"},
               end);
}

// The author dictionary: the name in key form, the collection's spelling, its reading.
inline std::string AuthorDictionary(std::string_view reading = "シオザキコトリ") {
  std::string text = "|";
  text.append("汐崎ことり|汐崎 琴里|"_sj);
  text.append(platform::Utf8ToCp932(reading));
  text.append("||\r\n");
  return text;
}

// The page of kCode that a request gets, decided per request: `count` is 1 for the first
// request of `path`, 2 for the second (the next batch), and so on. Return true to answer with
// `reply`, false to let the store's files answer.
using Serve = std::function<bool(const std::string& path, int count, host::SampleStore::Reply& reply)>;

// Answers the first request of `path` (the first batch) with `body`; later ones from the files.
inline Serve FirstTime(std::string path, std::string body, int status = 200) {
  return [path, body, status](const std::string& p, int count, host::SampleStore::Reply& reply) {
    if (p != path || count != 1) return false;
    reply.status = status;
    reply.body = body;
    return true;
  };
}

// What a batch leaves: whether there is an output file, and its lines split into columns.
struct Output {
  bool exists = false;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> Isbns() const {
    std::vector<std::string> isbns;
    for (const auto& row : rows) isbns.push_back(row.empty() ? "" : row[0]);
    return isbns;
  }
};

class BadInput : public InstalledPrograms {
 protected:
  BadInput() {
    store_.AddBook(kBefore, "1001", "星の庭 3 (青葉文庫)");
    store_.AddBook(kAfter, "1003", "風の坂道 1 (白鷺文庫)");
    store_.AddSearch(kCode, SearchPage(kProductPath));
    store_.AddProduct("2001", ProductOfCode());
    WriteFile(data_.path() / "AuthDB.dat", AuthorDictionary());
    store_.server().SetHook([this](const std::string& path, host::SampleStore::Reply& reply) {
      int count;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        count = ++requests_[path];
      }
      return serve_ && serve_(path, count, reply);
    });
    store_.Start();
  }
  fs::path OutFile() const { return work_.path() / "result.txt"; }

  // Two batches of the three codes in one mardel process; batch 2 writes `outFile`.2.
  RunResult RunTwoBatches(const std::string& outFile, const std::string& store, const std::string& environment = "") {
    return RunProgram(Mardel(), TwoBatchesArgs(outFile, store), environment);
  }
  std::string TwoBatchesArgs(const std::string& outFile, const std::string& store) const {
    return "lookup --format json --batches 2 --data-dir " + Quote(data_.path().string()) + " --out " + Quote(outFile) +
           " --store " + Quote(store) + " " + kBefore + " " + kCode + " " + kAfter;
  }

  static Output ReadOutput(const fs::path& file) {
    Output out;
    out.exists = fs::is_regular_file(file);
    if (out.exists) {
      for (const std::string& line : SplitLines(ReadFile(file))) out.rows.push_back(host::SplitCommaText(line));
    }
    return out;
  }

  TestStore store_;
  TempDir data_;
  TempDir work_;
  Serve serve_;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
};

// stderr of the two batches, split at mardel's "batch 2 of 2" line, keeping only the plug-in's
// messages (mardel's own lines begin with "mardel:", its summary with "found" or blanks).
inline std::array<std::vector<std::string>, 2> MessagesOfBatches(const std::string& err) {
  std::array<std::vector<std::string>, 2> messages;
  std::size_t batch = 0;
  for (const std::string& line : SplitLines(err)) {
    if (line == "mardel: batch 2 of 2") batch = 1;
    if (line.empty() || StartsWith(line, "mardel:") || StartsWith(line, "found ") || StartsWith(line, " ")) continue;
    messages[batch].push_back(line);
  }
  return messages;
}

// Column `column` of the book of kCode in a batch's output.
inline std::string ColumnOfCode(const Output& out, std::size_t column) {
  for (const auto& row : out.rows) {
    if (!row.empty() && row[0] == kCode) return row.size() > column ? row[column] : "";
  }
  return "";
}


inline const std::vector<std::string> kAll = {kBefore, kCode, kAfter};
inline const std::vector<std::string> kWithoutCode = {kBefore, kAfter};
inline const std::vector<std::string> kFirstOnly = {kBefore};
inline std::vector<std::string> none() { return {}; }

struct Case {
  const char* situation;
  std::function<void(const fs::path& data)> arrange{};  // breaks the data directory or Setting.ini
  Serve serve{};                                      // pages decided per request
  std::string store{};                                // the store's address; empty: the test's
  bool outputFolderMissing = false;                   // --out names a file in a folder that goes once
                                                      // the batch has begun (after mardel's check)
  const char* message = "";                           // the line the user sees ("" none)
  const char* secondMessage = "";                     // and in the next batch
  bool outputFile = true;                             // whether batch 1 leaves an output file
  std::vector<std::string> first = kAll;              // ISBNs of its lines
  std::vector<std::string> second = kAll;             // ISBNs of the next batch's lines
  int exitCode = 0;
  const char* author = "汐崎 琴里";                   // kCode's author when batch 1 found all
  std::size_t readingBytes = 8;                       // the bytes of its reading (half-width)
  std::vector<std::pair<std::size_t, std::string>> columns{};  // more of kCode's columns (from 0, Shift-JIS)
};

// Whether this test may mount a file system of its own in a private mount namespace (root, or
// a user namespace); the read-only and full folders need one.
inline bool CanMountPrivately(const fs::path& folder) {
  const std::string command = "unshare -m sh -c " + Quote("mount -t tmpfs -o size=4k tmpfs " + Quote(folder.string())) +
                              " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
