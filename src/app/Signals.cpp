#include "app/Signals.h"

#include <csignal>
#include <initializer_list>

namespace app {

namespace {
volatile std::sig_atomic_t g_quit = 0;

extern "C" void onQuitSignal(int) { g_quit = 1; }
}  // namespace

void installQuitSignals() {
  struct sigaction sa {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a script read blocked on standard input returns, and the run ends at once.
  sa.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool quitSignalled() { return g_quit != 0; }

}  // namespace app
