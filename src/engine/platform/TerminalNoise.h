#pragma once
// What the libraries under SDL would print on the terminal by themselves at start, caught:
//  - ALSA prints eight lines of errors when there is no sound card. Its messages go through a
//    handler of ours instead (ALSA's own hook, reached through the library SDL loads anyway, so
//    the game does not link it); when no device opens, one line of our own says so.
//  - libwayland prints an error when SDL probes Wayland without an XDG runtime directory. The
//    video driver is chosen so that SDL does not probe what cannot work.
// Quiet (a run that is silent by design: nothing is shown, nobody listens) says nothing at all.
#include <string>

namespace eng::noise {

// The video driver to ask SDL for, from the environment's values (null: unset): "" leaves SDL its
// own choice (or the driver the player named in SDL_VIDEODRIVER), "x11" skips a Wayland that
// cannot connect, "offscreen" when there is no display at all.
std::string chooseVideoDriver(const char* sdlVideoDriver, const char* display, const char* waylandDisplay,
                              const char* xdgRuntimeDir);
// The same from the process environment.
std::string chooseVideoDriver();

// Routes ALSA's messages to the game's log (debug level); harmless where ALSA is not installed.
// Call before SDL's audio starts.
void catchAlsa();
// ALSA messages caught since the start.
long alsaCaught();

void setQuiet(bool quiet);
bool quiet();
// Writes the line on standard error once per launch, unless quiet.
void sayOnce(const std::string& line);

}  // namespace eng::noise
