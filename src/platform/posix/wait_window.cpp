// The POSIX stand-in for the wait window. While a batch runs, Ctrl-C plays the stop button:
// the signal handler only raises an atomic flag, and the next PumpWaitWindow or
// ServiceWaitWindow (on the batch's own thread) calls the stop callback. When stderr is a
// terminal, one progress line shows position, total, the current code and the batch's tally.
//
// The handler hands the signal on to the handler that was there before the batch (the host
// program's), and puts that one back: the host stops its own work too (the downloads it does for
// the plug-in), and a second Ctrl-C is the host's to handle (without one of its own, it ends the
// program as usual).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/posix/terminal.h"
#include "platform/visible_text.h"

namespace tarvo::platform {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

StopCallback stop_callback = nullptr;
void* stop_context = nullptr;
bool window_open = false;
bool progress_shown = false;
struct sigaction previous_action {};

void OnInterrupt(int signal, siginfo_t* info, void* context) {
  interrupted.store(true);
  ::sigaction(SIGINT, &previous_action, nullptr);  // async-signal-safe
  if ((previous_action.sa_flags & SA_SIGINFO) != 0) {
    if (previous_action.sa_sigaction != nullptr) previous_action.sa_sigaction(signal, info, context);
  } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(signal);
  }
}

// At most 40 characters of a code for the progress line, "…" marking a cut: a code is whatever
// the list held, and a line longer than the terminal could not be cleared. Its control
// characters are shown, not obeyed (an ESC would start a sequence of the terminal's).
std::string CodeForProgress(std::string_view sjis) {
  constexpr std::size_t kCharacters = 40;
  // A character has one or two bytes: these bytes hold more than 40 whenever the code does.
  const std::string utf8 = VisibleControlCharacters(Cp932ToUtf8(sjis.substr(0, 2 * kCharacters + 1)));
  std::size_t i = 0;
  for (std::size_t n = 0; i < utf8.size(); ++n) {
    if (n == kCharacters) return utf8.substr(0, i) + "…";
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return utf8;
}

}  // namespace

namespace posix {

void WriteToStderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ClearProgressLine() {
  if (!progress_shown) return;
  progress_shown = false;
  WriteToStderr("\r\x1b[K");
}

}  // namespace posix

void CreateWaitWindow(StopCallback onStop, void* context) {
  EndWaitProgress();
  stop_callback = onStop;
  stop_context = context;
  interrupted.store(false);
  struct sigaction action {};
  action.sa_sigaction = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  // The handler hands on to `previous_action`: it is read before the handler can run.
  window_open = ::sigaction(SIGINT, nullptr, &previous_action) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void PumpWaitWindow(int position, int total, std::string_view code, std::string_view tally) {
  if (!window_open) return;
  if (interrupted.load()) {
    ServiceWaitWindow();
    return;
  }
  if (::isatty(STDERR_FILENO) != 1) return;
  std::string line = "\r\x1b[Ktarvo: " + std::to_string(position) + "/" + std::to_string(total) + "  " +
                     CodeForProgress(code) + (tally.empty() ? "" : "  " + std::string(tally)) + "  (Ctrl-C stops)";
  posix::WriteToStderr(line);
  progress_shown = true;
}

void ServiceWaitWindow() {
  // Called for every line of a page: a plain load first, the exchange only when there is news.
  if (!window_open || !interrupted.load(std::memory_order_relaxed) || !interrupted.exchange(false)) return;
  posix::ClearProgressLine();
  if (stop_callback != nullptr) stop_callback(stop_context);
}

void EndWaitProgress() {
  posix::ClearProgressLine();
  if (!window_open) return;
  window_open = false;
  ::sigaction(SIGINT, &previous_action, nullptr);
}

}  // namespace tarvo::platform
