#include "settings/store_setting.h"

#include <cstdlib>

#include "settings/number.h"
#include "settings/table.h"
#include "sjis/text.h"

namespace tarvo {

StoreSetting ResolveStoreSetting(const SettingSources& sources) {
  const SettingRow& row = Setting(kStoreUrlSetting);
  StoreSetting setting;
  std::string where;
  setting.problem = LookUp(row, sources, [&](const FoundValue& found) {
    setting.url = found.text;
    setting.source = found.source;
    where = found.name + found.place;
    // The first value found is taken unchecked, so an address that will not do is still used and
    // only warned of.
    return true;
  });
  if (setting.source.empty()) {
    // No source gave an address: the default is used, and it is not checked.
    setting.url = row.defaultText;
    return setting;
  }
  if (const std::string problem = StoreUrlProblem(setting.url); !problem.empty()) {
    setting.warning = "Store address \"" + AddressForMessage(setting.url) + "\" (" + where + "): " + problem;
  }
  return setting;
}

std::string StoreSetting::BaseUrl() const {
  std::string base = url;
  while (EndsWith(base, "/")) base.pop_back();
  return base;
}

namespace {

// Where the part after "scheme://" ends: at the path, the query or the fragment.
std::size_t AuthorityEnd(std::string_view url, std::size_t start) {
  const std::size_t end = url.find_first_of("/?#", start);
  return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

std::string StoreUrlProblem(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return "a space or control character";
  }
  const std::size_t colon = url.find("://");
  // Without "://" the scheme is empty and refused below, so past that check `colon` is a real
  // position.
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  for (char& c : scheme) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (scheme != "http" && scheme != "https") return "scheme other than http or https";
  const std::size_t start = colon + 3;
  std::string_view authority = url.substr(start, AuthorityEnd(url, start) - start);
  // A password's "@" must be percent-encoded: unencoded, the download would take the rest of the
  // password and the host for the host.
  if (authority.find('@') != authority.rfind('@')) {
    return "two \"@\" before the host (in a user name or password, write \"@\" as %40)";
  }
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return "no host";
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
  } else if (const std::size_t portColon = host.rfind(':'); portColon != std::string_view::npos) {
    port = host.substr(portColon);
    host = host.substr(0, portColon);
  }
  if (host.empty()) return "no host";
  if (!port.empty()) {
    // Anything but ":" and digits is refused, and so is a bare ":"; "[::1]x" gives "port not a
    // number".
    if (port.front() != ':' || port.size() == 1 ||
        port.substr(1).find_first_not_of("0123456789") != std::string_view::npos) {
      return "port not a number";
    }
    // The size test comes first, so strtol sees at most five digits; ":123456" is refused on size
    // alone.
    if (port.size() > 6 || std::strtol(std::string(port.substr(1)).c_str(), nullptr, 10) > 65535) {
      return "port beyond 65535";
    }
  }
  return {};
}

std::string AddressForMessage(std::string_view url) {
  std::string shown = UrlWithoutCredentials(url);
  // A password with an unencoded "/", "?" or "#" ends the host early ("port not a number"), and
  // the rest of it is still there: whatever stands before the last "@" is left out.
  if (const std::size_t colon = shown.find("://"); colon != std::string::npos) {
    if (const std::size_t at = shown.rfind('@'); at != std::string::npos && at > colon) {
      shown.replace(colon + 3, at + 1 - colon - 3, "...@");
    }
  }
  return shown;
}

std::string UrlWithoutCredentials(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return std::string(url);
  const std::size_t start = colon + 3;
  const std::string_view authority = url.substr(start, AuthorityEnd(url, start) - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)).append(url.substr(start + at + 1));
}

IntervalSetting ResolveMinInterval(const SettingSources& sources) {
  // The interval is read like any other number row, and its fields are moved into IntervalSetting.
  NumberSetting number = ReadNumber(Setting(kMinIntervalSetting), sources);
  IntervalSetting setting;
  setting.milliseconds = number.value;
  setting.source = std::move(number.source);
  setting.problem = std::move(number.problem);
  setting.warning = std::move(number.warning);
  return setting;
}

}  // namespace tarvo
