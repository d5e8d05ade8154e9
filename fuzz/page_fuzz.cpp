// Raw page bytes through the whole parser, via the scratch file it reads, then into a result
// line that must keep its 68 columns however the page was made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/comma_text.h"
#include "store/product_page.h"
#include "dictionaries/dictionaries.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "platform/stop_token.h"
#include "record/book_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = tarvo::fuzz::ScratchPath("page") + "Temp.html";
  static const tarvo::DictionaryFile noAuthors;  // no author dictionary
  tarvo::platform::WriteWholeFile(path, tarvo::fuzz::AsText(data, size));
  tarvo::BookRecord book;
  const tarvo::platform::StatusOr<bool> parsed =
      tarvo::ParseProductPage(path, tarvo::ParseContext{noAuthors, tarvo::platform::StopToken()}, book);
  if (!parsed.ok()) {
    // A page that is not UTF-8 is the one failure; the file was just written and is readable.
    if (parsed.status().kind() != tarvo::platform::StatusKind::kMalformed) __builtin_trap();
    return 0;
  }
  if (!parsed.value()) return 0;
  // The line as the driver writes it.
  tarvo::UseHalfWidthReadings(book);
  const std::string line = tarvo::ResultLine(book);
  if (tarvo::host::SplitCommaText(line).size() != 68) __builtin_trap();
  // Read character by character too: no column may end in half a character, or it would take
  // the comma after it as its second byte.
  if (tarvo::fuzz::ReadColumnsByCharacter(line).size() != 68) __builtin_trap();
  return 0;
}
