// The XML parser on POSIX: expat with namespace processing, the whole document in one call.
//
// A document type declaration stops the parser in the handler that announces it, before its
// internal subset is read: no entity is ever declared, so a reference to one is expat's own
// "undefined entity", and no external entity handler is set, so nothing outside the document is
// ever opened. A visitor's exception is carried past expat's C frames and thrown again here.
#include "platform/xml.h"

#include <expat.h>

#include <climits>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::platform {

namespace {

// Between a name's namespace URI and its local name. A local name holds no white space; a URI
// may (through a character reference), so a name is split at its last separator.
constexpr char kSeparator = '\n';

struct Name {
  std::string_view uri;
  std::string_view local;
};

Name SplitName(const XML_Char* name) {
  const std::string_view whole(name);
  const std::size_t at = whole.rfind(kSeparator);
  if (at == std::string_view::npos) return {{}, whole};
  return {whole.substr(0, at), whole.substr(at + 1)};
}

std::string AtLine(XML_Parser parser) {
  return " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
}

class Parse {
 public:
  Parse(const std::string& name, XmlVisitor& visitor) : name_(name), visitor_(visitor) {}
  Parse(const Parse&) = delete;
  Parse& operator=(const Parse&) = delete;

  Status Run(std::string_view document) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
    if (parser == nullptr) return Status(StatusKind::kMalformed, name_, "out of memory");
    parser_ = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Parse::OnStart, &Parse::OnEnd);
    XML_SetCharacterDataHandler(parser, &Parse::OnText);
    XML_SetStartDoctypeDeclHandler(parser, &Parse::OnDoctype);
    const XML_Status done = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE);
    if (done == XML_STATUS_ERROR && refusal_.ok() && !failure_) {
      refusal_ = Status(StatusKind::kMalformed, name_, XML_ErrorString(XML_GetErrorCode(parser)) + AtLine(parser));
    }
    XML_ParserFree(parser);
    if (failure_) std::rethrow_exception(failure_);
    return refusal_;
  }

 private:
  static Parse& Of(void* data) { return *static_cast<Parse*>(data); }

  bool Stopped() const { return !refusal_.ok() || failure_; }

  void Refuse(StatusKind kind, const std::string& words) {
    refusal_ = Status(kind, name_, words + AtLine(parser_));
    XML_StopParser(parser_, XML_FALSE);
  }

  template <typename F>
  void Guarded(F&& f) {
    if (Stopped()) return;
    try {
      f();
    } catch (...) {
      failure_ = std::current_exception();
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Parse& self = Of(data);
    if (self.Stopped()) return;
    if (++self.depth_ > kMaxXmlDepth) {
      self.Refuse(StatusKind::kTooLarge, "nested deeper than " + std::to_string(kMaxXmlDepth) + " elements");
      return;
    }
    self.Guarded([&] {
      self.attributes_.clear();
      for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        const Name attribute = SplitName(a[0]);
        self.attributes_.push_back({attribute.uri, attribute.local, a[1]});
      }
      const Name element = SplitName(name);
      self.visitor_.StartElement(element.uri, element.local, self.attributes_);
    });
  }

  static void XMLCALL OnEnd(void* data, const XML_Char* name) {
    Parse& self = Of(data);
    --self.depth_;
    self.Guarded([&] {
      const Name element = SplitName(name);
      self.visitor_.EndElement(element.uri, element.local);
    });
  }

  static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    Parse& self = Of(data);
    self.Guarded([&] { self.visitor_.Text(std::string_view(text, static_cast<std::size_t>(length))); });
  }

  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    Parse& self = Of(data);
    if (!self.Stopped()) self.Refuse(StatusKind::kMalformed, "document type declaration not allowed");
  }

  const std::string& name_;
  XmlVisitor& visitor_;
  XML_Parser parser_ = nullptr;
  int depth_ = 0;
  std::vector<XmlAttribute> attributes_;
  Status refusal_;
  std::exception_ptr failure_;
};

}  // namespace

Status ParseXml(std::string_view document, const std::string& name, XmlVisitor& visitor) {
  static_assert(kMaxXmlBytes <= static_cast<std::uint64_t>(INT_MAX), "expat takes the length as an int");
  if (document.size() > kMaxXmlBytes) {
    return Status(StatusKind::kTooLarge, name, "longer than " + std::to_string(kMaxXmlBytes) + " bytes");
  }
  return Parse(name, visitor).Run(document);
}

}  // namespace tarvo::platform
