// A downloaded page as the plug-in reads it: the one loader for the search page and the product
// page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace tarvo {

// The file's text up to its first NUL, split into lines at CR LF, lone CR and lone LF and joined
// again with CR LF, then decoded from UTF-8 to Shift-JIS and cut at a NUL the decoding produced.
// The decoder sees exactly the joined text, so a sequence cut short by a line end takes the CR as
// its continuation byte. kNotFound when there is no file; kUnreadable when it cannot be read;
// kMalformed (detail "UTF-8 Unknown code.") when it is not UTF-8.
platform::StatusOr<std::string> LoadPageText(const std::string& path);

// The joined text of the lines above, made from the file's text a part at a time: each line end
// (CR LF, lone CR, lone LF) becomes CR LF, and a last line without one gets it. A part may end
// anywhere, also between the CR and the LF of one line end.
class PageListText {
 public:
  void Add(std::string_view part, std::string& out);
  void Finish(std::string& out);

 private:
  bool pendingCr_ = false;  // the last part ended with a CR
  bool open_ = false;       // the last line written has no line end yet
};

// The lines of `text` split as above, as views into it.
std::vector<std::string_view> SplitLineViews(std::string_view text);

}  // namespace tarvo
