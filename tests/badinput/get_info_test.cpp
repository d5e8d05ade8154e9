// funcGetInfo as a host calls it.
#if defined(TARVO_WITH_SAMPLE_STORE)

#include "badinput/bad_input_fixture.h"

namespace tarvo::test_support {

// funcGetInfo as a host calls it, with buffers of exactly the size it passes: nothing is
// written past them, and only the low 16 bits of the size count.
TEST_F(BadInput, GetInfoWithAnyBufferSize) {
  const auto getInfo = reinterpret_cast<FuncGetInfoType>(
      platform::FindFunction(platform::LoadLibraryAt(TARVO_PLUGIN_PATH).value(), "funcGetInfo"));
  ASSERT_NE(getInfo, nullptr);
  struct Size {
    int bufferSize;
    std::size_t room;     // the bytes the buffers may take
    const char* title;    // what the title buffer holds afterwards (nullptr: untouched)
  };
  const Size sizes[] = {
      {0, 0, nullptr},
      {1, 1, ""},
      {65536, 0, nullptr},  // low 16 bits 0
      {65541, 5, "ISBN"},   // low 16 bits 5
      {256, 256, "ISBN検索 tarvo"},
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.bufferSize);
    // Buffers as large as the size passed (one byte for 0, to see that it stays untouched),
    // on the heap so that AddressSanitizer sees a write past them.
    const std::size_t allocated = std::max<std::size_t>(static_cast<std::size_t>(s.bufferSize), 1);
    std::array<std::unique_ptr<char[]>, 5> b;
    for (auto& buffer : b) {
      buffer = std::make_unique<char[]>(allocated);
      std::memset(buffer.get(), 'Z', allocated);
    }
    getInfo(0, b[0].get(), b[1].get(), b[2].get(), b[3].get(), b[4].get(), s.bufferSize);
    if (s.title == nullptr) {
      for (auto& buffer : b) EXPECT_EQ(buffer[0], 'Z');
      continue;
    }
    EXPECT_EQ(std::string(b[1].get()), platform::Utf8ToCp932(s.title));
    for (auto& buffer : b) {
      EXPECT_LT(std::strlen(buffer.get()), s.room);
      // Past the terminating zero the buffer is as it was.
      const std::size_t end = std::strlen(buffer.get()) + 1;
      for (std::size_t k = end; k < std::min<std::size_t>(allocated, end + 8); ++k) EXPECT_EQ(buffer[k], 'Z');
    }
  }
}

}  // namespace tarvo::test_support

#endif  // TARVO_WITH_SAMPLE_STORE
