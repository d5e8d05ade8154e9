/*
 * Diagnoses whether the store's pages still carry the markers the parser looks for. RunDoctor
 * downloads each code's search page and product page with a batch's pacing and download timeout.
 * It then records, in one PageCheck per code, which lines hold each marker and which fields the
 * parser yields. DoctorReport's methods summarise those checks across all pages. RunDoctorBeside
 * takes the store address, interval, marker texts and library setting from the plug-in's folder
 * before calling RunDoctor. DoctorVerdict, FormatDoctorText and FormatDoctorJson render one
 * report, and both formats include the verdict text.
 */
#include "host/doctor/doctor.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "store/pacer.h"
#include "settings/download_timeout.h"
#include "settings/library_setting.h"
#include "settings/store_setting.h"
#include "dictionaries/dictionaries.h"
#include "files/file_names.h"
#include "host/basics/code_list.h"
#include "host/basics/isbn.h"
#include "host/formats/report.h"
#include "platform/platform.h"
#include "platform/visible_text.h"
#include "record/book_record.h"
#include "sjis/text.h"
#include "store/fetch.h"
#include "store/page_text.h"
#include "store/product_page.h"
#include "store/search_page.h"

namespace tarvo::host {

namespace {

// The markers in the order of the page: each block's end follows its start.
constexpr MarkerIndex kShownOrder[] = {
    kTitleMarker, kLabelMarker,       kAuthorMarker,        kAuthorBlockEnd,  kPriceMarker, kDateMarker, kPublisherMarker,
    kSizeMarker,  kCoverMarker,       kDescriptionMarker,   kDescriptionBlockEnd, kParagraphMarker, kCartMarker,
};
// Adding a marker without listing it here fails the build, because the array's size must equal
// kMarkerCount.
static_assert(std::size(kShownOrder) == kMarkerCount);

// Page lines and marker texts are held as Shift-JIS (code page 932) and converted only for
// display.
std::string Utf8(std::string_view sjis) { return platform::Cp932ToUtf8(sjis); }

std::string FieldName(PageField field) {
  const std::string_view name = columns::NameOf(field);
  // A field with no column name is shown by its number, for example "field 7".
  return name.empty() ? "field " + std::to_string(static_cast<int>(field)) : std::string(name);
}

// Where the text of `k` came from: "default", or the settings file that overrides it.
std::string MarkerSource(const MarkerSettings& markers, MarkerIndex k) {
  // The source path is converted from the system encoding to code page 932 and then to UTF-8, the
  // same path every other shown text takes.
  return markers.sources[k].empty() ? "default" : Utf8(platform::SystemTextToCp932(markers.sources[k]));
}

// Every field some marker feeds, in field order.
std::vector<PageField> CheckedFields() {
  // The set removes fields that several markers feed and sorts them by their enum value.
  std::set<PageField> fields;
  for (const PageMarker& m : kPageMarkers) fields.insert(m.fields.begin(), m.fields.end());
  return {fields.begin(), fields.end()};
}

// A page that was downloaded but cannot be loaded: not UTF-8 (the plug-in ends its batch), or
// not readable at all (counted as not downloaded).
void NoteLoadFailure(const platform::Status& status, bool& downloaded, bool& utf8) {
  // Only a malformed page counts as "not UTF-8"; any other load failure is reported as if the page
  // had not been downloaded.
  if (status.kind() == platform::StatusKind::kMalformed) {
    utf8 = false;
  } else {
    downloaded = false;
  }
}

void CheckSearchPage(PageCheck& page, const FetchOutcome& fetched, const StoreMarkers& markers) {
  // Lines are numbered from 1. Every line containing the result marker is recorded, not just the
  // first.
  const LineList lines = SplitLines(fetched.searchText);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (ContainsBytes(lines[k], markers.Text(kSearchResultMarker))) page.resultMarkerLines.push_back(k + 1);
  }
  page.productLink = Utf8(fetched.link);
  page.productUrl = UrlWithoutCredentials(fetched.productUrl);  // shown; the download used the whole address
}

// The markers and the fields of the page the parser reads.
void CheckParsedPage(PageCheck& page, const std::string& path, const DictionaryFile& authors,
                     const StoreMarkers& texts) {
  // If MarkersByLine cannot load the page, the check ends here, and markerLines, lineCount and
  // fields stay empty.
  const platform::StatusOr<std::vector<MarkerSet>> found = MarkersByLine(path, texts);
  if (!found.ok()) {
    NoteLoadFailure(found.status(), page.pageDownloaded, page.pageUtf8);
    return;
  }
  const std::vector<MarkerSet>& markers = found.value();
  BookRecord book;
  // The parse's value becomes titleLine, which decides both YieldsTitle and whether field values
  // are kept below.
  const platform::StatusOr<bool> parsed = ParseProductPage(path, ParseContext{authors, {}, texts}, book);
  if (!parsed.ok()) {
    NoteLoadFailure(parsed.status(), page.pageDownloaded, page.pageUtf8);
    return;
  }
  page.titleLine = parsed.value();
  page.lineCount = markers.size();
  for (std::size_t line = 0; line < markers.size(); ++line) {
    for (unsigned k = 0; k < kMarkerCount; ++k) {
      // Each line's MarkerSet holds one bit per marker, so a line carrying several markers is
      // listed under each of them.
      if (markers[line] & Bit(static_cast<MarkerIndex>(k))) page.markerLines[k].push_back(line + 1);
    }
  }
  // A page without a title line yields nothing: the plug-in does not write the book.
  for (PageField f : CheckedFields()) {
    // Line breaks as "\n", replaced while the text is still Shift-JIS (whose searches these are).
    const std::string& field = book.fields[static_cast<std::size_t>(f)];
    // Without a title line, every checked field is stored as empty, so the reports list all of
    // them under "lacks".
    page.fields.emplace_back(f, page.titleLine ? Utf8(ReplaceAll(field, "\r\n", "\n")) : std::string());
  }
}

std::string LineText(const LineNumbers& lines, std::size_t shown = 6) {
  if (lines.empty()) return "missing";
  std::string out = lines.size() == 1 ? "line " : "lines ";
  for (std::size_t k = 0; k < lines.size() && k < shown; ++k) out += (k > 0 ? ", " : "") + std::to_string(lines[k]);
  if (lines.size() > shown) out += ", … (" + std::to_string(lines.size()) + " lines)";
  return out;
}

std::string FieldNames(const std::vector<PageField>& fields) {
  std::string out;
  for (PageField f : fields) out += (out.empty() ? "" : ", ") + FieldName(f);
  return out.empty() ? "none" : out;
}

// Copies a FieldList into a vector so both kinds share one formatter.
std::string FieldNames(const FieldList& fields) { return FieldNames(std::vector<PageField>(fields.begin(), fields.end())); }

std::string Padded(std::string text, std::size_t width) {
  // Pads by display width rather than bytes, so wide characters keep the columns aligned. Text
  // already at or past the width is left as it is, never cut.
  const std::size_t used = DisplayWidth(text);
  if (used < width) text.append(width - used, ' ');
  return text;
}

// A failed download in words: the address tried, without its password, and the cause.
std::string DownloadFailure(const platform::Status& failed) {
  // With no address in the status, only its detail is shown.
  const std::string where = UrlWithoutCredentials(failed.subject());
  return where.empty() ? failed.detail() : where + ": " + failed.detail();
}

// What stands in the way of checking the page the parser reads, when anything does.
std::string Obstacle(const PageCheck& p) {
  // The checks follow the order of the fetch, so only the earliest stage that failed is named. The
  // download cause is attached only to the two download failures.
  const std::string why = p.downloadFailure.empty() ? "" : " (" + p.downloadFailure + ")";
  if (!p.searchDownloaded) return "the search page could not be downloaded" + why;
  if (!p.searchUtf8) return "the search page is not UTF-8: the plug-in ends its batch here";
  if (!p.pageDownloaded) return "the product page could not be downloaded" + why;
  // When the parser reads the search page, a page-level UTF-8 failure belongs to the search page,
  // so the message names it.
  if (!p.pageUtf8) {
    return std::string("the ") + (p.readsSearchPage ? "search" : "product") +
           " page is not UTF-8: the plug-in ends its batch here";
  }
  // An empty result tells FormatDoctorText to go on and print the markers and fields.
  return {};
}

}  // namespace

bool PageCheck::YieldsTitle() const {
  // A page yields a title only when the title line was found and the title field is non-empty; if
  // no title field was recorded at all, the result is false.
  if (!titleLine) return false;
  for (const auto& [field, value] : fields) {
    if (field == kTitleField) return !value.empty();
  }
  return false;
}

std::size_t DoctorReport::ProductPagesChecked() const {
  std::size_t n = 0;
  // Pages parsed from the search page are not counted, because they are not product pages.
  for (const PageCheck& p : pages) n += p.PageChecked() && !p.readsSearchPage ? 1 : 0;
  return n;
}

std::vector<MarkerIndex> DoctorReport::MissingEverywhere() const {
  std::vector<MarkerIndex> missing;
  // With no product page checked, no marker is reported as missing, so the verdict does not blame
  // the markers for download failures.
  if (ProductPagesChecked() == 0) return missing;
  for (MarkerIndex k : kShownOrder) {
    // A marker counts as present if any checked product page has it on at least one line.
    const bool seen = std::any_of(pages.begin(), pages.end(), [k](const PageCheck& p) {
      return p.PageChecked() && !p.readsSearchPage && !p.markerLines[k].empty();
    });
    if (!seen) missing.push_back(k);
  }
  return missing;
}

std::vector<PageField> DoctorReport::FieldsAffected() const {
  std::set<PageField> fields;
  // The union of the fields fed by every missing marker, de-duplicated and sorted by the set.
  for (MarkerIndex k : MissingEverywhere()) fields.insert(kPageMarkers[k].fields.begin(), kPageMarkers[k].fields.end());
  return {fields.begin(), fields.end()};
}

bool DoctorReport::SearchMarkerMissingEverywhere() const {
  bool read = false;
  for (const PageCheck& p : pages) {
    // Search pages that were not downloaded or were not UTF-8 are skipped. The result is true only
    // if at least one search page was read and none of them had the marker; with no page read, it
    // is false.
    if (!p.searchDownloaded || !p.searchUtf8) continue;
    read = true;
    if (!p.resultMarkerLines.empty()) return false;
  }
  return read;
}

bool DoctorReport::EveryPageYieldsATitle() const {
  // With no pages at all, std::all_of returns true.
  return std::all_of(pages.begin(), pages.end(), [](const PageCheck& p) { return p.YieldsTitle(); });
}

DoctorReport RunDoctor(const std::string& storeUrl, std::int64_t minIntervalMs, const std::vector<std::string>& codes,
                       const std::string& workDir, const std::string& dataDir, MarkerSettings markers,
                       const std::string& settingsPath) {
  DoctorReport report;
  report.store = UrlWithoutCredentials(storeUrl);  // shown; the downloads use the whole address
  report.markers = std::move(markers);
  const StoreMarkers& texts = report.markers.markers;
  Dictionaries dictionaries;
  // Without a data folder, no data files are checked, and the parser runs with an empty authors
  // dictionary.
  if (!dataDir.empty()) {
    report.dataFiles = CheckDataFiles(dataDir, settingsPath);
    // An unreadable authors dictionary ends the doctor with an exception instead of producing a
    // report.
    if (const platform::Status loaded = dictionaries.LoadAuthors(dataDir); !loaded.ok()) {
      throw std::runtime_error("cannot read " + loaded.subject() + ": " + loaded.detail());
    }
  }
  const platform::ScopedDownloadSession downloads;
  Pacer pacer(minIntervalMs);  // as polite as a batch
  FetchSteps steps;
  steps.baseUrl = storeUrl;
  // The pacer waits before every request, whatever its stage. The hook always returns an empty
  // status, so it never stops a fetch.
  steps.beforeRequest = [&pacer](FetchStage, const std::string&) {
    pacer.BeforeRequest();
    return platform::Status();
  };
  // Both stages share one downloader. The timeout is resolved once, when the lambda is made, not
  // for each request.
  steps.searchDownload = steps.productDownload = [limit = ResolveDownloadTimeout().limit](const std::string& url,
                                                                                           const std::string& path) {
    return platform::DownloadUrlToFile(url, path, {}, limit);
  };
  for (const std::string& code : codes) {
    PageCheck& page = report.pages.emplace_back();
    page.code = code;
    // The ISBN-13 is what is searched for and what names the downloaded files, so a code given as
    // an ISBN-10 and its ISBN-13 write to the same files.
    page.isbn13 = CheckBookCode(code);
    steps.searchFile = workDir + platform::PathSeparator() + "search-" + page.isbn13 + ".html";
    steps.productFile = workDir + platform::PathSeparator() + "product-" + page.isbn13 + ".html";
    const FetchOutcome fetched = FetchCodePages(steps, page.isbn13, texts);
    page.searchUrl = UrlWithoutCredentials(fetched.searchUrl);
    if (fetched.end == FetchEnd::kDownloadFailed) page.downloadFailure = DownloadFailure(fetched.status);
    // The fetch stopped at the search stage without reaching a ready page.
    const bool searchFailed = fetched.stage == FetchStage::kSearch && fetched.end != FetchEnd::kPageReady;
    // Only a download failure at the search stage clears searchDownloaded. An unloadable search
    // page is sorted out by NoteLoadFailure below, into "not UTF-8" or "not downloaded".
    page.searchDownloaded = !(searchFailed && fetched.end == FetchEnd::kDownloadFailed);
    if (searchFailed && fetched.end == FetchEnd::kSearchUnloadable) {
      NoteLoadFailure(fetched.status, page.searchDownloaded, page.searchUtf8);
    }
    // The product-page fields keep their defaults here, and Obstacle reports the search-stage
    // failure.
    if (searchFailed) continue;
    CheckSearchPage(page, fetched, texts);
    page.readsSearchPage = fetched.ReadsSearchPage();
    // Any end other than kPageReady, including a product download failure, leaves the page
    // unchecked.
    page.pageDownloaded = fetched.end == FetchEnd::kPageReady;
    if (page.pageDownloaded) CheckParsedPage(page, fetched.pagePath, dictionaries.Authors(), texts);
  }
  return report;
}

DoctorReport RunDoctorBeside(const std::string& pluginFolder, const std::string& candidateIni,
                             const std::vector<std::string>& codes, const std::string& workDir,
                             const std::string& dataDir) {
  // A store-setting warning ends the doctor rather than letting it check against a doubtful
  // address.
  const StoreSetting store = ResolveStoreSetting(pluginFolder);
  if (!store.warning.empty()) throw std::runtime_error(store.warning);
  DoctorReport report =
      RunDoctor(store.BaseUrl(), ResolveMinInterval(pluginFolder).milliseconds, codes, workDir, dataDir,
                ReadMarkerSettings(candidateIni.empty() ? PluginSettingsPath(pluginFolder) : candidateIni),
                pluginFolder + platform::PathSeparator() + kHostSettingsFile);
  // The library is checked only when its setting is on; otherwise report.library stays empty and
  // both formats leave it out.
  if (const LibrarySetting library = ResolveLibrarySetting(SettingSources::Plugin(pluginFolder)); library.On()) {
    report.library = CheckLibrary(library, codes, workDir);
  }
  return report;
}

std::string DoctorVerdict(const DoctorReport& report) {
  std::string out = "Verdict: ";
  const std::size_t checked = report.ProductPagesChecked();
  const std::vector<MarkerIndex> missing = report.MissingEverywhere();
  const bool searchMissing = report.SearchMarkerMissingEverywhere();
  // There are three outcomes: markers missing (from the search pages, the product pages or both),
  // nothing checked, or everything found. The title line is added after each of them.
  if (searchMissing || !missing.empty()) {
    out += "the store's pages may have changed.\n";
    if (searchMissing) {
      out += "  No search page has the search result marker " +
             Utf8(report.markers.markers.Text(kSearchResultMarker)) +
             ": either the store has none of these books or its search pages changed; the plug-in finds no "
             "product page, and every field is affected.\n";
    }
    if (!missing.empty()) {
      out += "  Missing from every product page checked (" + std::to_string(checked) + "):\n";
      for (MarkerIndex k : missing) {
        const PageMarker& m = kPageMarkers[k];
        // The columns are padded to 18, 28 and 16 display cells, so names, marker texts and keys
        // line up.
        out += "    " + Padded(std::string(m.name), 18) + Padded(Utf8(report.markers.markers.Text(k)), 28) + "key " +
               Padded(std::string(m.key), 16) + "affects " + FieldNames(m.fields) + "\n";
      }
      out += std::string("  After a look at the store's page, give each missing marker its new text in the [Markers]\n"
                         "  section of ") +
             kPluginSettingsFile + " beside the plug-in, under the key shown; try a set first with --ini FILE.\n";
      out += "  Fields affected: " + FieldNames(report.FieldsAffected()) + "\n";
    }
  } else if (checked == 0) {
    out += "no product page could be checked, so the store's pages are unknown.\n";
  } else {
    out += "every marker the parser looks for was found on the product pages checked (" + std::to_string(checked) +
           ").\n";
  }
  std::string untitled;
  for (const PageCheck& p : report.pages) {
    // Codes are shortened with CutForEcho before they are echoed. The JSON form lists them whole.
    if (!p.YieldsTitle()) untitled += (untitled.empty() ? "" : ", ") + CutForEcho(p.code);
  }
  if (untitled.empty()) {
    out += "  Every page yields a title.\n";
  } else {
    out += "  No title for: " + untitled + "\n";
  }
  return out;
}

std::string FormatDoctorText(const DoctorReport& report) {
  const std::size_t n = report.pages.size();
  std::string out = "Store: " + report.store;
  // A note is added when the store address is still the built-in default.
  if (report.store == kDefaultStoreUrl) {
    out += std::string("  (the placeholder: set --store, TARVO_STORE_URL or ") + kPluginSettingsFile + ")";
  }
  out += "  (" + std::to_string(n) + (n == 1 ? " code" : " codes") + ")\n";
  out += "Markers (key, text, source):\n";
  for (unsigned k = 0; k < kStoreTextCount; ++k) {
    const auto index = static_cast<MarkerIndex>(k);
    out += "  " + Padded(std::string(kPageMarkers[k].key), 18) + Padded(Utf8(report.markers.markers.Text(index)), 50) +
           MarkerSource(report.markers, index) + "\n";
  }
  for (const std::string& problem : report.markers.problems) out += "  ! " + Utf8(problem) + "\n";
  for (const PageCheck& p : report.pages) {
    // The ISBN-13 is shown only when it differs from the code as given, for example for an
    // ISBN-10.
    out += "\n" + CutForEcho(p.code) + (p.isbn13 != p.code ? "  (ISBN-13 " + p.isbn13 + ")" : "") + "\n";
    out += "  search page   " + p.searchUrl + "\n";
    if (p.searchDownloaded && p.searchUtf8) {
      out += "                result marker: " + LineText(p.resultMarkerLines);
      // The three cases are: a link that was followed, a link that was found but not followed, and
      // no link. In the last two the plug-in parses the search page itself.
      if (!p.productUrl.empty()) {
        out += "; product link " + p.productLink;
      } else if (!p.productLink.empty()) {
        out += "; product link " + p.productLink + " not followed (neither http(s):// nor /): the plug-in reads the search page";
      } else {
        out += "; no product link: the plug-in reads the search page";
      }
      out += "\n";
    }
    // A page with an obstacle gets no marker lines or fields; the loop moves on to the next code.
    if (const std::string obstacle = Obstacle(p); !obstacle.empty()) {
      out += "  ! " + obstacle + "\n";
      continue;
    }
    out += std::string(p.readsSearchPage ? "  parsed page   (the search page)" : "  product page  " + p.productUrl) +
           "  (" + std::to_string(p.lineCount) + " lines)\n";
    for (MarkerIndex k : kShownOrder) {
      const PageMarker& m = kPageMarkers[k];
      out += "    " + Padded(std::string(m.name), 18) + Padded(Utf8(report.markers.markers.Text(k)), 28) +
             LineText(p.markerLines[k]) + "\n";
    }
    std::vector<PageField> yields, lacks;
    // Each checked field goes under "yields" or "lacks" depending on whether its value is empty.
    for (const auto& [field, value] : p.fields) (value.empty() ? lacks : yields).push_back(field);
    if (!p.titleLine) out += "  ! no title line: the plug-in skips this book\n";
    out += "  yields  " + FieldNames(yields) + "\n";
    out += "  lacks   " + FieldNames(lacks) + "\n";
  }
  // Marker texts and addresses come from settings and pages: a terminal shows their control
  // characters instead of acting on them.
  out += FormatDataFilesText(report.dataFiles);
  if (report.library) out += "\n" + FormatLibraryText(*report.library);
  // Control characters are made visible once, over the whole text including the verdict.
  return platform::VisibleControlCharacters(out + "\n" + DoctorVerdict(report));
}

std::string FormatDoctorJson(const DoctorReport& report) {
  using Json = nlohmann::ordered_json;
  // A generic lambda, so it accepts both a vector of fields and a FieldList.
  const auto fieldNames = [](auto&& fields) {
    Json names = Json::array();
    for (PageField f : fields) names.push_back(FieldName(f));
    return names;
  };
  const StoreMarkers& texts = report.markers.markers;
  Json markerTable = Json::array();
  for (unsigned k = 0; k < kStoreTextCount; ++k) {
    const auto index = static_cast<MarkerIndex>(k);
    markerTable.push_back({{"key", std::string(kPageMarkers[k].key)},
                           {"text", Utf8(texts.Text(index))},
                           {"source", MarkerSource(report.markers, index)}});
  }
  Json markerProblems = Json::array();
  for (const std::string& problem : report.markers.problems) markerProblems.push_back(Utf8(problem));
  Json pages = Json::array();
  for (const PageCheck& p : report.pages) {
    Json search = {{"url", p.searchUrl}, {"downloaded", p.searchDownloaded}};
    // "utf8" appears only for a downloaded search page. The link, the URL and the result marker
    // appear only when that page was also UTF-8, with null for an empty link or URL.
    if (p.searchDownloaded) search["utf8"] = p.searchUtf8;
    if (p.searchDownloaded && p.searchUtf8) {
      search["resultMarker"] = {{"marker", Utf8(texts.Text(kSearchResultMarker))}, {"lines", p.resultMarkerLines}};
      search["productLink"] = p.productLink.empty() ? Json(nullptr) : Json(p.productLink);
      search["productUrl"] = p.productUrl.empty() ? Json(nullptr) : Json(p.productUrl);
    }
    // The page entry stays null when the search page was unusable, because no page to parse was
    // chosen.
    Json page = nullptr;
    if (p.searchDownloaded && p.searchUtf8) {
      page = {{"source", p.readsSearchPage ? "search page" : "product page"},
              {"url", p.readsSearchPage ? p.searchUrl : p.productUrl},
              {"downloaded", p.pageDownloaded}};
      if (p.pageDownloaded) page["utf8"] = p.pageUtf8;
      // Markers, lines and fields are written only for a page that was checked; otherwise the page
      // keeps just its source, URL and download state.
      if (p.PageChecked()) {
        page["lines"] = p.lineCount;
        Json markers = Json::array();
        for (MarkerIndex k : kShownOrder) {
          const PageMarker& m = kPageMarkers[k];
          markers.push_back({{"name", std::string(m.name)},
                             {"key", std::string(m.key)},
                             {"marker", Utf8(texts.Text(k))},
                             {"found", !p.markerLines[k].empty()},
                             {"lines", p.markerLines[k]},
                             {"fields", fieldNames(m.fields)}});
        }
        page["markers"] = std::move(markers);
        page["titleLine"] = p.titleLine;
        Json yields = Json::object();
        Json lacks = Json::array();
        for (const auto& [field, value] : p.fields) {
          if (value.empty()) {
            lacks.push_back(FieldName(field));
          } else {
            // The yielded fields form an object keyed by field name, while the lacking ones form
            // an array of names.
            yields[FieldName(field)] = value;
          }
        }
        page["yields"] = std::move(yields);
        page["lacks"] = std::move(lacks);
      }
    }
    pages.push_back({{"code", p.code},
                     {"isbn13", p.isbn13},
                     {"search", std::move(search)},
                     {"page", std::move(page)},
                     {"title", p.YieldsTitle()}});
  }
  Json missing = Json::array();
  for (MarkerIndex k : report.MissingEverywhere()) {
    const PageMarker& m = kPageMarkers[k];
    missing.push_back({{"name", std::string(m.name)},
                       {"key", std::string(m.key)},
                       {"marker", Utf8(texts.Text(k))},
                       {"fields", fieldNames(m.fields)}});
  }
  Json untitled = Json::array();
  for (const PageCheck& p : report.pages) {
    if (!p.YieldsTitle()) untitled.push_back(p.code);
  }
  // Computed the same way as DoctorVerdict, so "pagesMayHaveChanged" agrees with the verdict text.
  const bool changed = report.SearchMarkerMissingEverywhere() || !missing.empty();
  Json verdict = {{"productPagesChecked", report.ProductPagesChecked()},
                  {"pagesMayHaveChanged", changed},
                  {"searchMarkerMissing", report.SearchMarkerMissingEverywhere()},
                  {"missingMarkers", std::move(missing)},
                  {"fieldsAffected", fieldNames(report.FieldsAffected())},
                  {"codesWithoutTitle", std::move(untitled)},
                  {"everyPageYieldsATitle", report.EveryPageYieldsATitle()},
                  {"text", DoctorVerdict(report)}};
  Json dataFiles = Json::array();
  for (const DataFileCheck& f : report.dataFiles) {
    dataFiles.push_back({{"name", f.name}, {"path", f.path}, {"present", f.present}, {"size", f.size},
                         {"encoding", f.encoding.empty() ? Json(nullptr) : Json(f.encoding)}, {"entries", f.entries},
                         {"unreadLines", f.unreadLines}, {"problem", f.problem.empty() ? Json(nullptr) : Json(f.problem)}});
  }
  Json all = {{"store", report.store},
              {"markers", std::move(markerTable)},
              {"markerProblems", std::move(markerProblems)},
              {"pages", std::move(pages)},
              {"verdict", std::move(verdict)}};
  // "dataFiles" is present only when a data folder was checked.
  if (!report.dataFiles.empty()) all["dataFiles"] = std::move(dataFiles);
  if (report.library) all["library"] = LibraryJson(*report.library);
  // The JSON is indented by two spaces and keeps non-ASCII text unescaped. Invalid UTF-8 in page
  // or settings text is replaced instead of making dump throw.
  return all.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tarvo::host
