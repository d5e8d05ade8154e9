#include "store/page_markers.h"

#include <bit>
#include <cstring>

namespace tarvo {

namespace {

constexpr bool EveryMarkerHasTwoBytes() {
  for (const PageMarker& m : kPageMarkers) {
    if (m.text.size() < 2) return false;
  }
  return true;
}
static_assert(EveryMarkerHasTwoBytes());

// For each byte value, the markers that begin with it.
constexpr std::array<MarkerSet, 256> MakeFirstByteTable() {
  std::array<MarkerSet, 256> table{};
  for (unsigned k = 0; k < kMarkerCount; ++k) {
    table[static_cast<unsigned char>(kPageMarkers[k].text[0])] |= Bit(static_cast<MarkerIndex>(k));
  }
  return table;
}
constexpr std::array<MarkerSet, 256> kFirstByte = MakeFirstByteTable();

}  // namespace

// A byte that begins no marker costs one table look-up.
MarkerSet MarkersIn(std::string_view line) {
  MarkerSet found = 0;
  const char* s = line.data();
  const std::size_t n = line.size();
  for (std::size_t p = 0; p + 1 < n; ++p) {  // every marker has two bytes or more
    for (unsigned candidates = kFirstByte[static_cast<unsigned char>(s[p])]; candidates != 0;
         candidates &= candidates - 1) {
      const int k = std::countr_zero(candidates);
      const std::string_view m = kPageMarkers[k].text;
      if (s[p + 1] == m[1] && n - p >= m.size() && std::memcmp(s + p, m.data(), m.size()) == 0) {
        found = static_cast<MarkerSet>(found | (1u << k));
      }
    }
  }
  return found;
}

}  // namespace tarvo
