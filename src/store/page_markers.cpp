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

// For each byte value, the markers whose byte `at` (0 or 1) it is.
constexpr std::array<MarkerSet, 256> MakeByteTable(std::size_t at) {
  std::array<MarkerSet, 256> table{};
  for (unsigned k = 0; k < kMarkerCount; ++k) {
    table[static_cast<unsigned char>(kPageMarkers[k].text[at])] |= Bit(static_cast<MarkerIndex>(k));
  }
  return table;
}
constexpr std::array<MarkerSet, 256> kFirstByte = MakeByteTable(0);
constexpr std::array<MarkerSet, 256> kSecondByte = MakeByteTable(1);

}  // namespace

// A pair of bytes that begins no marker costs two table look-ups (a line of "<", or of the lead
// byte that several markers share, stops nowhere); a marker already found is not tested again.
MarkerSet MarkersIn(std::string_view line) {
  MarkerSet found = 0;
  const char* s = line.data();
  const std::size_t n = line.size();
  for (std::size_t p = 0; p + 1 < n; ++p) {  // every marker has two bytes or more
    for (unsigned candidates = kFirstByte[static_cast<unsigned char>(s[p])] &
                               kSecondByte[static_cast<unsigned char>(s[p + 1])] & ~unsigned{found};
         candidates != 0; candidates &= candidates - 1) {
      const int k = std::countr_zero(candidates);
      const std::string_view m = kPageMarkers[k].text;
      if (n - p >= m.size() && std::memcmp(s + p, m.data(), m.size()) == 0) {
        found = static_cast<MarkerSet>(found | (1u << k));
      }
    }
  }
  return found;
}

}  // namespace tarvo
