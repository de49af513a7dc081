/*
 * Keeps start-up messages of the audio and video libraries off the terminal. chooseVideoDriver
 * picks a driver from environment values, catchAlsa redirects ALSA's errors to the debug log and
 * counts them, and sayOnce prints the game's own notices unless quiet is set.
 */
#include "engine/platform/TerminalNoise.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "engine/core/Log.h"

namespace eng::noise {

namespace {

std::atomic<long> g_alsaCaught{0};
std::atomic<bool> g_quiet{false};

// An empty variable counts as unset, like a null one.
bool set(const char* v) { return v && *v; }

// ALSA's snd_lib_error_handler_t.
void onAlsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  ++g_alsaCaught;
  // A longer message is cut to 511 characters, as vsnprintf never writes past the buffer.
  char msg[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  Log::debug(std::string("ALSA: ") + (function ? function : "") + ": " + msg + (err ? " (error " + std::to_string(err) + ")" : "") +
             " [" + (file ? file : "") + ":" + std::to_string(line) + "]");
}

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaHandler = int (*)(AlsaHandler);

}  // namespace

std::string chooseVideoDriver(const char* sdlVideoDriver, const char* display, const char* waylandDisplay,
                              const char* xdgRuntimeDir) {
  if (set(sdlVideoDriver)) return "";  // the player's choice
  // Wayland connects through an absolute socket path, or one under the runtime directory.
  const bool wayland = set(waylandDisplay) && (waylandDisplay[0] == '/' || set(xdgRuntimeDir));
  if (wayland) return "";
  // Reached only when Wayland cannot connect: WAYLAND_DISPLAY=wayland-0 without XDG_RUNTIME_DIR,
  // but with DISPLAY=:0, gives "x11".
  if (set(display)) return "x11";
  return "offscreen";
}

std::string chooseVideoDriver() {
  return chooseVideoDriver(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                           std::getenv("XDG_RUNTIME_DIR"));
}

void catchAlsa() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library SDL's ALSA driver opens; kept open, so the handler stays in place.
    void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    // Without the library there is nothing to redirect, and call_once means no later call tries
    // again.
    if (!lib) return;
    if (auto setHandler = reinterpret_cast<SetAlsaHandler>(dlsym(lib, "snd_lib_error_set_handler"))) setHandler(onAlsaError);
  });
}

long alsaCaught() { return g_alsaCaught; }

void setQuiet(bool q) { g_quiet = q; }
bool quiet() { return g_quiet; }

void sayOnce(const std::string& line) {
  static std::mutex m;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> lock(m);
  // Quiet is tested first, so a line suppressed while quiet is not marked as said and can still be
  // printed later.
  if (g_quiet || !said.insert(line).second) return;
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace eng::noise
