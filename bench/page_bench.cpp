// A product page of about 300 KB, mostly markup with some Japanese text, from its UTF-8 bytes on
// disk to a filled record, beside converting the same bytes to code page 932 with iconv alone;
// and pages of the 32 MB download limit built to make the parser's costly paths work hardest.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <string>

#include "bench_util.h"
#include "dictionaries/dictionaries.h"
#include "text/charset.h"
#include "store/product_page.h"
#include "platform/status.h"
#include "platform/stop_token.h"
#include "record/book_record.h"

namespace tarvo::bench {

// The record's fields.
using columns::kTitle, columns::kAuthor1, columns::kPublisher;
namespace {

constexpr std::size_t kPageSize = 300 * 1024;

// Made-up words for the generated parts of the page.
constexpr std::array<std::string_view, 12> kWords = {
    "星渡り", "図書館", "霧の港", "猫と", "午後", "騎士団", "風の街", "レシピ帖", "迷宮", "測量士", "鍵", "扉"};
constexpr std::array<std::string_view, 6> kNames = {"南条 いずみ", "早瀬 ゆう", "高遠 ひろみ",
                                                    "水城 律",     "月城 遥",   "七瀬 ひなた"};
constexpr std::array<std::string_view, 4> kLabels = {"ほしぞら文庫", "北斗ノベルス", "こもれび文庫", "潮騒コミックス"};

// One entry of the "other products" list below the cart, like those of the sample pages.
std::string OtherProduct(int i) {
  const std::string id = std::to_string(26000000 + i * 7919);
  const std::string title = std::string(kWords[i % kWords.size()]) + std::string(kWords[(i * 5 + 3) % kWords.size()]) +
                            " " + std::to_string(1 + i % 9);
  std::string s;
  s += "\t\t\t<li class=\"stItem\">\n\t\t\t\t<a href=\"/product/" + id + ".html\">\n\t\t\t\t<picture>\n";
  s += "\t\t\t\t\t<source type=\"image/webp\" srcset=\"https://img.tarvo.example/cover/s/" + id + ".webp\">\n";
  s += "\t\t\t\t\t<img src=\"https://img.tarvo.example/cover/s/" + id + ".jpg\" alt=\"\" loading=\"lazy\">\n";
  s += "\t\t\t\t</picture>\n\t\t\t\t</a>\n";
  s += "\t\t\t\t<p class=\"stItemTitle\"><a href=\"/product/" + id + ".html\">" + title + "</a></p>\n";
  s += "\t\t\t\t<p class=\"stItemAuthor\">" + std::string(kNames[i % kNames.size()]) + "</p>\n";
  s += "\t\t\t\t<dl class=\"stItemSpec\">\n\t\t\t\t\t<dt>レーベル</dt>\n\t\t\t\t\t<dd>" +
       std::string(kLabels[i % kLabels.size()]) + "</dd>\n";
  s += "\t\t\t\t\t<dt>出版社：</dt>\n\t\t\t\t\t<dd>北斗書房</dd>\n";
  s += "\t\t\t\t\t<dt>発売日：</dt><dd>2022/0" + std::to_string(1 + i % 9) + "/1" + std::to_string(i % 10) + "</dd>\n";
  s += "\t\t\t\t\t<dt>サイズ：</dt><dd>文庫/" + std::to_string(200 + i % 300) + "p</dd>\n\t\t\t\t</dl>\n";
  s += "\t\t\t\t<p class=\"stItemPrice\"><span class=\"stPrice\">" + std::to_string(600 + (i * 37) % 1200) +
       "</span>円（税込）</p>\n";
  s += "\t\t\t\t<div class=\"stItemAction\"><form action=\"/cart/add\" method=\"post\"><input type=\"hidden\" "
       "name=\"pid\" value=\"" + id + "\"><button type=\"submit\" class=\"btnCartS\">カートに入れる</button>"
       "</form><a class=\"btnWishS\" href=\"/wishlist/add?pid=" + id + "\">ほしい本</a></div>\n";
  s += "\t\t\t</li>\n";
  return s;
}

// One line of the tracking script in the page head: long, ASCII, with product names.
std::string ScriptLine(int i) {
  return "\tdataLayer.push({\"event\":\"impression\",\"list\":\"recommend\",\"position\":" + std::to_string(i) +
         ",\"items\":[{\"item_id\":\"" + std::to_string(27000000 + i * 104729) + "\",\"item_name\":\"" +
         std::string(kWords[i % kWords.size()]) + "\",\"price\":" + std::to_string(700 + i % 900) +
         ",\"currency\":\"JPY\",\"item_category\":\"book\",\"item_list_id\":\"rec_" + std::to_string(i % 17) +
         "\",\"index\":" + std::to_string(i) + "}]});\n";
}

// The first sample product page with a long script in its head and a long list of other
// products, until it is about kPageSize bytes.
std::string BuildPage() {
  std::string page = ReadFile(std::string(TARVO_SAMPLE_DIR) + "/store/product/30418276.html");
  if (page.empty()) return page;
  std::string script = "<script>\n";
  for (int i = 0; script.size() < kPageSize / 5; ++i) script += ScriptLine(i);
  script += "</script>\n";
  page.insert(page.find("</head>"), script);
  const std::string listStart = "<ul class=\"stItemList\">\n";
  std::string list;
  for (int i = 0; page.size() + list.size() < kPageSize; ++i) list += OtherProduct(i);
  page.insert(page.find(listStart) + listStart.size(), list);
  return page;
}

struct Page {
  TempDir dir;
  std::string bytes;
  std::string path;
  Page() : bytes(BuildPage()), path((dir.path() / "Temp.html").string()) { WriteFile(path, bytes); }
};

const Page& ThePage() {
  static const Page page;
  return page;
}

void BM_ParseProductPage(benchmark::State& state) {
  const Page& page = ThePage();
  Dictionaries dictionaries;
  if (!dictionaries.LoadAuthors(std::string(TARVO_SAMPLE_DIR) + "/data/").ok()) {
    state.SkipWithError("the sample author dictionary cannot be read");
    return;
  }
  const ParseContext context{dictionaries.Authors(), platform::StopToken()};
  BookRecord first;
  const platform::StatusOr<bool> parsed = ParseProductPage(page.path, context, first);
  if (!parsed.ok() || !parsed.value() || first[kTitle].empty() || first[kAuthor1].empty() ||
      first[kPublisher].empty()) {
    state.SkipWithError("the page did not fill the record");
    return;
  }
  for (auto _ : state) {
    BookRecord book;
    benchmark::DoNotOptimize(ParseProductPage(page.path, context, book));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.bytes.size()));
  state.counters["page_KB"] = static_cast<double>(page.bytes.size()) / 1024;
}
BENCHMARK(BM_ParseProductPage)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_IconvUtf8ToCp932(benchmark::State& state) {
  const Page& page = ThePage();
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no CP932");
    return;
  }
  std::string out(page.bytes.size() + 16, '\0');
  std::size_t written = 0;
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(page.bytes.data());
    std::size_t inLeft = page.bytes.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
      if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1)) break;
      if (errno != EILSEQ && errno != EINVAL) break;
      ++in;  // not expected on this page: skip the byte, as a converter with a replacement would
      --inLeft;
    }
    written = out.size() - outLeft;
    benchmark::DoNotOptimize(written);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.bytes.size()));
  state.counters["out_KB"] = static_cast<double>(written) / 1024;
}
BENCHMARK(BM_IconvUtf8ToCp932)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The plug-in's own conversion of the same bytes, one part of the parse above.
void BM_Utf8ToSjis(benchmark::State& state) {
  const Page& page = ThePage();
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToSjis(page.bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.bytes.size()));
}
BENCHMARK(BM_Utf8ToSjis)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// ---- Adversarial pages ---------------------------------------------------------------------
//
// Pages of the download limit (32 MB) that a broken or hostile store could serve, each aimed at
// a path that once took time out of proportion to the page: a parse must stay within a second.

constexpr std::size_t kLimitPageSize = 32u << 20;

// The first line of every adversarial page: a title, so that the page is read to its end.
constexpr std::string_view kTitle = "<h1 class=\"stTitle\">星の栞 (青嵐文庫) (3)</h1>\n";

// Every marker the parser looks for, on one line.
constexpr std::string_view kAllMarkers =
    "<h1 class=\"stTitle\">レーベル<p class=\"stAuthor\"><span><span class=\"stPrice\">880</span>発売日："
    "2024/05/17出版社：サイズ：B6判/320pimage/webp<p class=\"stText\">商品説明";

std::string Credit(std::size_t i) {
  return "<a href=\"/author/" + std::to_string(i) + "/\">作家" + std::to_string(100000 + i) + "</a>, ";
}

// One line of the whole page: every marker, then text with markup, full-width letters, colons
// and brackets for the cleaning of each marker's value.
std::string OneLineAllMarkersPage() {
  std::string page(kTitle);
  page += kAllMarkers;
  while (page.size() < kLimitPageSize) {
    page += "<b>灯火堂</b>の店主（ミナ）は、ＡＢＣ１２３：読むと<br>魔法が使える本を売っている。&nbsp;<i>第２巻</i> ";
  }
  return page + "\n</body>\n</html>\n";
}

// One credit line of the whole page: the author marker, then credits of ever new names.
std::string OneLineCreditsPage() {
  std::string page(kTitle);
  page += "<p class=\"stAuthor\"><span>";
  for (std::size_t i = 0; page.size() < kLimitPageSize; ++i) page += Credit(i);
  return page + "</span></p>\n</body>\n</html>\n";
}

// Every line an author marker with a credit, the case that took N^2 time: 1,000 lines of
// 77 bytes took 4.8 s. `sameName`: one name on every line, else a new name on each.
std::string AuthorMarkersPage(bool sameName) {
  std::string page(kTitle);
  for (std::size_t i = 0; page.size() < kLimitPageSize; ++i) {
    page += "<p class=\"stAuthor\"><span><a href=\"/author/" + std::to_string(i) + "/\">" +
            (sameName ? std::string("月城 遥") : "作家" + std::to_string(100000 + i)) + "</a>（著）</span></p>\n";
  }
  return page + "</body>\n</html>\n";
}

// Every line a description marker and a paragraph: every block of ten lines is looked at.
std::string DescriptionMarkersPage() {
  std::string page(kTitle);
  for (std::size_t i = 0; page.size() < kLimitPageSize; ++i) {
    page += "<h2>商品説明</h2><p class=\"stText\">第" + std::to_string(i) +
            "話　あらすじ<br>灯火堂の店主ミナは、読むと魔法が使える本を売っている。</p>\n";
  }
  return page + "</body>\n</html>\n";
}

// Lines of "<" under the markers whose lines lose their tags.
std::string LessThanPage() {
  std::string page(kTitle);
  const std::string run(4000, '<');
  while (page.size() < kLimitPageSize) page += std::string(kAllMarkers) + run + ">\n";
  return page + "</body>\n</html>\n";
}

// One title line of the whole page, of groups in brackets: "(1)(2)..." and nested "(((...)))".
std::string TitleBracketsPage() {
  std::string page = "<h1 class=\"stTitle\">星の栞 ";
  for (std::size_t i = 0; page.size() < kLimitPageSize / 2; ++i) page += "(" + std::to_string(i % 10) + ")";
  const std::size_t depth = (kLimitPageSize - page.size()) / 2;
  page += std::string(depth, '(') + std::string(depth, ')');
  return page + "</h1>\n</body>\n</html>\n";
}

// Lines that hold no marker: what reading, converting and splitting a page of the limit costs.
std::string NoMarkersPage() {
  std::string page(kTitle);
  while (page.size() < kLimitPageSize) page += "<p>灯火堂の店主ミナは、読むと魔法が使える本を売っている。</p>\n";
  return page + "</body>\n</html>\n";
}

// The page written once to a scratch file, parsed as the plug-in parses a download.
void ParseAdversarial(benchmark::State& state, std::string (*build)()) {
  TempDir dir;
  const std::string path = (dir.path() / "Temp.html").string();
  std::size_t bytes = 0;
  {
    const std::string page = build();
    bytes = page.size();
    WriteFile(path, page);
  }
  const DictionaryFile noAuthors;
  const ParseContext context{noAuthors, platform::StopToken()};
  BookRecord first;
  const platform::StatusOr<bool> parsed = ParseProductPage(path, context, first);
  if (!parsed.ok() || !parsed.value()) {
    state.SkipWithError("the page has no title line");
    return;
  }
  for (auto _ : state) {
    BookRecord book;
    benchmark::DoNotOptimize(ParseProductPage(path, context, book));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["page_MB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_Adversarial_OneLineAllMarkers(benchmark::State& state) { ParseAdversarial(state, OneLineAllMarkersPage); }
void BM_Adversarial_OneLineCredits(benchmark::State& state) { ParseAdversarial(state, OneLineCreditsPage); }
void BM_Adversarial_AuthorMarkers_NewNames(benchmark::State& state) {
  ParseAdversarial(state, [] { return AuthorMarkersPage(false); });
}
void BM_Adversarial_AuthorMarkers_SameName(benchmark::State& state) {
  ParseAdversarial(state, [] { return AuthorMarkersPage(true); });
}
void BM_Adversarial_DescriptionMarkers(benchmark::State& state) { ParseAdversarial(state, DescriptionMarkersPage); }
void BM_Adversarial_LessThan(benchmark::State& state) { ParseAdversarial(state, LessThanPage); }
void BM_Adversarial_TitleBrackets(benchmark::State& state) { ParseAdversarial(state, TitleBracketsPage); }
void BM_LimitPage_NoMarkers(benchmark::State& state) { ParseAdversarial(state, NoMarkersPage); }

// The UTF-8 conversion alone of a page above, from memory: the part of every parse that grows
// with the page's text, whatever markers it holds. The page without markers has a few runs of
// ASCII on each line; the one-line page a short run between every few Japanese characters.
void BM_LimitPage_Utf8ToSjis(benchmark::State& state, std::string (*build)()) {
  const std::string page = build();
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToSjis(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["page_MB"] = static_cast<double>(page.size()) / (1 << 20);
}

#define TARVO_ADVERSARIAL(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
TARVO_ADVERSARIAL(BM_Adversarial_OneLineAllMarkers);
TARVO_ADVERSARIAL(BM_Adversarial_OneLineCredits);
TARVO_ADVERSARIAL(BM_Adversarial_AuthorMarkers_NewNames);
TARVO_ADVERSARIAL(BM_Adversarial_AuthorMarkers_SameName);
TARVO_ADVERSARIAL(BM_Adversarial_DescriptionMarkers);
TARVO_ADVERSARIAL(BM_Adversarial_LessThan);
TARVO_ADVERSARIAL(BM_Adversarial_TitleBrackets);
TARVO_ADVERSARIAL(BM_LimitPage_NoMarkers);
#define TARVO_LIMIT_CONVERSION(page)                           \
  BENCHMARK_CAPTURE(BM_LimitPage_Utf8ToSjis, page, page##Page) \
      ->Unit(benchmark::kMillisecond)                          \
      ->Repetitions(3)                                         \
      ->ReportAggregatesOnly(true)
TARVO_LIMIT_CONVERSION(NoMarkers);
TARVO_LIMIT_CONVERSION(OneLineAllMarkers);

}  // namespace
}  // namespace tarvo::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tarvo::bench::RatioReporter reporter;
  reporter.AddRatio("page parse vs iconv", "BM_ParseProductPage", "BM_IconvUtf8ToCp932", 4);
  reporter.AddRatio("own conversion vs iconv", "BM_Utf8ToSjis", "BM_IconvUtf8ToCp932");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
