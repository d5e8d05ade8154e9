// The XML parser on Windows: the system's XmlLite (xmllite.dll, loaded from the system folder on
// first use, so that the DLL's import table names no more than it did), fed from a memory stream.
//
// The reader prohibits DTDs (a document type declaration is an error at once, its internal subset
// unread, nothing outside the document opened) and stops at a maximum element depth; the depth is
// counted here too, so that the limit is the same as expat's whatever the reader counts from. Its
// errors are HRESULTs without words of the system's: the table below gives each the words expat
// uses for the same fault, so that a message reads alike on both systems.
//
// Wine's own xmllite.dll (8.0) is a partial reader: it passes an undeclared entity, bytes that
// are not UTF-8 and a document whose end tags are missing, and never returns from a document that
// ends inside text. A few checks here hold on any reader and close what they cheaply can: a
// document must end with ">", a prefix must stand for a URI, and the input must hold a root
// element and close it (tests/support/xml_cases.h names what Wine still reads otherwise).
#include "platform/win32/windows_api.h"

#include <objbase.h>
#include <xmllite.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml.h"

namespace tarvo::platform {

namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// CreateXmlReader of the system's xmllite.dll, loaded once and kept; nullptr when there is none.
CreateXmlReaderFunction XmlReaderFactory() {
  static const CreateXmlReaderFunction factory = []() -> CreateXmlReaderFunction {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, length) + L"\\xmllite.dll";
    const HMODULE module = ::LoadLibraryW(path.c_str());
    if (module == nullptr) return nullptr;
    const FARPROC entry = ::GetProcAddress(module, "CreateXmlReader");
    if (entry == nullptr) return nullptr;
    CreateXmlReaderFunction function = nullptr;
    static_assert(sizeof function == sizeof entry);
    std::memcpy(&function, &entry, sizeof function);
    return function;
  }();
  return factory;
}

// A COM interface pointer released when it goes.
template <typename T>
class Held {
 public:
  Held() = default;
  ~Held() {
    if (p_ != nullptr) p_->Release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }
  void** outVoid() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

constexpr std::string_view kDoctypeWords = "document type declaration not allowed";

std::string TooDeepWords() { return "nested deeper than " + std::to_string(kMaxXmlDepth) + " elements"; }

// An HRESULT as the unsigned number XmlLite's error table holds.
unsigned long Code(HRESULT hr) { return static_cast<unsigned long>(hr); }

struct ErrorWords {
  unsigned long error;
  const char* words;
};

// XmlLite's errors in expat's words where expat has words for the same fault.
constexpr ErrorWords kErrorWords[] = {
    {MX_E_INPUTEND, "no element found"},
    {MX_E_ENCODING, "not well-formed (invalid token)"},
    {MX_E_ENCODINGSWITCH, "incorrect encoding"},
    {MX_E_ENCODINGSIGNATURE, "unknown encoding"},
    {WC_E_WHITESPACE, "syntax error"},
    {WC_E_SEMICOLON, "not well-formed (invalid token)"},
    {WC_E_GREATERTHAN, "not well-formed (invalid token)"},
    {WC_E_QUOTE, "not well-formed (invalid token)"},
    {WC_E_EQUAL, "not well-formed (invalid token)"},
    {WC_E_LESSTHAN, "not well-formed (invalid token)"},
    {WC_E_HEXDIGIT, "not well-formed (invalid token)"},
    {WC_E_DIGIT, "not well-formed (invalid token)"},
    {WC_E_XMLCHARACTER, "reference to invalid character number"},
    {WC_E_NAMECHARACTER, "not well-formed (invalid token)"},
    {WC_E_SYNTAX, "syntax error"},
    {WC_E_CDSECT, "unclosed CDATA section"},
    {WC_E_COMMENT, "not well-formed (invalid token)"},
    {WC_E_NAME, "not well-formed (invalid token)"},
    {WC_E_ROOTELEMENT, "no element found"},
    {WC_E_ELEMENTMATCH, "mismatched tag"},
    {WC_E_UNIQUEATTRIBUTE, "duplicate attribute"},
    {WC_E_XMLDECL, "XML or text declaration not at start of entity"},
    {WC_E_LEADINGXML, "reserved prefix (xml) must not be undeclared or bound to another namespace name"},
    {WC_E_ENCNAME, "unknown encoding"},
    {WC_E_UNDECLAREDENTITY, "undefined entity"},
    {WC_E_PI, "not well-formed (invalid token)"},
    {WC_E_CDSECTEND, "not well-formed (invalid token)"},
    {WC_E_MOREDATA, "junk after document element"},
    {NC_E_QNAMECHARACTER, "not well-formed (invalid token)"},
    {NC_E_QNAMECOLON, "not well-formed (invalid token)"},
    {NC_E_NAMECOLON, "not well-formed (invalid token)"},
    {NC_E_UNDECLAREDPREFIX, "unbound prefix"},
    {NC_E_EMPTYURI, "unbound prefix"},
    {NC_E_XMLPREFIXRESERVED, "reserved prefix (xml) must not be undeclared or bound to another namespace name"},
    {NC_E_XMLNSPREFIXRESERVED, "reserved prefix (xmlns) must not be declared or undeclared"},
    {NC_E_XMLURIRESERVED, "prefix must not be bound to one of the reserved namespace names"},
    {NC_E_XMLNSURIRESERVED, "prefix must not be bound to one of the reserved namespace names"},
};

std::string Hex(HRESULT error) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", Code(error));
  return text;
}

std::string Text(const wchar_t* text, UINT length) {
  if (text == nullptr || length == 0) return {};
  return win32::Utf16ToUtf8(std::wstring_view(text, length));
}

class Parse {
 public:
  Parse(const std::string& name, XmlVisitor& visitor) : name_(name), visitor_(visitor) {}

  Status Run(std::string_view document) {
    const CreateXmlReaderFunction create = XmlReaderFactory();
    if (create == nullptr) return Status(StatusKind::kUnreadable, name_, "the system has no XML reader (xmllite.dll)");
    Held<IStream> stream;
    HRESULT hr = ::CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
    if (FAILED(hr)) return Failure(hr);
    if (!document.empty()) {
      ULONG written = 0;
      hr = stream->Write(document.data(), static_cast<ULONG>(document.size()), &written);
      if (FAILED(hr)) return Failure(hr);
      LARGE_INTEGER start{};
      hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
      if (FAILED(hr)) return Failure(hr);
    }
    hr = create(__uuidof(IXmlReader), reader_.outVoid(), nullptr);
    if (FAILED(hr)) return Failure(hr);
    hr = reader_->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    if (SUCCEEDED(hr)) hr = reader_->SetProperty(XmlReaderProperty_MaxElementDepth, kMaxXmlDepth + 1);
    if (SUCCEEDED(hr)) hr = reader_->SetInput(stream.get());
    if (FAILED(hr)) return Failure(hr);

    XmlNodeType type = XmlNodeType_None;
    while ((hr = reader_->Read(&type)) == S_OK) {
      switch (type) {
        case XmlNodeType_Element:
          sawRoot_ = true;
          if (++depth_ > kMaxXmlDepth) return Refusal(StatusKind::kTooLarge, TooDeepWords());
          if (!Element(hr)) return Failure(hr);
          break;
        case XmlNodeType_EndElement:
          --depth_;
          if (!Name(uri_, local_, hr)) return Failure(hr);
          visitor_.EndElement(uri_, local_);
          break;
        case XmlNodeType_Text:
        case XmlNodeType_CDATA:
        case XmlNodeType_Whitespace:
          if (depth_ > 0) {  // expat reports no white space around the root element
            const wchar_t* value = nullptr;
            UINT length = 0;
            hr = reader_->GetValue(&value, &length);
            if (FAILED(hr)) return Failure(hr);
            if (length > 0) visitor_.Text(Text(value, length));
          }
          break;
        case XmlNodeType_DocumentType:  // never with DTDs prohibited; refused should a reader pass one
          return Refusal(StatusKind::kMalformed, std::string(kDoctypeWords));
        default:  // the XML declaration, comments, processing instructions
          break;
      }
    }
    if (FAILED(hr)) return Failure(hr);
    // The end of the input with an element open, or before any: a reader that does not see that
    // itself (Wine's) must not pass the document as whole.
    if (depth_ != 0 || !sawRoot_) return Failure(static_cast<HRESULT>(MX_E_INPUTEND));
    return Status();
  }

 private:
  // The reader's current node's namespace URI, local name and prefix (empty: none).
  bool Names(std::string& uri, std::string& local, std::string& prefix, HRESULT& hr) {
    const wchar_t* text = nullptr;
    UINT length = 0;
    hr = reader_->GetNamespaceUri(&text, &length);
    if (FAILED(hr)) return false;
    uri = Text(text, length);
    hr = reader_->GetLocalName(&text, &length);
    if (FAILED(hr)) return false;
    local = Text(text, length);
    // The prefix from the qualified name: Wine's reader gives none for a prefix never declared.
    hr = reader_->GetQualifiedName(&text, &length);
    if (FAILED(hr)) return false;
    const std::wstring_view qualified(text != nullptr ? text : L"", length);
    const std::size_t colon = qualified.find(L':');
    prefix = colon == std::wstring_view::npos ? std::string() : Text(text, static_cast<UINT>(colon));
    return true;
  }

  // A prefix stands for a URI that is not empty ("xml" for XML's own); one without is a prefix
  // never declared, which a reader that does not check (Wine's) passes.
  static bool Bound(const std::string& prefix, std::string& uri, HRESULT& hr) {
    if (prefix == "xml" && uri.empty()) uri = "http://www.w3.org/XML/1998/namespace";
    if (prefix.empty() || !uri.empty()) return true;
    hr = static_cast<HRESULT>(NC_E_UNDECLAREDPREFIX);
    return false;
  }

  // The current element's or end tag's name.
  bool Name(std::string& uri, std::string& local, HRESULT& hr) {
    std::string prefix;
    return Names(uri, local, prefix, hr) && Bound(prefix, uri, hr);
  }

  // A start tag, with its end tag too when it is an empty-element tag.
  bool Element(HRESULT& hr) {
    const bool empty = reader_->IsEmptyElement() != FALSE;
    if (!Name(uri_, local_, hr)) return false;
    attributeTexts_.clear();
    for (hr = reader_->MoveToFirstAttribute(); hr == S_OK; hr = reader_->MoveToNextAttribute()) {
      AttributeText a;
      std::string prefix;
      if (!Names(a.uri, a.local, prefix, hr)) return false;
      const wchar_t* value = nullptr;
      UINT length = 0;
      hr = reader_->GetValue(&value, &length);
      if (FAILED(hr)) return false;
      a.value = Text(value, length);
      // Namespace declarations, which expat keeps to itself; it refuses a URI that holds its
      // separator of URI and name (a line feed), and so does this reader.
      if (prefix == "xmlns" || (prefix.empty() && a.local == "xmlns")) {
        if (a.value.find('\n') == std::string::npos) continue;
        hr = static_cast<HRESULT>(WC_E_SYNTAX);
        return false;
      }
      if (!Bound(prefix, a.uri, hr)) return false;
      attributeTexts_.push_back(std::move(a));
    }
    if (FAILED(hr)) return false;
    reader_->MoveToElement();
    attributes_.clear();
    for (const AttributeText& a : attributeTexts_) attributes_.push_back({a.uri, a.local, a.value});
    visitor_.StartElement(uri_, local_, attributes_);
    if (empty) {
      --depth_;
      visitor_.EndElement(uri_, local_);
    }
    hr = S_OK;
    return true;
  }

  std::string AtLine() {
    UINT line = 0;
    if (reader_.get() == nullptr || FAILED(reader_->GetLineNumber(&line))) return {};
    return " at line " + std::to_string(line);
  }

  Status Refusal(StatusKind kind, const std::string& words) { return Status(kind, name_, words + AtLine()); }

  Status Failure(HRESULT hr) {
    const unsigned long code = Code(hr);
    if (code == SC_E_MAXELEMENTDEPTH) return Refusal(StatusKind::kTooLarge, TooDeepWords());
    if (code == WC_E_DTDPROHIBITED || code == WC_E_DECLDOCTYPE) {
      return Refusal(StatusKind::kMalformed, std::string(kDoctypeWords));
    }
    for (const ErrorWords& e : kErrorWords) {
      if (code == e.error) return Refusal(StatusKind::kMalformed, e.words);
    }
    if ((code & 0xFFFFFF00ul) == 0xC00CEE00ul) {
      return Refusal(StatusKind::kMalformed, "not well-formed (error " + Hex(hr) + ")");
    }
    if (hr == E_OUTOFMEMORY) return Refusal(StatusKind::kMalformed, "out of memory");
    return Refusal(StatusKind::kMalformed, "the XML reader failed: " + win32::SystemMessage(static_cast<DWORD>(hr)) +
                                               " (" + Hex(hr) + ")");
  }

  struct AttributeText {
    std::string uri;
    std::string local;
    std::string value;
  };

  const std::string& name_;
  XmlVisitor& visitor_;
  Held<IXmlReader> reader_;
  int depth_ = 0;
  bool sawRoot_ = false;
  std::string uri_;
  std::string local_;
  std::vector<AttributeText> attributeTexts_;
  std::vector<XmlAttribute> attributes_;
};

// True when the document's last character other than white space is ">", as in every
// well-formed document (it ends with the root's end tag, a comment or an instruction). NUL bytes
// are passed over too, so that a UTF-16 document ends alike.
bool EndsWithATag(std::string_view document) {
  const std::size_t last = document.find_last_not_of(std::string_view(" \t\r\n\0", 5));
  return last != std::string_view::npos && document[last] == '>';
}

}  // namespace

Status ParseXml(std::string_view document, const std::string& name, XmlVisitor& visitor) {
  if (document.size() > kMaxXmlBytes) {
    return Status(StatusKind::kTooLarge, name, "longer than " + std::to_string(kMaxXmlBytes) + " bytes");
  }
  // A document cut short is refused before the reader sees it: Wine's reader never returns from
  // one that ends inside text.
  if (!EndsWithATag(document)) {
    return Status(StatusKind::kMalformed, name,
                  "no element found at line " + std::to_string(1 + std::count(document.begin(), document.end(), '\n')));
  }
  return Parse(name, visitor).Run(document);
}

}  // namespace tarvo::platform
