/*
 * Answers the sample store's catalogue requests with made-up records as RSS text. Answer checks
 * the path (the catalogue path alone, or the fault prefix, a fault name and the catalogue path)
 * and the query, then builds the body. For a plain request, CatalogueAnswer finds the records of
 * the ISBN-13 form in the static Entries table through RecordsFor, takes the page that idx and cnt
 * select, and renders each record with Item, which writes through Element and Escaped. A fault
 * path picks a broken answer instead. Only the throttled fault keeps state: a count for each
 * ISBN-13 in Impl, guarded by its mutex.
 */
#include "host/sample/library_stand_in.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvo::host {

namespace {

// A creator's name and its reading; Element leaves out an empty reading, so a creator can lack
// one.
struct Creator {
  std::string_view name;     // dc:creator
  std::string_view reading;  // dcndl:creatorTranscription; empty: none
};

// One item of an answer. An empty field is an element left out.
struct Record {
  std::string_view id;  // the record's number: its link, NDLBibID and JPNO
  std::string_view displayTitle;
  std::string_view statement;
  std::string_view title;
  std::string_view titleReading;
  std::string_view volume;
  std::vector<Creator> creators;
  bool readingsAfterEachCreator;  // else every creator first, then every reading, in the same order
  std::string_view series;
  std::string_view seriesReading;
  std::string_view publisher;
  std::string_view issued;
  std::string_view price;
  std::string_view extent;
  std::string_view isbn;  // as the record gives it: hyphens, 10 or 13 digits
  std::string_view ndc;
  std::string_view madeOn;  // pubDate: when the record was made
};

// The records each ISBN-13 finds, in the answer's order.
struct Entry {
  std::string_view isbn13;
  std::vector<Record> records;
};

// Used twice in Entries: as the first answer for the volume's ISBN and as the only answer for the
// set's own ISBN, so both answers carry the same record.
const Record kSetOfTheStarLibrary = {
    "900000000001", "星渡りの図書館", "月城遥 著,七瀬ひなた イラスト,", "星渡りの図書館", "ホシワタリ ノ トショカン", "1-3",
    {{"月城, 遥, 1985-", "ツキシロ, ハルカ"}, {"七瀬, ひなた", "ナナセ, ヒナタ"}}, false,
    "北斗NOVELS", "ホクト ノベルス", "北斗書房", "2024.5", "4200円", "3冊 ; 19cm", "978-4-86120-399-2", "913.6",
    "Tue, 5 Mar 2024 17:39:55 +0900"};

// Built once, on the first call; C++ makes that first initialisation safe across threads. Every
// string_view points into a string literal, so the records live as long as the program.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      // The sample store's books, in the order of sample/codes.txt.
      {"9784861203312",
       {kSetOfTheStarLibrary,
        {"900000000002", "星渡りの図書館 3", "月城遥 著,七瀬ひなた イラスト,", "星渡りの図書館", "ホシワタリ ノ トショカン", "3",
         {{"月城, 遥, 1985-", "ツキシロ, ハルカ"}, {"七瀬, ひなた", "ナナセ, ヒナタ"}}, false,
         "北斗NOVELS", "ホクト ノベルス", "北斗書房", "2024.5", "1400円", "320p ; 19cm", "978-4-86120-331-2", "913.6",
         "Tue, 5 Mar 2024 17:39:55 +0900"}}},
      {"9784877359706",
       {{"900000000003", "霧の港町 上", "エリック・ヴァルデン 著,水無瀬透 訳", "霧の港町", "キリ ノ ミナトマチ", "上",
         {{"ヴァルデン, エリック", "ヴァルデン, エリック"}, {"水無瀬, 透", "ミナセ, トオル"}}, true,
         "青藍海外ミステリ", "セイラン カイガイ ミステリ", "青藍社", "2023.11", "1100円", "448p ; 15cm", "4-87735-970-2", "933.7",
         "Mon, 4 Dec 2023 10:12:03 +0900"}}},
      {"9784801541542",
       {{"900000000004", "猫とまどろむ午後 2", "柚木こはる 原作,森野すず 漫画", "猫とまどろむ午後", "ネコ ト マドロム ゴゴ", "2",
         {{"柚木, こはる", "ユズキ, コハル"}, {"森野, すず", "モリノ, スズ"}}, false,
         "ひだまりコミックス", "ヒダマリ コミックス", "月舟出版", "2023.9", "680円", "176p ; 18cm", "978-4-8015-4154-2", "726.1",
         "Fri, 20 Oct 2023 09:30:11 +0900"}}},
      {"9784792214043",
       {{"900000000005", "星降る坂の喫茶店", "椎名まどか 著,朝霧ユウ イラスト", "星降る坂の喫茶店", "ホシフル サカ ノ キッサテン", "",
         {{"椎名, まどか", "シイナ, マドカ"}, {"朝霧, ユウ", "アサギリ, ユウ"}}, false,
         "ミモザ文庫", "ミモザ ブンコ", "白鷺書院", "2024.3", "820円", "352p ; 15cm", "978-4-7922-1404-3", "913.6",
         "Wed, 27 Mar 2024 14:02:45 +0900"}}},
      {"9784884326661",
       {{"900000000006", "はじまりの鍵と七つの扉 4", "真白リツ 著,灰原ミオ キャラクター原案", "はじまりの鍵と七つの扉",
         "ハジマリ ノ カギ ト ナナツ ノ トビラ", "4", {{"真白, リツ", "マシロ, リツ"}, {"灰原, ミオ", "ハイバラ, ミオ"}}, false,
         "灯台舎ファンタジア", "トウダイシャ ファンタジア", "灯台舎", "2025.3", "1400円", "304p ; 19cm", "978-4-88432-666-1", "913.6",
         "Thu, 10 Apr 2025 11:48:20 +0900"}}},
      {"9784833100496",
       {{"900000000007", "やさしい発酵食の教科書", "小野寺紗枝 監修,桜庭出版編集部 編", "やさしい発酵食の教科書",
         "ヤサシイ ハッコウショク ノ キョウカショ", "",
         {{"小野寺, 紗枝", "オノデラ, サエ"}, {"桜庭出版編集部", "サクラバ シュッパン ヘンシュウブ"}}, false, "", "",
         "桜庭出版", "2021.7", "1500円", "128p ; 21cm", "978-4-8331-0049-6", "596.3", "Mon, 9 Aug 2021 16:20:00 +0900"}}},
      {"9784754060749",
       {{"900000000008", "数理パズルの迷宮 2", "三枝航, 葛城玲奈, 北条勇人 著", "数理パズルの迷宮", "スウリ パズル ノ メイキュウ", "2",
         {{"三枝, 航, 1955-2009", "サエグサ, ワタル"}, {"葛城, 玲奈", "カツラギ, レナ"}, {"北条, 勇人", "ホウジョウ, ハヤト"}},
         true, "ことのは新書", "コトノハ シンショ", "萌黄書店", "2024.1", "1000円", "256p ; 18cm", "978-4-7540-6074-9",
         "410.79", "Tue, 20 Feb 2024 13:05:37 +0900"}}},
      {"9784815798406",
       {{"900000000009", "錆びた王冠の騎士団 5", "黒羽蓮 著,碧井ソラ イラスト", "錆びた王冠の騎士団", "サビタ オウカン ノ キシダン", "5",
         {{"黒羽, 蓮", "クロバ, レン"}, {"碧井, ソラ", "アオイ, ソラ"}}, false,
         "汐見ファンタジー文庫", "シオミ ファンタジー ブンコ", "汐見社", "2022.12", "880円", "416p ; 15cm", "978-4-8157-9840-6",
         "913.6", "Mon, 16 Jan 2023 10:41:52 +0900"}}},
      {"9784770635488",
       {{"900000000010", "風の街のレシピ帖 2", "汐崎ことり 著,日向夏彦 解説", "風の街のレシピ帖", "カゼ ノ マチ ノ レシピチョウ", "2",
         {{"汐崎, ことり", "シオザキ, コトリ"}, {"日向, 夏彦", "ヒュウガ, ナツヒコ"}}, false,
         "こもれび文庫", "コモレビ ブンコ", "花筏書房", "2019.4", "680円", "272p ; 15cm", "978-4-7706-3548-8", "913.6",
         "Thu, 16 May 2019 15:27:09 +0900"}}},
      {"9784846280963",
       {{"900000000011", "海辺の測量士 1", "八雲千尋 原作,瀬川灯 作画", "海辺の測量士", "ウミベ ノ ソクリョウシ", "1",
         {{"八雲, 千尋", "ヤクモ, チヒロ"}, {"瀬川, 灯", "セガワ, アカリ"}}, false,
         "潮騒コミックス", "シオサイ コミックス", "霧笛堂", "2024.10", "720円", "192p ; 18cm", "978-4-8462-8096-3", "726.1",
         "Fri, 8 Nov 2024 12:00:48 +0900"}}},
      // The set alone.
      {kLibrarySetIsbn, {kSetOfTheStarLibrary}},
      // Books the store does not have.
      {kLibraryOnlyIsbn,
       {{"900000000012", "灯台守の七日間", "霜月透 著,水森ゆい イラスト", "灯台守の七日間 : 南の島の物語",
         "トウダイモリ ノ ナノカカン : ミナミ ノ シマ ノ モノガタリ", "",
         {{"霜月, 透, 1948-2011", "シモツキ, トオル"}, {"水森, ゆい", "ミズモリ, ユイ"}}, false,
         "ほしぞら文庫", "ホシゾラ ブンコ", "南風社", "2008.7.15", "620円", "254p ; 15cm", "978-4-89631-204-1", "913.6",
         "Wed, 20 Aug 2008 10:15:00 +0900"}}},
      {kLibraryOnlyIsbnWithoutReadings,
       {{"900000000013", "時計職人の手帖", "マルタ・ケラー 著,高遠みさき 訳", "時計職人の手帖 : 歯車&ゼンマイの話", "", "",
         {{"ケラー, マルタ", ""}, {"高遠, みさき, 1985-", ""}}, false, "", "",
         "青藍社", "2015", "2300円", "198p ; 20cm", "978-4-87735-412-1", "535.2", "Thu, 5 Mar 2015 09:00:00 +0900"}}},
  };
  return entries;
}

// An empty text is false, so Number and AsIsbn13 both reject an empty parameter.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `isbn` (13 digits, or 9 digits and a check character) as 13 digits; empty when it is neither.
std::string AsIsbn13(std::string_view isbn) {
  if (isbn.size() == 13 && AllDigits(isbn)) return std::string(isbn);
  if (isbn.size() != 10 || !AllDigits(isbn.substr(0, 9))) return {};
  const char check = isbn[9];
  if (!((check >= '0' && check <= '9') || check == 'X' || check == 'x')) return {};
  std::string digits = "978" + std::string(isbn.substr(0, 9));
  int sum = 0;
  // Weights alternate 1, 3, 1, ... from the first digit. The outer % 10 turns a sum that is
  // already a multiple of 10 into check digit 0 rather than 10.
  for (std::size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  digits.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
  return digits;
}

// A positive number of at most `most`, or 0.
int Number(std::string_view text, int most) {
  if (!AllDigits(text) || text.size() > 6) return 0;
  int n = 0;
  for (char c : text) n = n * 10 + (c - '0');
  return n <= most ? n : 0;
}

// Four characters are replaced, enough for element text and for attribute values in double quotes.
// UTF-8 bytes of other characters are all 0x80 or above, so they pass through unchanged.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// An empty `text` writes nothing, which is how an empty Record field becomes a left-out element.
// `attributes` is written as given, without escaping. The six-space indent places the element
// inside an item.
void Element(std::string& out, std::string_view name, std::string_view text, std::string_view attributes = "") {
  if (text.empty()) return;
  out += "      <";
  out += name;
  if (!attributes.empty()) {
    out += ' ';
    out += attributes;
  }
  out += '>';
  out += Escaped(text);
  out += "</";
  out += name;
  out += ">\n";
}

// The link is built once from `base` and the record's id, and reused for link, guid and
// rdfs:seeAlso. readingsAfterEachCreator chooses the layout: true gives creator, reading, creator,
// reading; false gives all the creators, then all the readings.
std::string Item(const Record& r, const std::string& base) {
  const std::string link = base + "/books/R100000002-I" + std::string(r.id);
  std::string out = "    <item>\n";
  Element(out, "title", r.displayTitle);
  Element(out, "link", link);
  Element(out, "author", r.statement);
  Element(out, "category", "本");
  Element(out, "guid", link, "isPermaLink=\"true\"");
  Element(out, "pubDate", r.madeOn);
  Element(out, "dc:title", r.title);
  Element(out, "dcndl:titleTranscription", r.titleReading);
  Element(out, "dcndl:volume", r.volume);
  for (const Creator& c : r.creators) {
    Element(out, "dc:creator", c.name);
    if (r.readingsAfterEachCreator) Element(out, "dcndl:creatorTranscription", c.reading);
  }
  if (!r.readingsAfterEachCreator) {
    for (const Creator& c : r.creators) Element(out, "dcndl:creatorTranscription", c.reading);
  }
  Element(out, "dcndl:seriesTitle", r.series);
  Element(out, "dcndl:seriesTitleTranscription", r.seriesReading);
  Element(out, "dc:publisher", r.publisher);
  Element(out, "dcterms:issued", r.issued, "xsi:type=\"dcterms:W3CDTF\"");
  // The year is the first four characters of issued: "2008.7.15" gives "2008". An empty issued
  // gives an empty text, so both date elements are left out.
  Element(out, "dc:date", r.issued.substr(0, 4), "xsi:type=\"dcterms:W3CDTF\"");
  Element(out, "dcndl:price", r.price);
  Element(out, "dc:extent", r.extent);
  Element(out, "dc:identifier", r.isbn, "xsi:type=\"dcndl:ISBN\"");
  Element(out, "dc:identifier", r.id, "xsi:type=\"dcndl:NDLBibID\"");
  // Drops the first four characters of the id: "900000000012" gives "00000012". Every id in
  // Entries has twelve characters.
  Element(out, "dc:identifier", r.id.substr(4), "xsi:type=\"dcndl:JPNO\"");
  Element(out, "dc:subject", r.ndc, "xsi:type=\"dcndl:NDC10\"");
  out += "      <rdfs:seeAlso rdf:resource=\"" + Escaped(link) + "\"/>\n";
  return out + "    </item>\n";
}

// Kept apart from kRssStart because EntityBombAnswer uses its size to find where the document type
// must go.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr std::string_view kRssStart =
    "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
    " xmlns:dcndl=\"http://ndl.go.jp/dcndl/terms/\" xmlns:openSearch=\"http://a9.com/-/spec/opensearchrss/1.0/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""
    " xmlns:rdfs=\"http://www.w3.org/2000/01/rdf-schema#\">\n";
constexpr std::string_view kRssEnd = "  </channel>\n</rss>\n";

// The channel's opening up to its first item.
std::string ChannelStart(const std::string& base, std::string_view isbn, std::size_t total, int start,
                         std::size_t items) {
  // The query's isbn appears here as the caller wrote it, so an ISBN-10 request is echoed in its
  // ten-digit form even though records are found by the 13-digit form. `total` counts every record
  // and `items` only this page's. The channel is opened here and closed by kRssEnd.
  const std::string search = "isbn=" + std::string(isbn) + "&dpid=iss-ndl-opac";
  return std::string(kDeclaration) + std::string(kRssStart) + "  <channel>\n    <title>" + Escaped(search) +
         " - 国立国会図書館サーチ OpenSearch</title>\n    <link>" + Escaped(base + std::string(kLibraryPath) + "?" + search) +
         "</link>\n    <description>Search results for " + Escaped(search) +
         "</description>\n    <language>ja</language>\n    <openSearch:totalResults>" + std::to_string(total) +
         "</openSearch:totalResults>\n    <openSearch:startIndex>" + std::to_string(start) +
         "</openSearch:startIndex>\n    <openSearch:itemsPerPage>" + std::to_string(items) +
         "</openSearch:itemsPerPage>\n";
}

// Linear search. An unknown ISBN gets a static empty vector, so the reference stays valid and the
// answer has totalResults 0 and no items.
const std::vector<Record>& RecordsFor(const std::string& isbn13) {
  static const std::vector<Record> none;
  for (const Entry& e : Entries()) {
    if (e.isbn13 == isbn13) return e.records;
  }
  return none;
}

std::string CatalogueAnswer(const std::string& base, std::string_view isbn, const std::string& isbn13, int first,
                            int most) {
  const std::vector<Record>& records = RecordsFor(isbn13);
  // `first` is at least 1 here, because Answer rejects 0. Both bounds are clamped to the record
  // count: with two records, idx=2 gives from 1 and to 2 (one item, startIndex 2); idx=5 gives
  // from 2 and to 2, so no items, while totalResults still says 2.
  const std::size_t from = std::min(records.size(), static_cast<std::size_t>(first - 1));
  const std::size_t to = std::min(records.size(), from + static_cast<std::size_t>(most));
  std::string out = ChannelStart(base, isbn, records.size(), first, to - from);
  for (std::size_t k = from; k < to; ++k) out += Item(records[k], base);
  return out + std::string(kRssEnd);
}

// Ignores the ISBN's records: every request gets the same single fixed item, with totalResults,
// startIndex and itemsPerPage all 1.
std::string MalformedAnswer(const std::string& base, std::string_view isbn) {
  return ChannelStart(base, isbn, 1, 1, 1) +
         "    <item>\n      <title>霧の港町 上</title>\n      <dc:title>霧の港町</title>\n"
         "      <dcndl:volume>上</dcndl:volume>\n    </item>\n" +
         std::string(kRssEnd);
}

// e0 holds ten characters, and each later level names the one below ten times, so e9 stands for 10
// × 10^9 = 10^10 characters once fully expanded. Both titles of the item use e9.
std::string EntityBombAnswer(const std::string& base, std::string_view isbn) {
  std::string doctype = "<!DOCTYPE rss [\n  <!ENTITY e0 \"星星星星星星星星星星\">\n";
  for (int level = 1; level < 10; ++level) {
    const std::string below = "&e" + std::to_string(level - 1) + ";";
    doctype += "  <!ENTITY e" + std::to_string(level) + " \"";
    for (int k = 0; k < 10; ++k) doctype += below;
    doctype += "\">\n";
  }
  doctype += "]>\n";
  std::string answer = ChannelStart(base, isbn, 1, 1, 1);
  // ChannelStart begins with kDeclaration, so inserting at its size puts the document type
  // declaration between the XML declaration and the rss element.
  answer.insert(kDeclaration.size(), doctype);
  return answer + "    <item>\n      <title>&e9;</title>\n      <dc:title>&e9;</dc:title>\n    </item>\n" +
         std::string(kRssEnd);
}

// A well-formed channel of at least kLibraryTooLargeBytes: its opening in `reply.body`, then
// items in chunks, the last followed by the channel's end.
void TooLargeAnswer(const std::string& base, std::string_view isbn, SampleStore::Reply& reply) {
  // `body` is the first chunk sent. After it, the stream calls `more` with the number of bytes
  // already sent, counting that first chunk.
  reply.body = ChannelStart(base, isbn, 1, 1, 1);
  const std::string item = "    <item>\n      <title>" + std::string(200, 'x') + "</title>\n    </item>\n";
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += item;
  // Captures the chunk by value, so it is still there after this function returns and the stream
  // goes on producing it.
  reply.more = [chunk](std::uint64_t sent) -> std::string {
    // Once the limit is reached, an empty string ends the stream. The chunk that crosses the limit
    // carries the channel's end, so the total is at least kLibraryTooLargeBytes and the document
    // stays well-formed.
    if (sent >= kLibraryTooLargeBytes) return {};
    if (sent + chunk.size() < kLibraryTooLargeBytes) return chunk;
    return chunk + std::string(kRssEnd);
  };
}

// Replaces the RSS content type that Answer set, since an error's body is plain text.
void Plain(SampleStore::Reply& reply, int status, std::string text) {
  reply.status = status;
  reply.body = std::move(text);
  reply.contentType = "text/plain; charset=UTF-8";
}

// Returns a value stored under `key` (an empty view when the key is absent), pointing into
// `query`. An empty value and a missing key look the same to the callers.
std::string_view First(const LibraryStandIn::Query& query, const std::string& key) {
  const auto at = query.find(key);
  return at == query.end() ? std::string_view() : std::string_view(at->second);
}

}  // namespace

// The counts last as long as the LibraryStandIn and are never reset; the map gains one key for
// each distinct ISBN-13 requested under the throttled fault.
struct LibraryStandIn::Impl {
  std::mutex mutex;
  std::map<std::string, int> throttled;  // requests so far for each ISBN-13, under the fault
};

LibraryStandIn::LibraryStandIn() : impl_(std::make_unique<Impl>()) {}
LibraryStandIn::~LibraryStandIn() = default;

bool LibraryStandIn::Answer(const std::string& path, const Query& query, const std::string& base,
                            SampleStore::Reply& reply) {
  std::string fault;
  if (path != kLibraryPath) {
    // The `<=` check requires a non-empty fault name: "/fault/throttled/api/opensearch" gives
    // fault "throttled", while "/fault//api/opensearch" is not the catalogue's path.
    if (path.size() <= kLibraryFaultPrefix.size() + kLibraryPath.size() || path.rfind(kLibraryFaultPrefix, 0) != 0 ||
        path.compare(path.size() - kLibraryPath.size(), kLibraryPath.size(), kLibraryPath) != 0) {
      return false;
    }
    fault = path.substr(kLibraryFaultPrefix.size(), path.size() - kLibraryFaultPrefix.size() - kLibraryPath.size());
  }
  // Clears anything the caller left in `reply`, such as headers or a `more` function, before this
  // answer fills it.
  reply = SampleStore::Reply();
  reply.contentType = "application/rss+xml; charset=UTF-8";

  const std::string_view isbn = First(query, "isbn");
  const std::string isbn13 = AsIsbn13(isbn);
  const std::string_view cnt = First(query, "cnt"), idx = First(query, "idx");
  // A missing cnt means 500 and a missing idx means 1; a given one must be 1 to 500 or 1 to
  // 100000. These checks run before the fault is looked at, so a bad query gets 400 under any
  // fault, even an unknown one.
  const int most = cnt.empty() ? 500 : Number(cnt, 500);
  const int first = idx.empty() ? 1 : Number(idx, 100000);
  if (isbn13.empty() || First(query, "dpid") != "iss-ndl-opac" || most == 0 || first == 0) {
    Plain(reply, 400, "bad request: isbn=<10 or 13 digits>&dpid=iss-ndl-opac[&cnt=<1-500>][&idx=<from 1>]\n");
    return true;
  }

  if (fault.empty()) {
    reply.body = CatalogueAnswer(base, isbn, isbn13, first, most);
  } else if (fault == kLibraryMalformed) {
    reply.body = MalformedAnswer(base, isbn);
  } else if (fault == kLibraryEntityBomb) {
    reply.body = EntityBombAnswer(base, isbn);
  } else if (fault == kLibraryTooLarge) {
    TooLargeAnswer(base, isbn, reply);
  } else if (fault == kLibraryThrottled) {
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      // Counted by the ISBN-13 form, so an ISBN-10 request and its 13-digit form share one count.
      // The lock is held only for the increment.
      count = ++impl_->throttled[isbn13];
    }
    // Odd counts (the first, third, ... request for an ISBN) get 429 with Retry-After; even counts
    // get the normal answer.
    if (count % 2 == 1) {
      Plain(reply, 429, "同時アクセス数の上限に達した\n");
      reply.headers.emplace_back("Retry-After", std::to_string(kLibraryRetryAfterSeconds));
    } else {
      reply.body = CatalogueAnswer(base, isbn, isbn13, first, most);
    }
  } else if (fault == kLibraryUnavailable) {
    Plain(reply, 503, "Service Unavailable\n");
  } else {
    Plain(reply, 404, "no such fault: " + fault + "\n");
  }
  return true;
}

}  // namespace tarvo::host
