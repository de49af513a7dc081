#include "game/screens/WatchBestRun.h"

#include <filesystem>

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
  g_request = mode;
  if (eng::Engine* e = eng::Engine::current()) e->requestQuit();
}

int WatchBestRun::takeRequest() {
  const int m = g_request;
  g_request = -1;
  return m;
}

void WatchBestRun::build(eng::Object& canvas) {
  if (!offered) return;
  for (int m = 0; m < 2; ++m) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(eng::Paths::dataDir() + kFiles[m], ec)) continue;
    // Between the two round buttons at the top, one under the other (reference pixels).
    eng::Object* o = ui::addImage(canvas, kNames[m], "", 520, 64, 0, 870.0f - 80.0f * static_cast<float>(m));
    o->getComponent<eng::Image>()->color = eng::Color(0.05f, 0.03f, 0.14f, 0.55f);
    o->addComponent<eng::Button>()->onClick.push_back([m] { request(m); });
    eng::Text* t = ui::addLabel(*o, "label", kKeys[m], 32, eng::Color(1, 1, 1, 1), 500, 56, 0, 0);
    ui::fitLine(t, 20);
  }
}

}  // namespace game
