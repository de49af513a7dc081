#pragma once
// What needs SDL (the mixer, SDL_ttf's measuring, the system's languages, and above them the
// window) lives in the media module, gobble-media.so, which the binary opens only when something
// asks for it: a headless start maps none of SDL's libraries. The module's one entry function
// hands its backends to install(). The test binaries link the same code in, and get() installs it
// without opening anything.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

namespace eng {

class AudioMixer;
class TextMeasurer;

namespace media {

struct Backends {
  // A mixer on the default output device, or null (logged) when none could be opened.
  std::unique_ptr<AudioMixer> (*openMixer)() = nullptr;
  // SDL_ttf's measuring, kept for the life of the process.
  TextMeasurer* (*measurer)() = nullptr;
  // The system's preferred languages, best first ("fr", "pt_BR").
  std::vector<std::string> (*preferredLocales)() = nullptr;
};

// The backends, the module opened first if it was not yet; null (with the reason in `error`, when
// given) if it cannot be had. A failure is remembered: the module is tried once.
const Backends* get(std::string* error = nullptr);
// Whether the backends are in already (never opens anything).
bool loaded();
// Called by the module's entry function.
void install(const Backends& b);

// The module's entry function, extern "C" bool gobble_media_entry(int abi): it installs its
// backends and says true when it was built for this abi.
inline constexpr const char* kEntryName = "gobble_media_entry";
inline constexpr int kModuleAbi = 1;

// Opens the module and runs its entry function; false with the reason. Defined once per program:
// by dlopen in the game's binary, by a direct call where the module's code is linked in.
bool openModule(std::string& error);

// The places a file that ships with the game (a module, the glyph numbers measured at build time)
// is looked for, in order: beside the binary (a build tree), then the install tree's library folder.
// Empty where the binary's folder is unknown, and where the media code is linked in (SDL_ttf is at
// hand there, and a test binary's folder is no install).
std::vector<std::string> shippedFileCandidates(const std::string& file);

// The game's binary only: opens one of its modules (`file`, beside the binary or in the install
// tree's library folder) and gives the address of its function `entry`; null with the reason.
// A module once opened stays open.
void* openModuleEntry(const std::string& file, const char* entry, std::string& error);

}  // namespace media
}  // namespace eng
