#include "plugin/wait.h"

#include "platform/platform.h"

namespace tarvo {

WaitWindow::WaitWindow() { platform::CreateWaitWindow(&WaitWindow::OnStopPressed, this); }

WaitWindow::~WaitWindow() { End(); }

void WaitWindow::Step(int position, int total, std::string_view code) {
  platform::PumpWaitWindow(position, total, code);
}

void WaitWindow::End() { platform::EndWaitProgress(); }

void WaitWindow::OnStopPressed(void* window) {
  auto* self = static_cast<WaitWindow*>(window);
  self->stop_.store(true);
  self->End();
}

}  // namespace tarvo
