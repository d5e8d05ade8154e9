// The POSIX XML parser (expat) on the documents both builds' parsers share
// (tests/support/xml_cases.h).
#include <gtest/gtest.h>

#include "support/xml_cases.h"

namespace tarvo::platform {
namespace {

TEST(Xml, ReadsAndRefusesAsTheWindowsReaderDoes) { test_support::ExpectXmlCases(); }

TEST(Xml, VisitorExceptionPassesThroughTheParser) { test_support::ExpectVisitorExceptionPassesThrough(); }

}  // namespace
}  // namespace tarvo::platform
