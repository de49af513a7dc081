#include "game/screens/WatchBestRun.h"

#include <filesystem>
#include <vector>

#include "engine/ui/Controls.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/platform/Paths.h"
#include "engine/render/Text.h"
#include "game/scenes/MainScene.h"

namespace game {

namespace {
int g_request = -1;
// The same names as the runner's files: DATA_DIR/best-endless.gobrec and best-timed.gobrec.
constexpr const char* kFiles[2] = {"/best-endless.gobrec", "/best-timed.gobrec"};
constexpr const char* kKeys[2] = {"watch_best_endless", "watch_best_timed"};
constexpr const char* kNames[2] = {"watchBestEndlessButton", "watchBestTimedButton"};
}  // namespace

void WatchBestRun::request(int mode) {
  if (replaying) return;
  g_request = mode;
  if (eng::Engine* e = eng::Engine::current()) e->requestQuit();
}

int WatchBestRun::takeRequest() {
  const int m = g_request;
  g_request = -1;
  return m;
}

std::vector<eng::Selectable*> WatchBestRun::build(eng::Object& canvas) {
  std::vector<eng::Selectable*> entries;
  if (!offered) return entries;
  std::vector<int> kept;
  for (int m = 0; m < 2; ++m) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(eng::Paths::dataDir() + kFiles[m], ec)) kept.push_back(m);
  }
  // In the gap between the score card and the play button (reference pixels): side by side, or
  // one alone in the middle.
  const float width = kept.size() > 1 ? 450.0f : 600.0f;
  for (size_t i = 0; i < kept.size(); ++i) {
    const int m = kept[i];
    const float x = kept.size() > 1 ? (i == 0 ? -235.0f : 235.0f) : 0.0f;
    // The menu's rounded panel, as the focus ring and the cards draw it.
    eng::Object* o = ui::addImage(canvas, kNames[m], "panel", width, 84, x, -118);
    o->getComponent<eng::Image>()->color = eng::Color(0.05f, 0.03f, 0.14f, 0.55f);
    eng::Button* b = o->addComponent<eng::Button>();
    b->onClick.push_back([m] { request(m); });
    eng::Text* t = ui::addLabel(*o, "label", kKeys[m], 32, eng::Color(1, 1, 1, 1), width - 30, 64, 0, 0);
    ui::fitLine(t, 20);
    entries.push_back(b);
  }
  return entries;
}

}  // namespace game
