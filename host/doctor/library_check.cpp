/*
 * CheckLibrary takes the codes in order and, for each one, downloads one catalogue answer, reads
 * it with the catalogue reader and records which of the eight fields the record chosen by
 * ChooseRecord carries. All requests share one download session and a pacer set to the library's
 * interval. A failure at the download, the file read or the parse ends that code's check with a
 * failure text, leaving read false and carries all false. The report's counts are worked out when
 * asked for, by counting answers. The text and JSON formatters both take their field order from
 * kAllFields, so the two list fields alike.
 */
#include "host/doctor/library_check.h"

#include <algorithm>
#include <chrono>

#include "host/basics/code_list.h"
#include "host/basics/isbn.h"
#include "library/library_book.h"
#include "platform/platform.h"
#include "settings/download_timeout.h"
#include "settings/store_setting.h"
#include "store/pacer.h"

namespace tarvo::host {

namespace {

// The static_assert ties the length of this list to kLibraryFieldCount, which also sizes each
// answer's carries array, so every loop over this list stays inside that array.
constexpr LibraryField kAllFields[] = {LibraryField::kTitle,     LibraryField::kTitleReading, LibraryField::kCreators,
                                       LibraryField::kPublisher, LibraryField::kDate,         LibraryField::kPrice,
                                       LibraryField::kExtent,    LibraryField::kIsbn};
static_assert(std::size(kAllFields) == kLibraryFieldCount);

// The enumerators take 0 to 7 in declaration order, so a field's index into carries is its place
// in the enum.
std::size_t Index(LibraryField field) { return static_cast<std::size_t>(field); }

// Why an answer could not be had or read: the cause, after the address tried (without its
// password) when that is not the request's own.
std::string Failure(const platform::Status& failed, const std::string& request) {
  // When the status names no address, or names the request itself, only the cause is kept: the
  // text report already prints the request on its own line.
  const std::string where = UrlWithoutCredentials(failed.subject());
  return where.empty() || where == request ? failed.detail() : where + ": " + failed.detail();
}

// A field's key in the JSON report.
std::string JsonKey(LibraryField field) {
  // The two names that have a space or capitals get camelCase keys ("titleReading", "isbn"). The
  // others reuse their shown name, e.g. "creators".
  switch (field) {
    case LibraryField::kTitleReading:
      return "titleReading";
    case LibraryField::kIsbn:
      return "isbn";
    default:
      return std::string(LibraryFieldName(field));
  }
}

// With carried true this lists the fields the taken record carries, and with false the fields it
// lacks, in kAllFields order, or "none". A record with only a title and the ISBN gives "title,
// ISBN" and then "title reading, creators, publisher, date, price, extent".
std::string FieldList(const LibraryAnswerCheck& answer, bool carried) {
  std::string out;
  for (LibraryField f : kAllFields) {
    if (answer.carries[Index(f)] == carried) out += (out.empty() ? "" : ", ") + std::string(LibraryFieldName(f));
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::string_view LibraryFieldName(LibraryField field) {
  switch (field) {
    case LibraryField::kTitle:
      return "title";
    case LibraryField::kTitleReading:
      return "title reading";
    case LibraryField::kCreators:
      return "creators";
    case LibraryField::kPublisher:
      return "publisher";
    case LibraryField::kDate:
      return "date";
    case LibraryField::kPrice:
      return "price";
    case LibraryField::kExtent:
      return "extent";
    case LibraryField::kIsbn:
      return "ISBN";
  }
  // Reached only for a value outside the enumerators; the name is then empty.
  return {};
}

bool Carries(const CatalogueRecord& record, LibraryField field, std::string_view isbn13) {
  switch (field) {
    case LibraryField::kTitle:
      return !record.title.empty();
    case LibraryField::kTitleReading:
      return !record.titleReading.empty();
    case LibraryField::kCreators:
      return !record.creators.empty();
    case LibraryField::kPublisher:
      return !record.publisher.empty();
    case LibraryField::kDate:
      return !record.issued.empty();
    case LibraryField::kPrice:
      return !record.price.empty();
    case LibraryField::kExtent:
      return !record.extent.empty();
    case LibraryField::kIsbn:
      // Only this field depends on the code checked: the record must hold this very ISBN-13, and
      // not merely some identifier.
      return RecordCarriesIsbn(record, isbn13);
  }
  return false;
}

// With no codes, 0 equals 0, so this is true.
bool LibraryReport::EveryAnswerRead() const { return AnswersRead() == answers.size(); }

std::size_t LibraryReport::AnswersRead() const {
  return static_cast<std::size_t>(
      std::count_if(answers.begin(), answers.end(), [](const LibraryAnswerCheck& a) { return a.read; }));
}

std::size_t LibraryReport::AnswersWithARecord() const {
  return static_cast<std::size_t>(
      std::count_if(answers.begin(), answers.end(), [](const LibraryAnswerCheck& a) { return a.records > 0; }));
}

std::size_t LibraryReport::Carrying(LibraryField field) const {
  return static_cast<std::size_t>(std::count_if(
      answers.begin(), answers.end(), [field](const LibraryAnswerCheck& a) { return a.carries[Index(field)]; }));
}

LibraryReport CheckLibrary(const LibrarySetting& setting, const std::vector<std::string>& codes,
                           const std::string& workDir) {
  LibraryReport report;
  report.use = std::string(LibraryUseName(setting.use));
  report.url = UrlWithoutCredentials(setting.url);  // shown; the requests use the whole address
  report.minIntervalMs = setting.minIntervalMs;
  // The session is held until the function returns, so it spans every request of the loop.
  const platform::ScopedDownloadSession downloads;
  Pacer pacer(setting.minIntervalMs);  // the library's own interval, apart from the store's
  // The timeout is resolved once and applies to every request.
  const auto limit = ResolveDownloadTimeout().limit;
  for (const std::string& code : codes) {
    // The entry is added before any step can fail, so each code gets exactly one answer, in the
    // order given, even when its check stops early.
    LibraryAnswerCheck& answer = report.answers.emplace_back();
    answer.code = code;
    answer.isbn13 = CheckBookCode(code);
    const std::string url = CatalogueRequestUrl(setting.url, answer.isbn13);
    answer.url = UrlWithoutCredentials(url);
    // Codes with the same ISBN-13 share this file name and overwrite it. Each answer is still its
    // own, because a file is read right after its download.
    const std::string path = workDir + platform::PathSeparator() + "library-" + answer.isbn13 + ".xml";
    // The pacer is called before each download, so the starts of two requests are at least the
    // library's interval apart.
    pacer.BeforeRequest();
    if (const platform::Status got = platform::DownloadUrlToFile(url, path, {}, limit,
                                                                 std::chrono::milliseconds(setting.minIntervalMs));
        !got.ok()) {
      answer.failure = Failure(got, answer.url);
      continue;
    }
    const platform::StatusOr<std::string> text = platform::ReadWholeFile(path);
    if (!text.ok()) {
      answer.failure = Failure(text.status(), answer.url);
      continue;
    }
    const platform::StatusOr<std::vector<CatalogueRecord>> records = ReadCatalogueAnswer(text.value(), url);
    if (!records.ok()) {
      answer.failure = Failure(records.status(), answer.url);
      continue;
    }
    // read is set only after a successful parse. records counts every record in the answer, not
    // only the one taken.
    answer.read = true;
    answer.records = records.value().size();
    // When no record is taken, carries keeps its all-false default.
    if (const CatalogueRecord* taken = ChooseRecord(records.value(), answer.isbn13)) {
      for (LibraryField f : kAllFields) answer.carries[Index(f)] = Carries(*taken, f, answer.isbn13);
    }
  }
  return report;
}

std::string FormatLibraryText(const LibraryReport& report) {
  std::string out = "Library: " + report.url + "  (" + report.use + "; " + std::to_string(report.minIntervalMs) +
                    " ms between request starts)\n";
  for (const LibraryAnswerCheck& a : report.answers) {
    // The ISBN-13 is shown only when it differs from the code as given, e.g. for an ISBN-10 or a
    // hyphenated code.
    out += "  " + CutForEcho(a.code) + (a.isbn13 != a.code ? "  (ISBN-13 " + a.isbn13 + ")" : "") + "\n";
    out += "    request  " + a.url + "\n";
    if (!a.read) {
      out += "    ! the answer could not be read: " + a.failure + "\n";
    } else if (a.records == 0) {
      out += "    no record\n";
    } else {
      out += "    " + std::to_string(a.records) + (a.records == 1 ? " record" : " records") + "; the one taken carries " +
             FieldList(a, true) + "; lacks " + FieldList(a, false) + "\n";
    }
  }
  const std::size_t n = report.answers.size(), read = report.AnswersRead(), withRecord = report.AnswersWithARecord();
  out += "Library verdict: ";
  // This test comes first, so an empty code list reads "every answer was read (0)" rather than "no
  // answer could be read".
  if (read == n) {
    out += "every answer was read (" + std::to_string(n) + ")";
  } else if (read == 0) {
    out += "no answer could be read (" + std::to_string(n) + ")";
  } else {
    out += std::to_string(n - read) + " of " + std::to_string(n) + " answers could not be read";
  }
  out += "; " + std::to_string(withRecord) + " with a record.\n";
  // The per-field counts are divided by the answers with a record, not by all answers. Only those
  // answers can carry a field, so each count stays within it, e.g. "title 3 of 4".
  if (withRecord > 0) {
    out += "  Carried by the records taken:";
    bool first = true;
    for (LibraryField f : kAllFields) {
      out += std::string(first ? " " : ", ") + std::string(LibraryFieldName(f)) + " " +
             std::to_string(report.Carrying(f)) + " of " + std::to_string(withRecord);
      first = false;
    }
    out += "\n";
  }
  return out;
}

nlohmann::ordered_json LibraryJson(const LibraryReport& report) {
  using Json = nlohmann::ordered_json;
  Json answers = Json::array();
  for (const LibraryAnswerCheck& a : report.answers) {
    Json carries = Json::object();
    for (LibraryField f : kAllFields) carries[JsonKey(f)] = a.carries[Index(f)];
    answers.push_back({{"code", a.code},
                       {"isbn13", a.isbn13},
                       {"url", a.url},
                       {"read", a.read},
                       {"failure", a.failure.empty() ? Json(nullptr) : Json(a.failure)},
                       {"records", a.records},
                       {"carries", std::move(carries)}});
  }
  Json carrying = Json::object();
  for (LibraryField f : kAllFields) carrying[JsonKey(f)] = report.Carrying(f);
  // The verdict object holds the same counts as the text verdict, plus the per-field carrying
  // counts for all answers.
  return {{"url", report.url},
          {"use", report.use},
          {"minIntervalMs", report.minIntervalMs},
          {"answers", std::move(answers)},
          {"verdict",
           {{"answersRead", report.AnswersRead()},
            {"everyAnswerRead", report.EveryAnswerRead()},
            {"answersWithARecord", report.AnswersWithARecord()},
            {"carrying", std::move(carrying)}}}};
}

}  // namespace tarvo::host
