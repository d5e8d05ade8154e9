// The code check of `mardel check` and of every code mardel hands to the plug-in.
#include "host/basics/isbn.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// The table of `mardel check`: every code form, and for each refusal the reason it gives.
TEST(CheckBookCode, ReturnsTheIsbn13OfEveryValidFormOrSaysWhyNot) {
  struct Case {
    const char* code;
    const char* checked;
    const char* reason;
  };
  const Case cases[] = {
      {"9784861203312", "9784861203312", ""},
      {"9784861203313", "", "check digit should be 2"},
      {"9774861203313", "", "not an ISBN: begins with 977 (978 or 979 expected)"},
      {"9798886450101", "9798886450101", ""},
      {"978-4-86120-331-2", "9784861203312", ""},
      {"978 4861 203312", "9784861203312", ""},
      {"978-4-86120-331-Y", "", "bad character \"Y\" at column 17"},  // columns count the hyphens
      {"978486120X312", "", "bad character \"X\" at column 10"},       // X only ends an ISBN-10
      {"978486120331２", "", "bad character \"２\" at column 13"},      // a character, not a byte
      {"4801541542", "9784801541542", ""},
      {"4801541543", "", "check digit should be 2"},
      {"155404295X", "9781554042951", ""},
      {"155404295x", "9781554042951", ""},
      {"1554042951", "", "check digit should be X"},
      {"48015415X2", "", "bad character \"X\" at column 9"},
      {"481579840001930880", "9784815798406", ""},
      {"481579840101930880", "", "check digit should be 0"},  // the ISBN-10 part is wrong
      {"48157984000193088A", "", "bad character \"A\" at column 18"},
      {"97847706354881920193006803", "9784770635488", ""},
      {"97847706354881920193006804", "", "second barcode: check digit should be 3"},
      {"97847706354881910193006804", "", "second barcode does not begin with 192"},
      {"97847706354891920193006803", "", "check digit should be 8"},  // the ISBN-13 part is wrong
      {"", "", "wrong length: 0 characters (10, 13, 18 or 26 expected)"},
      {"978486120331", "", "wrong length: 12 characters (10, 13, 18 or 26 expected)"},
      {"97848612033120", "", "wrong length: 14 characters (10, 13, 18 or 26 expected)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(host::CheckBookCode(c.code), c.checked);
    const host::CodeVerdict verdict = host::ExplainBookCode(c.code);
    EXPECT_EQ(verdict.isbn13, c.checked);
    EXPECT_EQ(verdict.reason, c.reason);
  }
}

}  // namespace
}  // namespace tarvo
