#include "host/formats/csl_json.h"

#include <map>
#include <optional>
#include <string_view>

#include "host/formats/library_credit.h"

namespace tarvo::host {

namespace {

// Each role word of the credit rules (and of the host's role labels) with the CSL 1.0.2 name
// variable it goes to. A plain author (no word) is an "author"; a word not listed here is a
// "contributor": a credit of unknown kind is not passed off as the book's author.
struct CslRole {
  std::string_view role;
  const char* variable;
};
constexpr CslRole kCslRoles[] = {
    {"", "author"},
    {"漫画", "author"},
    {"小説", "author"},
    {"文", "author"},
    {"作", "author"},
    {"執筆", "author"},
    {"イラスト", "illustrator"},
    {"イ", "illustrator"},
    {"イラスト/作画", "illustrator"},
    {"作画", "illustrator"},
    {"画", "illustrator"},
    {"絵", "illustrator"},
    {"原作", "original-author"},
    {"原作者", "original-author"},
    {"原案", "original-author"},
    {"ストーリー原案", "original-author"},
    {"案", "original-author"},
    {"脚本", "script-writer"},
    {"シナリオ", "script-writer"},
    {"翻訳", "translator"},
    {"訳", "translator"},
    {"監訳", "translator"},
    {"編", "editor"},
    {"編集", "editor"},
    {"責任編集", "editor"},
    {"構成・編集", "editor"},
    {"編著", "editor"},
    {"編・著", "editor"},
    {"監修", "editor"},
    {"監修他", "editor"},
};

}  // namespace

const char* CslVariable(std::string_view role) {
  for (const CslRole& r : kCslRoles) {
    if (r.role == role) return r.variable;
  }
  return "contributor";
}

namespace {

nlohmann::ordered_json CslName(const BookAuthor& a) {
  nlohmann::ordered_json name = {{"literal", a.name}};
  if (!a.reading.empty()) name["multi"] = {{"_key", {{"ja-Kana", {{"literal", a.reading}}}}}};
  return name;
}

// "2024-05-17" as [[2024, 5, 17]].
nlohmann::ordered_json DateParts(const std::string& iso) {
  nlohmann::ordered_json parts = nlohmann::ordered_json::array();
  for (std::size_t start = 0; start < iso.size();) {
    const std::size_t dash = std::min(iso.find('-', start), iso.size());
    parts.push_back(std::stoi(iso.substr(start, dash - start)));
    start = dash + 1;
  }
  return {{"date-parts", nlohmann::ordered_json::array({parts})}};
}

}  // namespace

nlohmann::ordered_json CslItem(const BookRecord& record) {
  const std::string isbn13 = typed::Isbn13(record).value_or("");
  nlohmann::ordered_json item = {{"id", isbn13}, {"type", "book"}};
  // CSL-JSON has no subtitle: it follows the title, as on the cover.
  const std::string title = typed::Title(record), subtitle = typed::Subtitle(record);
  item["title"] = subtitle.empty() ? title : title + " " + subtitle;
  // The title's reading as the title's katakana transliteration, as a name keeps its reading.
  if (const std::string reading = typed::TitleReading(record); !reading.empty()) {
    item["multi"] = {{"_keys", {{"title", {{"ja-Kana", reading}}}}}};
  }
  if (const std::string volume = typed::Volume(record); !volume.empty()) item["volume"] = volume;
  for (const BookAuthor& a : typed::Authors(record)) item[CslVariable(a.role)].push_back(CslName(a));
  const std::pair<const char*, std::string> texts[] = {{"publisher", typed::Publisher(record)},
                                                       {"collection-title", typed::Label(record)},
                                                       {"ISBN", isbn13},
                                                       {"URL", typed::PageUrl(record)},
                                                       {"abstract", typed::Description(record)}};
  for (const auto& [key, text] : texts) {
    if (!text.empty()) item[key] = text;
  }
  if (const std::optional<std::string> published = typed::Published(record)) item["issued"] = DateParts(*published);
  if (const std::optional<long long> pages = typed::Pages(record)) item["number-of-pages"] = *pages;
  // CSL's variable for the catalogue an item was taken from; the store's books name none.
  if (record.source == BookSource::kLibrary) item["source"] = std::string(kLibrarySourceName);
  return item;
}

std::string FormatCslJson(const BatchOutcome& outcome) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  std::map<std::string, int> seen;  // an id is unique in a bibliography: a repeated book gets "-2"
  for (std::size_t k = 0; k < outcome.records.size(); ++k) {
    nlohmann::ordered_json item = CslItem(outcome.records[k]);
    std::string id = item["id"].get<std::string>();
    if (id.empty()) id = "row-" + std::to_string(k + 1);
    if (const int n = ++seen[id]; n > 1) id += "-" + std::to_string(n);
    item["id"] = id;
    items.push_back(std::move(item));
  }
  return items.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace tarvo::host
