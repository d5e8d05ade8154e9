// The catalogue's answer read into records: a small made-up answer in the catalogue's shape, an
// answer without records, and answers that are no catalogue answer.
#include "library/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/xml.h"
#include "sjis/literal.h"

namespace tarvo {
namespace {

using platform::StatusKind;

constexpr const char* kUrl = "http://127.0.0.1:9/api/opensearch?isbn=9784861203312&dpid=iss-ndl-opac&cnt=10";

// Two records. The first has everything, laid out as the catalogue indents it, with two creators
// whose authority forms end in life dates, the ISBNs of the volume and of the set beside the
// library's own record numbers, and a second series and publisher that are not kept. The second
// has no readings, no dc:title and no link, and names its namespaces with prefixes of its own.
constexpr const char* kAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"
     xmlns:dcndl="http://ndl.go.jp/dcndl/terms/" xmlns:openSearch="http://a9.com/-/spec/opensearchrss/1.0/"
     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" version="2.0">
  <channel>
    <title>星渡りの図書館 - 検索結果</title>
    <link>https://catalogue.example/api/opensearch?isbn=9784861203312</link>
    <openSearch:totalResults>2</openSearch:totalResults>
    <item>
      <title>星渡りの図書館 3</title>
      <link>https://catalogue.example/books/R100000002-I000000000001</link>
      <author>月城遥 著,七瀬ひなた イラスト,</author>
      <category>本</category>
      <guid isPermaLink="true">https://catalogue.example/books/R100000002-I000000000001-guid</guid>
      <dc:title>
        星渡りの図書館 : 見習い司書の夜
      </dc:title>
      <dcndl:titleTranscription>ホシワタリ ノ トショカン</dcndl:titleTranscription>
      <dcndl:volume>3</dcndl:volume>
      <dc:creator>月城, 遥, 1985-</dc:creator>
      <dcndl:creatorTranscription>ツキシロ, ハルカ</dcndl:creatorTranscription>
      <dc:creator>七瀬, ひなた, 1955-2009</dc:creator>
      <dcndl:creatorTranscription>ナナセ, ヒナタ</dcndl:creatorTranscription>
      <dcndl:seriesTitle>北斗NOVELS</dcndl:seriesTitle>
      <dcndl:seriesTitleTranscription>ホクト ノベルズ</dcndl:seriesTitleTranscription>
      <dcndl:seriesTitle>星渡りシリーズ</dcndl:seriesTitle>
      <dc:publisher>北斗書房</dc:publisher>
      <dc:publisher>北斗書房発売</dc:publisher>
      <dcterms:issued xsi:type="dcterms:W3CDTF">2024.5</dcterms:issued>
      <dc:date>2024</dc:date>
      <dcndl:price>1400円</dcndl:price>
      <dc:extent>320p ; 19cm</dc:extent>
      <dc:identifier xsi:type="dcndl:ISBN">978-4-86120-331-2</dc:identifier>
      <dc:identifier xsi:type="dcndl:SetISBN">978-4-86120-300-8</dc:identifier>
      <dc:identifier xsi:type="dcndl:ISBN"> 4-86120-330-X </dc:identifier>
      <dc:identifier xsi:type="dcndl:NDLBibID">000000000001</dc:identifier>
      <dc:identifier xsi:type="dcndl:JPNO">20000001</dc:identifier>
      <dc:identifier>978-0-00-000000-2</dc:identifier>
      <dc:subject xsi:type="dcndl:NDC10">913.6</dc:subject>
    </item>
    <item xmlns:d="http://purl.org/dc/elements/1.1/" xmlns:n="http://ndl.go.jp/dcndl/terms/"
          xmlns:t="http://purl.org/dc/terms/" xmlns:s="http://www.w3.org/2001/XMLSchema-instance">
      <title>古い港町の記録</title>
      <guid>https://catalogue.example/books/R100000002-I000000000002</guid>
      <author>港史研究会 編</author>
      <d:creator>港史研究会</d:creator>
      <n:seriesTitle>郷土叢書 ; 12</n:seriesTitle>
      <t:issued>1978</t:issued>
      <d:publisher>港町出版</d:publisher>
      <d:extent>210p ; 22cm</d:extent>
      <d:identifier s:type="n:ISBN">4-00-000001-X</d:identifier>
    </item>
  </channel>
</rss>
)";

// A record as UTF-8 lines, for a comparison that reads in the failure message.
std::string Show(const CatalogueRecord& r) {
  std::string out;
  auto line = [&out](const char* name, const std::string& sjis) {
    out += std::string(name) + "=" + platform::Cp932ToUtf8(sjis) + "\n";
  };
  line("link", r.link);
  line("statement", r.statement);
  line("title", r.title);
  line("titleReading", r.titleReading);
  line("volume", r.volume);
  for (const CatalogueCreator& c : r.creators) line("creator", c.name + " / " + c.reading);
  line("seriesTitle", r.seriesTitle);
  line("publisher", r.publisher);
  line("issued", r.issued);
  line("price", r.price);
  line("extent", r.extent);
  for (const std::string& isbn : r.isbns) line("isbn", isbn);
  return out;
}

TEST(CatalogueAnswer, RecordsInOrderWithTheirFields) {
  const auto read = ReadCatalogueAnswer(kAnswer, kUrl);
  ASSERT_TRUE(read.ok()) << read.status().detail();
  const std::vector<CatalogueRecord>& records = read.value();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Show(records[0]),
            "link=https://catalogue.example/books/R100000002-I000000000001\n"
            "statement=月城遥 著,七瀬ひなた イラスト,\n"
            "title=星渡りの図書館 : 見習い司書の夜\n"
            "titleReading=ホシワタリ ノ トショカン\n"
            "volume=3\n"
            "creator=月城, 遥, 1985- / ツキシロ, ハルカ\n"
            "creator=七瀬, ひなた, 1955-2009 / ナナセ, ヒナタ\n"
            "seriesTitle=北斗NOVELS\n"
            "publisher=北斗書房\n"
            "issued=2024.5\n"
            "price=1400円\n"
            "extent=320p ; 19cm\n"
            "isbn=978-4-86120-331-2\n"
            "isbn=4-86120-330-X\n");
  EXPECT_EQ(Show(records[1]),
            "link=https://catalogue.example/books/R100000002-I000000000002\n"
            "statement=港史研究会 編\n"
            "title=古い港町の記録\n"
            "titleReading=\n"
            "volume=\n"
            "creator=港史研究会 / \n"
            "seriesTitle=郷土叢書 ; 12\n"
            "publisher=港町出版\n"
            "issued=1978\n"
            "price=\n"
            "extent=210p ; 22cm\n"
            "isbn=4-00-000001-X\n");
  // The fields are Shift-JIS, trimmed.
  EXPECT_EQ(records[0].title, "星渡りの図書館 : 見習い司書の夜"_sj);
  EXPECT_EQ(records[0].creators[1].reading, "ナナセ, ヒナタ"_sj);
}

// More readings than creators, or fewer: each reading goes with the creator of its place.
TEST(CatalogueAnswer, ReadingsPairWithCreatorsInOrder) {
  const auto read = ReadCatalogueAnswer(R"(<rss xmlns:dc="http://purl.org/dc/elements/1.1/"
      xmlns:dcndl="http://ndl.go.jp/dcndl/terms/"><channel>
    <item><dc:creator>A</dc:creator><dc:creator>B</dc:creator><dc:creator>C</dc:creator>
          <dcndl:creatorTranscription>a</dcndl:creatorTranscription></item>
    <item><dc:creator>D</dc:creator><dcndl:creatorTranscription>d</dcndl:creatorTranscription>
          <dcndl:creatorTranscription>e</dcndl:creatorTranscription></item>
  </channel></rss>)", kUrl);
  ASSERT_TRUE(read.ok()) << read.status().detail();
  std::vector<std::string> creators;
  for (const CatalogueRecord& r : read.value()) {
    std::string each;
    for (const CatalogueCreator& c : r.creators) each += c.name + "/" + c.reading + " ";
    creators.push_back(each);
  }
  EXPECT_EQ(creators, (std::vector<std::string>{"A/a B/ C/ ", "D/d "}));
}

TEST(CatalogueAnswer, AChannelWithoutItemsHasNoRecords) {
  const auto read = ReadCatalogueAnswer(R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:openSearch="http://a9.com/-/spec/opensearchrss/1.0/"><channel>
  <title>検索結果</title><openSearch:totalResults>0</openSearch:totalResults>
</channel></rss>)", kUrl);
  ASSERT_TRUE(read.ok()) << read.status().detail();
  EXPECT_TRUE(read.value().empty());
}

// What is not an answer is named by the request's address: a document that is no RSS channel,
// and whatever the parser refuses.
TEST(CatalogueAnswer, OtherDocumentsAreRefusedByAddress) {
  struct Case {
    const char* what;
    std::string document;
    StatusKind kind;
  };
  const Case cases[] = {
      {"an error page", "<html><body>同時アクセス数の上限に達した</body></html>", StatusKind::kMalformed},
      {"items without a channel", "<rss><item><title>x</title></item></rss>", StatusKind::kMalformed},
      {"a channel that is not the RSS root's", "<feed><channel><item/></channel></feed>", StatusKind::kMalformed},
      {"a channel in a namespace", "<rss xmlns=\"urn:other\"><channel/></rss>", StatusKind::kMalformed},
      {"plain text", "同時アクセス数の上限に達した", StatusKind::kMalformed},
      {"cut short in a field", std::string(kAnswer).substr(0, std::string(kAnswer).find("北斗書房") + 3),
       StatusKind::kMalformed},
      {"an entity bomb",
       "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
       "<rss><channel><item><title>&b;</title></item></channel></rss>",
       StatusKind::kMalformed},
      {"too large", "<rss><channel>" + std::string(platform::kMaxXmlBytes, ' ') + "</channel></rss>",
       StatusKind::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = ReadCatalogueAnswer(c.document, kUrl);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.status().kind(), c.kind);
    EXPECT_EQ(read.status().subject(), kUrl);
    EXPECT_FALSE(read.status().detail().empty());
  }
}

}  // namespace
}  // namespace tarvo
