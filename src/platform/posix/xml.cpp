#include "platform/xml.h"

namespace tarvo::platform {

Status ParseXml(std::string_view, const std::string& name, XmlVisitor&) {
  return Status(StatusKind::kMalformed, name, "no XML parser in this build yet");
}

}  // namespace tarvo::platform
