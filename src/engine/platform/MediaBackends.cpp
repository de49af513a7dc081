// The media module's backends, as one set for its entry function (or, linked in, for get()).
#include <SDL.h>

#include "engine/audio/AudioMixer.h"
#include "engine/platform/Media.h"
#include "engine/render/GlyphMetrics.h"

namespace eng::media {

namespace {
std::vector<std::string> sdlPreferredLocales() {
  std::vector<std::string> tags;
  if (SDL_Locale* list = SDL_GetPreferredLocales()) {
    for (SDL_Locale* l = list; l->language; ++l) tags.push_back(l->language);
    SDL_free(list);
  }
  return tags;
}
}  // namespace

Backends sdlBackends() {
  Backends b;
  b.openMixer = &openSdlMixer;
  b.measurer = &sdlTextMeasurer;
  b.preferredLocales = &sdlPreferredLocales;
  return b;
}

}  // namespace eng::media
