#include "engine/render/Assets.h"

#include "engine/core/BuildInfo.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "engine/platform/Paths.h"

namespace eng {

namespace {

std::string& overrideRoot() {
  static std::string dir;
  return dir;
}

bool exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// The first candidate that exists, else the first one (the preferred form).
std::string firstExisting(const std::string& stem, std::initializer_list<const char*> exts) {
  for (const char* e : exts)
    if (exists(stem + e)) return stem + e;
  return stem + *exts.begin();
}

std::string matchFont(bool bold) {
  std::string found;
  // A private configuration, released after the lookup: nothing of fontconfig stays behind.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return found;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  if (FcPattern* m = FcFontMatch(config, pat, &res)) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    // fontconfig always answers with something; only a DejaVu Sans face keeps the look intended.
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(m, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(family)) == "DejaVu Sans")
      found = reinterpret_cast<const char*>(file);
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  FcConfigDestroy(config);
  return found;
}

}  // namespace

std::string Assets::root() {
  if (!overrideRoot().empty()) return overrideRoot();
  if (const char* env = std::getenv("GOBBLE_ASSETS"); env && *env) return env;
  return Paths::defaultAssetDir(sourceAssetDir());
}

void Assets::setRoot(const std::string& dir) { overrideRoot() = dir; }

std::string Assets::image(const std::string& name) { return firstExisting(root() + "/images/" + name, {".svg", ".png"}); }

std::string Assets::audio(const std::string& name) { return firstExisting(root() + "/audio/" + name, {".ogg", ".wav"}); }

std::string Assets::strings(const std::string& name) { return root() + "/strings/" + name + ".json"; }

std::string Assets::fontPath(bool bold) {
  static std::mutex m;
  static std::string cached[2];
  static bool looked[2] = {false, false};
  std::lock_guard<std::mutex> lock(m);
  int i = bold ? 1 : 0;
  if (!looked[i]) {
    looked[i] = true;
    // The package's own file where it is: asking fontconfig loads its whole configuration and
    // cache first (milliseconds of a cold start).
    const char* usual = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    cached[i] = exists(usual) ? usual : matchFont(bold);
    if (cached[i].empty() || !exists(cached[i])) cached[i] = usual;
  }
  return cached[i];
}

}  // namespace eng
