// Documents and what the XML parser makes of them, for the platform tests of both builds: expat
// and XmlLite must hand a visitor the same elements, attributes and text, and refuse the same
// documents with the same kind of status. What a visitor sees is written as a trace:
// "<{uri}local {uri}name=value>" for a start tag (no braces without a namespace), "</{uri}local>"
// for an end tag, and each run of text, however many pieces it came in, between double quotes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml.h"

namespace tarvo::test_support {

class XmlTrace : public platform::XmlVisitor {
 public:
  void StartElement(std::string_view uri, std::string_view local,
                    std::span<const platform::XmlAttribute> attributes) override {
    EndText();
    trace_ += "<" + Name(uri, local);
    for (const platform::XmlAttribute& a : attributes) trace_ += " " + Name(a.uri, a.local) + "=" + std::string(a.value);
    trace_ += ">";
  }
  void Text(std::string_view utf8) override {
    ASSERT_FALSE(utf8.empty()) << "an empty piece of text";
    text_ += utf8;
  }
  void EndElement(std::string_view uri, std::string_view local) override {
    EndText();
    trace_ += "</" + Name(uri, local) + ">";
  }
  std::string Trace() {
    EndText();
    return trace_;
  }

 private:
  static std::string Name(std::string_view uri, std::string_view local) {
    return uri.empty() ? std::string(local) : "{" + std::string(uri) + "}" + std::string(local);
  }
  void EndText() {
    if (!text_.empty()) trace_ += "\"" + text_ + "\"";
    text_.clear();
  }
  std::string trace_;
  std::string text_;
};

struct XmlCase {
  const char* what;
  std::string document;
  platform::StatusKind kind;
  // The trace (for a refusal: so far), or nothing where it does not matter.
  std::optional<std::string> trace;
  // A refusal: what the status's detail ends with (the parser's own words differ between systems).
  std::string detailEnd = {};
  // Wine's own XmlLite reads it otherwise (or stops the program): not run under Wine.
  bool wineDiffers = false;
};

// `depth` elements, each inside the one before.
inline std::string Nested(int depth) {
  std::string document;
  for (int i = 0; i < depth; ++i) document += "<a>";
  for (int i = 0; i < depth; ++i) document += "</a>";
  return document;
}

// A document of exactly `size` bytes: one element holding lines of text.
inline std::string OfSize(std::size_t size) {
  const std::string open = "<a>", close = "</a>";
  std::string document = open;
  const std::string line(999, 'x');
  while (document.size() + line.size() + 1 + close.size() <= size) document += line + "\n";
  document.append(size - document.size() - close.size(), 'x');
  return document + close;
}

inline std::vector<XmlCase> XmlCases() {
  using platform::StatusKind;
  const std::string lineAt = " at line ";
  return {
      {"namespaces: prefixed, default, XML's own, and attributes in none or their prefix's",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
       "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
       "<dc:identifier xsi:type=\"dcndl:ISBN\">978-4</dc:identifier>"
       "<x xmlns=\"urn:d\" a=\"1\" xml:lang=\"ja\"><y/></x></rss>",
       StatusKind::kOk,
       "<rss version=2.0>"
       "<{http://purl.org/dc/elements/1.1/}identifier {http://www.w3.org/2001/XMLSchema-instance}type=dcndl:ISBN>"
       "\"978-4\"</{http://purl.org/dc/elements/1.1/}identifier>"
       "<{urn:d}x a=1 {http://www.w3.org/XML/1998/namespace}lang=ja><{urn:d}y></{urn:d}y></{urn:d}x></rss>"},
      {"a prefix declared again binds its new URI inside", "<p:a xmlns:p=\"urn:1\"><p:b xmlns:p=\"urn:2\"><p:c/></p:b><p:d/></p:a>",
       StatusKind::kOk, "<{urn:1}a><{urn:2}b><{urn:2}c></{urn:2}c></{urn:2}b><{urn:1}d></{urn:1}d></{urn:1}a>", "", true},
      {"a namespace URI holding a space is kept whole",
       "<p:a xmlns:p=\"urn:a b\" p:t=\"v\"/>", StatusKind::kOk, "<{urn:a b}a {urn:a b}t=v></{urn:a b}a>"},
      {"CDATA is text, markup and all",
       "<a>x<![CDATA[<b>&amp;]]>y<![CDATA[]]]]><![CDATA[>]]></a>", StatusKind::kOk, "<a>\"x<b>&amp;y]]>\"</a>"},
      {"the predefined entities and character references, in text and in attributes",
       "<a t=\"&lt;&#x41;&quot;&apos;&amp;\">&amp;&lt;&gt;&apos;&quot;&#65;&#x3042;\xE6\x9C\xAC</a>",
       StatusKind::kOk, "<a t=<A\"'&>\"&<>'\"A\xE3\x81\x82\xE6\x9C\xAC\"</a>"},
      {"a character reference beyond U+FFFF", "<a>&#x1F600;\xF0\x9F\x98\x81</a>", StatusKind::kOk,
       "<a>\"\xF0\x9F\x98\x80\xF0\x9F\x98\x81\"</a>", "", true},
      {"line ends become LF; white space in an attribute a space",
       "<a t=\"1\t2\r\n3\">x\r\ny\rz</a>", StatusKind::kOk, "<a t=1 2 3>\"x\ny\nz\"</a>"},
      {"white space written as a character reference in an attribute stays", "<a u='&#9;&#10;'/>", StatusKind::kOk,
       "<a u=\t\n></a>", "", true},
      {"attributes in order; comments, instructions and white space outside the root skipped",
       "<?xml version=\"1.0\"?>\n<!-- c -->\n<a z=\"1\" b='2' m=\"\"> <?pi x?><!-- c --><b/>\n</a>\n<!-- end -->\n",
       StatusKind::kOk, "<a z=1 b=2 m=>\" \"<b></b>\"\n\"</a>"},
      {"as deep as allowed", Nested(platform::kMaxXmlDepth), StatusKind::kOk, Nested(platform::kMaxXmlDepth)},
      {"as long as allowed", OfSize(platform::kMaxXmlBytes), StatusKind::kOk, std::nullopt},

      {"an entity bomb ends at its declaration",
       "<?xml version=\"1.0\"?>\n"
       "<!DOCTYPE lolz [\n"
       " <!ENTITY lol \"lol\">\n"
       " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
       " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
       " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
       " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
       " <!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
       " <!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
       " <!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
       " <!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
       " <!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
       "]>\n"
       "<lolz>&lol9;</lolz>\n",
       StatusKind::kMalformed, "", "document type declaration not allowed at line 2"},
      {"an external entity is never opened",
       "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<a>&x;</a>", StatusKind::kMalformed, "",
       "document type declaration not allowed at line 1"},
      {"an external DTD is never fetched",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\">\n<a/>", StatusKind::kMalformed, "",
       "document type declaration not allowed at line 2"},
      {"a DOCTYPE without entities", "<!DOCTYPE a>\n<a/>", StatusKind::kMalformed, "",
       "document type declaration not allowed at line 1"},
      {"an undeclared entity", "<a>\n&nbsp;</a>", StatusKind::kMalformed, std::nullopt, lineAt + "2", true},
      {"mismatched tags", "<a>\n<b>\n</a>", StatusKind::kMalformed, std::nullopt, lineAt + "3"},
      {"an unbound prefix", "<a>\n<p:b/></a>", StatusKind::kMalformed, std::nullopt, lineAt + "2"},
      {"bytes that are not UTF-8", "<a>\n\xFF</a>", StatusKind::kMalformed, std::nullopt, lineAt + "2", true},
      {"a namespace URI holding a line feed (expat's separator of URI and name)",
       "<a>\n<p:b xmlns:p=\"urn:a&#10;b\"/></a>", StatusKind::kMalformed, std::nullopt, lineAt + "2", true},
      {"text after the root element", "<a/>\n<b/>", StatusKind::kMalformed, std::nullopt, lineAt + "2"},
      {"no root element", "<?xml version=\"1.0\"?>", StatusKind::kMalformed, "", "", true},
      {"only white space and a comment", "\n<!-- a -->\n", StatusKind::kMalformed, "", ""},
      {"cut short in text", "<a>\n<b>text", StatusKind::kMalformed, std::nullopt, lineAt + "2"},
      {"cut short after a tag", "<a>\n<b>text</b>", StatusKind::kMalformed, std::nullopt, lineAt + "2", true},
      {"nothing at all", "", StatusKind::kMalformed, "", ""},
      {"one element too deep", Nested(platform::kMaxXmlDepth + 1), StatusKind::kTooLarge, std::nullopt,
       "nested deeper than " + std::to_string(platform::kMaxXmlDepth) + " elements at line 1"},
      {"one byte too long, refused unread", OfSize(platform::kMaxXmlBytes + 1), StatusKind::kTooLarge, "",
       "longer than " + std::to_string(platform::kMaxXmlBytes) + " bytes"},
  };
}

// Each case through the parser the test program is linked with; `underWine`: but those that Wine's
// own reader reads otherwise, which are named on the output.
inline void ExpectXmlCases(bool underWine = false) {
  const std::string name = "https://catalogue.example/api?x=1";
  for (const XmlCase& c : XmlCases()) {
    if (underWine && c.wineDiffers) {
      std::printf("not run under Wine, whose XmlLite reads it otherwise: %s\n", c.what);
      continue;
    }
    SCOPED_TRACE(c.what);
    XmlTrace trace;
    const platform::Status status = platform::ParseXml(c.document, name, trace);
    EXPECT_EQ(status.kind(), c.kind) << status.detail();
    if (c.trace) {
      EXPECT_EQ(trace.Trace(), *c.trace);
    }
    if (c.kind == platform::StatusKind::kOk) continue;
    EXPECT_EQ(status.subject(), name);
    EXPECT_FALSE(status.detail().empty());
    EXPECT_TRUE(std::string_view(status.detail()).ends_with(c.detailEnd)) << status.detail();
  }
}

// A visitor's exception leaves ParseXml as it was thrown, whatever frames the parser has between.
inline void ExpectVisitorExceptionPassesThrough() {
  struct Throwing : XmlTrace {
    void Text(std::string_view) override { throw std::length_error("visitor gave up"); }
  } visitor;
  try {
    platform::ParseXml("<a><b>text</b><c/></a>", "doc", visitor);
    ADD_FAILURE() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "visitor gave up");
  }
}

}  // namespace tarvo::test_support
