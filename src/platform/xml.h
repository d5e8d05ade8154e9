// An XML document read by the system's parser: expat on POSIX, XmlLite on Windows, both with
// namespaces and neither with a DTD.
//
// ParseXml hands the document's elements and text to a visitor, in document order. Names come
// as the namespace's URI and the local name (an element without a namespace has an empty URI,
// and so has an attribute without a prefix); namespace declarations are not attributes. An
// empty-element tag is a start and an end. Text comes in one or more non-empty pieces per run of
// character data, CDATA included, in UTF-8 with line ends as LF, the five predefined entities and
// character references replaced; white space outside the root element, comments and processing
// instructions are skipped. A document that is not well-formed is kMalformed, and so is one
// with a document type declaration, whatever it holds: no DTD is read, no entity is declared or
// expanded, no external resource is ever opened, so an entity bomb ends at its first line. A
// document longer than kMaxXmlBytes is refused unread (kTooLarge), and one nested deeper than
// kMaxXmlDepth is refused at the first element too deep (kTooLarge). The status names `name`
// (the document's address or file); its detail is the parser's words (expat's, or the same
// words for XmlLite's error codes) and " at line N". Windows: kUnreadable when the system has
// no XmlLite. A visitor may throw; the exception leaves ParseXml as thrown, the parser freed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/download_rules.h"
#include "platform/status.h"

namespace tarvo::platform {

inline constexpr std::uint64_t kMaxXmlBytes = kMaxPageBytes;
inline constexpr int kMaxXmlDepth = 256;

struct XmlAttribute {
  std::string_view uri;    // empty: no namespace
  std::string_view local;
  std::string_view value;  // UTF-8, entities replaced
};

class XmlVisitor {
 public:
  virtual ~XmlVisitor() = default;
  virtual void StartElement(std::string_view uri, std::string_view local,
                            std::span<const XmlAttribute> attributes) = 0;
  virtual void Text(std::string_view utf8) = 0;
  virtual void EndElement(std::string_view uri, std::string_view local) = 0;
};

Status ParseXml(std::string_view document, const std::string& name, XmlVisitor& visitor);

}  // namespace tarvo::platform
