// Text for a terminal. A page's text may hold control characters, and a terminal acts on them:
// ESC starts sequences that retitle the window, move the cursor or rewrite what is shown, BEL
// rings. Whatever a program prints to a terminal from a page goes through here first.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::platform {

// `utf8` with every control character but tab and line feed made visible as the six characters
// `\u00XX` (its code point, lower-case hex, as JSON writes it): C0 (U+0000-U+001F, CR included),
// DEL (U+007F) and C1 (U+0080-U+009F). Everything else as it is.
std::string VisibleControlCharacters(std::string_view utf8);

}  // namespace tarvo::platform
