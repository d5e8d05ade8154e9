/*
 * Wraps the platform's wait window for one batch. The constructor hands the platform OnStopPressed
 * with this object as its context, so a press of the button sets stop_ and ends the display. Step
 * and Service only pass through to the platform, and ProgressTally builds the text Step shows.
 */
#include "plugin/wait.h"

#include "platform/platform.h"

namespace tarvo {

WaitWindow::WaitWindow() { platform::CreateWaitWindow(&WaitWindow::OnStopPressed, this); }

WaitWindow::~WaitWindow() { End(); }

void WaitWindow::Step(int position, int total, std::string_view code, std::string_view tally) {
  platform::PumpWaitWindow(position, total, code, tally);
}

std::string ProgressTally(std::size_t found, std::size_t failed, std::size_t done, std::size_t total,
                          std::int64_t elapsedMicroseconds) {
  std::string tally = "found " + std::to_string(found) + ", failed " + std::to_string(failed);
  // No estimate before the first code, once all codes are done, or without a positive elapsed
  // time; this also keeps the division by `done` from being by zero.
  if (done == 0 || done >= total || elapsedMicroseconds <= 0) return tally;
  // Elapsed time is scaled by codes left over codes done: 90000000 µs for 3 of 10 codes gives
  // 90000000*7/3/1000000 = 210 s, shown as (210+30)/60 = 4 min.
  const std::int64_t left =
      elapsedMicroseconds * static_cast<std::int64_t>(total - done) / static_cast<std::int64_t>(done) / 1000000;
  if (left < 60) return tally + ", about " + std::to_string(left < 1 ? 1 : left) + " s left";
  if (left < 2 * 3600) return tally + ", about " + std::to_string((left + 30) / 60) + " min left";
  return tally + ", about " + std::to_string((left + 1800) / 3600) + " h left";
}

void WaitWindow::End() { platform::EndWaitProgress(); }

void WaitWindow::OnStopPressed(void* window) {
  auto* self = static_cast<WaitWindow*>(window);
  self->stop_.store(true);
  self->End();
}

void WaitWindow::Service(void*) { platform::ServiceWaitWindow(); }

}  // namespace tarvo
