// The library's stand-in beside the sample store, which the library's tests and the demo rely on:
// each answer read by expat with namespaces (the catalogue's shape: a channel, its counts, an
// item per record), what each kind of request and each fault gives, and the store serving it all
// to the download layer.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sample/library_stand_in.h"
#include "platform/download_rules.h"
#include "platform/platform.h"
#include "support/store_fixture.h"

namespace tarvo::test_support {
namespace {

constexpr char kRss[] = "";  // RSS 2.0's own elements have no namespace
constexpr char kDc[] = "http://purl.org/dc/elements/1.1/";
constexpr char kDcterms[] = "http://purl.org/dc/terms/";
constexpr char kDcndl[] = "http://ndl.go.jp/dcndl/terms/";
constexpr char kOpenSearch[] = "http://a9.com/-/spec/opensearchrss/1.0/";
constexpr char kXsi[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char kRdfs[] = "http://www.w3.org/2000/01/rdf-schema#";

// What expat read of an answer.
struct Read {
  bool wellFormed = false;
  std::string channelCounts;           // "total/start/items" from the openSearch elements
  std::vector<std::string> itemIsbns;  // each item's dc:identifier of xsi:type dcndl:ISBN
  int readings = 0;                    // dcndl:*Transcription elements
  std::vector<std::string> strangers;  // elements in no namespace of the catalogue, or out of place
};

struct Reader {
  Read read;
  std::vector<std::string> open;  // "uri|local" of each open element
  std::string text;
  bool isbnIdentifier = false;

  static std::string Uri(const std::string& name) {
    const std::size_t bar = name.find('|');
    return bar == std::string::npos ? std::string() : name.substr(0, bar);
  }
  void Start(const std::string& name, const char** attributes) {
    const std::string parent = open.empty() ? "" : open.back();
    const std::string uri = Uri(name);
    const bool known =
        uri == kRss || uri == kDc || uri == kDcterms || uri == kDcndl || uri == kOpenSearch || uri == kRdfs;
    const bool placed = (open.empty() && name == "rss") || (parent == "rss" && name == "channel") ||
                        (parent == "channel" && uri != kDc && uri != kDcndl) || parent == "item";
    if (!known || !placed) read.strangers.push_back(name);
    if (parent == "item" && name.find("Transcription") != std::string::npos) ++read.readings;
    isbnIdentifier = false;
    for (const char** a = attributes; *a != nullptr; a += 2) {
      if (std::string(a[0]) == std::string(kXsi) + "|type" && std::string(a[1]) == "dcndl:ISBN") isbnIdentifier = true;
    }
    if (name == "item") read.itemIsbns.emplace_back();
    open.push_back(name);
    text.clear();
  }
  void End() {
    const std::string name = open.back();
    open.pop_back();
    if (name == std::string(kDc) + "|identifier" && isbnIdentifier) read.itemIsbns.back() += text;
    if (Uri(name) == kOpenSearch) read.channelCounts += (read.channelCounts.empty() ? "" : "/") + text;
  }
};

Read ReadAnswer(const std::string& body) {
  Reader reader;
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(
      parser,
      [](void* r, const XML_Char* name, const XML_Char** attributes) {
        static_cast<Reader*>(r)->Start(name, attributes);
      },
      [](void* r, const XML_Char*) { static_cast<Reader*>(r)->End(); });
  XML_SetCharacterDataHandler(parser, [](void* r, const XML_Char* s, int n) {
    static_cast<Reader*>(r)->text.append(s, static_cast<std::size_t>(n));
  });
  reader.read.wellFormed = XML_Parse(parser, body.data(), static_cast<int>(body.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return reader.read;
}

host::SampleStore::Reply Ask(host::LibraryStandIn& library, const std::string& path, const std::string& query) {
  host::LibraryStandIn::Query parameters;
  for (std::size_t at = 0; at < query.size();) {
    const std::size_t end = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, end - at);
    const std::size_t equals = pair.find('=');
    parameters.emplace(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
    at = end + 1;
  }
  host::SampleStore::Reply reply;
  EXPECT_TRUE(library.Answer(path, parameters, "http://127.0.0.1:1", reply));
  return reply;
}

// Each kind of request: the records it finds (the ISBN each item carries), as many as cnt and idx
// let through, and a request in another form refused.
TEST(LibraryStandIn, AnswersInTheCataloguesShape) {
  struct Case {
    const char* name;
    std::string query;
    int status;
    const char* counts;  // total/start/items
    std::vector<std::string> isbns;
    bool readings;
  };
  const std::string opac = "&dpid=iss-ndl-opac";
  const std::string twoRecords = std::string("isbn=") + host::kLibrarySetAndVolumeIsbn + opac;
  const std::string set = "978-4-86120-399-2", volume = "978-4-86120-331-2";
  const Case cases[] = {
      {"a sample store's book", "isbn=9784801541542" + opac + "&cnt=10", 200, "1/1/1", {"978-4-8015-4154-2"}, true},
      {"its set first, then the volume", twoRecords + "&cnt=10", 200, "2/1/2", {set, volume}, true},
      {"cnt honoured", twoRecords + "&cnt=1", 200, "2/1/1", {set}, true},
      {"idx honoured", twoRecords + "&cnt=1&idx=2", 200, "2/2/1", {volume}, true},
      {"idx past the records", twoRecords + "&idx=3", 200, "2/3/0", {}, false},
      {"the set's own ISBN", std::string("isbn=") + host::kLibrarySetIsbn + opac, 200, "1/1/1", {set}, true},
      {"an ISBN-10 finds the record", "isbn=4877359702" + opac, 200, "1/1/1", {"4-87735-970-2"}, true},
      {"an ISBN-13 finds a record that gives an ISBN-10", "isbn=9784877359706" + opac, 200, "1/1/1", {"4-87735-970-2"},
       true},
      {"a book the store does not have", std::string("isbn=") + host::kLibraryOnlyIsbn + opac, 200, "1/1/1",
       {"978-4-89631-204-1"}, true},
      {"another, without readings", std::string("isbn=") + host::kLibraryOnlyIsbnWithoutReadings + opac, 200, "1/1/1",
       {"978-4-87735-412-1"}, false},
      {"an unknown ISBN", "isbn=9784000000000" + opac, 200, "0/1/0", {}, false},
      {"no dpid", "isbn=9784801541542&cnt=10", 400, "", {}, false},
      {"isbn of 12 digits", "isbn=978480154154" + opac, 400, "", {}, false},
      {"cnt of 0", "isbn=9784801541542" + opac + "&cnt=0", 400, "", {}, false},
      {"cnt above 500", "isbn=9784801541542" + opac + "&cnt=501", 400, "", {}, false},
  };
  host::LibraryStandIn library;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const host::SampleStore::Reply reply = Ask(library, "/api/opensearch", c.query);
    EXPECT_EQ(reply.status, c.status);
    if (c.status != 200) continue;
    EXPECT_EQ(reply.contentType, "application/rss+xml; charset=UTF-8");
    const Read read = ReadAnswer(reply.body);
    EXPECT_TRUE(read.wellFormed);
    EXPECT_EQ(read.channelCounts, c.counts);
    EXPECT_EQ(read.itemIsbns, c.isbns);
    EXPECT_EQ(read.readings > 0, c.readings);
    EXPECT_TRUE(read.strangers.empty()) << read.strangers.front();
  }
  host::SampleStore::Reply other;
  EXPECT_FALSE(library.Answer("/netstore/search_109784801541542.html", {}, "", other));
}

// Each fault under /fault/<fault>: the answer a test of the library's troubles needs.
TEST(LibraryStandIn, FaultsAnswerAsDocumented) {
  host::LibraryStandIn library;
  const auto ask = [&library](std::string_view fault, const std::string& isbn = host::kLibraryOnlyIsbn) {
    return Ask(library, "/fault/" + std::string(fault) + "/api/opensearch",
               "isbn=" + isbn + "&dpid=iss-ndl-opac&cnt=10");
  };

  host::SampleStore::Reply reply = ask(host::kLibraryMalformed);
  EXPECT_EQ(reply.status, 200);
  EXPECT_FALSE(ReadAnswer(reply.body).wellFormed);

  reply = ask(host::kLibraryEntityBomb);
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<!DOCTYPE rss [\n  <!ENTITY e0 "), std::string::npos);
  EXPECT_NE(reply.body.find("<title>&e9;</title>"), std::string::npos);

  // Well-formed, so that only its size tells it apart.
  reply = ask(host::kLibraryTooLarge);
  EXPECT_EQ(reply.status, 200);
  ASSERT_TRUE(reply.more);
  std::string whole = reply.body;
  for (std::string chunk; !(chunk = reply.more(whole.size())).empty();) whole += chunk;
  EXPECT_GE(whole.size(), host::kLibraryTooLargeBytes);
  EXPECT_GT(whole.size(), platform::kMaxPageBytes);
  EXPECT_TRUE(ReadAnswer(whole).wellFormed);

  // Throttled: each ISBN in turn, 429 with a Retry-After first.
  for (const std::string isbn : {host::kLibraryOnlyIsbn, host::kLibrarySetAndVolumeIsbn}) {
    SCOPED_TRACE(isbn);
    for (int status : {429, 200, 429}) {
      reply = ask(host::kLibraryThrottled, isbn);
      EXPECT_EQ(reply.status, status);
      if (status == 429) {
        EXPECT_EQ(reply.headers, (std::vector<std::pair<std::string, std::string>>{{"Retry-After", "1"}}));
      } else {
        EXPECT_TRUE(ReadAnswer(reply.body).wellFormed);
      }
    }
  }

  EXPECT_EQ(ask(host::kLibraryUnavailable).status, 503);
  EXPECT_EQ(ask(host::kLibraryUnavailable).status, 503);
  EXPECT_EQ(ask("no-such-fault").status, 404);
}

// The store serves the catalogue beside its pages, through the download layer as the plug-in
// asks it: an answer, one streamed past the page size limit, and a 429 retried after its pause.
TEST(LibraryStandIn, ServedBesideTheStore) {
  TestStore store;
  store.Start();
  TempDir dir;
  const std::string file = (dir.path() / "answer.xml").string();
  const std::string query = std::string("/api/opensearch?isbn=") + host::kLibraryOnlyIsbn + "&dpid=iss-ndl-opac&cnt=10";
  struct Case {
    std::string_view fault;
    platform::StatusKind kind;
    int requests;
  };
  const Case cases[] = {
      {"", platform::StatusKind::kOk, 1},
      {host::kLibraryTooLarge, platform::StatusKind::kTooLarge, 1},
      {host::kLibraryThrottled, platform::StatusKind::kOk, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const int before = store.server().RequestCount();
    const platform::Status s = platform::DownloadUrlToFile(store.LibraryUrl(c.fault) + query, file);
    EXPECT_EQ(s.kind(), c.kind) << s.detail();
    EXPECT_EQ(store.server().RequestCount() - before, c.requests);
    if (s.ok()) {
      EXPECT_EQ(ReadAnswer(ReadFile(file)).itemIsbns, std::vector<std::string>{"978-4-89631-204-1"});
    }
  }
  platform::EndDownloadSession();
  const std::vector<std::string> queries = store.server().RequestedQueries();
  ASSERT_FALSE(queries.empty());
  EXPECT_EQ(queries.front(), std::string("cnt=10&dpid=iss-ndl-opac&isbn=") + host::kLibraryOnlyIsbn);
}

}  // namespace
}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
