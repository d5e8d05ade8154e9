// The monotonic clock (the performance counter) and sleeping.
#include "platform/win32/windows_api.h"

#include "platform/platform.h"

namespace tarvo::platform {

std::int64_t WallClockSeconds() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t units = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(units / 10000000u) - 11644473600;  // from 1601 to 1970
}

std::int64_t MonotonicMicroseconds() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    ::QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  const std::int64_t ticks = now.QuadPart;
  // Whole seconds and the rest apart, so that the product cannot overflow.
  return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

void SleepMicroseconds(std::int64_t microseconds) {
  if (microseconds <= 0) return;
  // Sleep may wake up to one timer tick early: sleep again until the deadline has passed.
  const std::int64_t deadline = MonotonicMicroseconds() + microseconds;
  for (std::int64_t left = microseconds; left > 0; left = deadline - MonotonicMicroseconds()) {
    ::Sleep(static_cast<DWORD>((left + 999) / 1000));
  }
}

}  // namespace tarvo::platform
