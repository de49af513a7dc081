// The start-up check's list of files against what the game really uses: every picture and sound of
// every scene and template must be on it, and every file on it must be in the game's assets.
#include "app/RequiredAssets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/audio/AudioSource.h"
#include "engine/core/BuildInfo.h"
#include "engine/render/Image.h"
#include "engine/core/Reflect.h"
#include "game/GameFixture.h"
#include "game/mainball/MainBallMovement.h"
#include "game/mainball/MonoSoundPlayer.h"
#include "game/scenes/PlayTemplates.h"
#include "game/spawning/FallingBallSpawner.h"

namespace {

namespace fs = std::filesystem;

const fs::path kAssets = eng::sourceAssetDir();

bool isImage(const std::string& n) {
  return !n.empty() && (fs::exists(kAssets / "images" / (n + ".svg")) || fs::exists(kAssets / "images" / (n + ".png")));
}
bool isSound(const std::string& n) {
  return !n.empty() && (fs::exists(kAssets / "audio" / (n + ".ogg")) || fs::exists(kAssets / "audio" / (n + ".wav")));
}

class RequiredAssets : public gametest::GameFixture {
 protected:
  // Every picture and sound name the live components hold: drawn pictures, clips, and the names
  // behaviours keep in fields to show or play later.
  void collect() {
    for (eng::Component* c : engine->components()) {
      if (!c) continue;
      if (auto* img = dynamic_cast<eng::Image*>(c)) addImage(img->sprite);
      if (auto* a = dynamic_cast<eng::AudioSource*>(c)) addSound(a->clip);
      if (auto* m = dynamic_cast<game::MonoSoundPlayer*>(c))
        for (const std::string& s : {m->ballVoraxSound1, m->ballVoraxSound2, m->ballVoraxSound3, m->ballCrashSound})
          addSound(s);
      if (auto* f = dynamic_cast<game::FallingBallSpawner*>(c))
        for (const auto* set : {&f->possibleSprites, &f->possibleFoulSprites, &f->possibleKillerSprites})
          for (const std::string& s : *set) addImage(s);
      if (auto* m = dynamic_cast<game::MainBallMovement*>(c)) {
        for (const std::string& s : m->possiblePlateFood) addImage(s);
        // The fourth burst frame is set but never shown.
        for (const std::string& s : {m->greyBallImage, m->ballDisappearingImage1, m->ballDisappearingImage2,
                                     m->ballDisappearingImage3, m->ballDisappearingImage5})
          addImage(s);
      }
      // Any other text field that names a picture or a sound.
      const eng::Json fields = eng::dumpFields(*c);
      for (const auto& [key, v] : fields.items()) {
        if (!v.is_string()) continue;
        const std::string s = v.get<std::string>();
        if (key.find("ballDisappearingImage4") != std::string::npos) continue;
        if (isImage(s) && key != "tag" && key != "name") images.insert(s);
        if (isSound(s) && key != "tag" && key != "name") sounds.insert(s);
      }
    }
  }
  void addImage(const std::string& s) {
    if (!s.empty()) images.insert(s);
  }
  void addSound(const std::string& s) {
    if (!s.empty()) sounds.insert(s);
  }
  std::set<std::string> images, sounds;
};

TEST_F(RequiredAssets, ListEverythingTheScenesAndTemplatesUse) {
  game::boot(*engine);
  frames(1);
  gm().tutorialDone = false;  // the first-run lesson's balls and panels too
  for (const char* scene : {"MainScene", "PlayScene", "test_yellow"}) {
    engine->loadSceneNow(scene);
    frames(3);
    collect();
    for (const char* path : {game::kColorBallTemplate, game::kGreyBallTemplate, game::kRainbowTemplate,
                             game::kKillerTemplate, game::kTutorialColorBallTemplate, game::kTutorialGreyBallTemplate,
                             game::kExplosionTemplate, "audio/AudioSource_2", "audio/AudioSource_rainbow"})
      ASSERT_NE(engine->instantiate(path), nullptr) << path;
    frames(1);
    collect();
  }
  const auto& listedImages = app::requiredImages();
  const auto& listedSounds = app::requiredSounds();
  ASSERT_GT(images.size(), 20u) << "the walk found the pictures";
  for (const std::string& n : images)
    EXPECT_NE(std::find(listedImages.begin(), listedImages.end(), n), listedImages.end()) << "picture not listed: " << n;
  for (const std::string& n : sounds)
    EXPECT_NE(std::find(listedSounds.begin(), listedSounds.end(), n), listedSounds.end()) << "sound not listed: " << n;
  for (const std::string& n : listedImages) EXPECT_TRUE(isImage(n)) << "listed but not in assets/images: " << n;
  for (const std::string& n : listedSounds) EXPECT_TRUE(isSound(n)) << "listed but not in assets/audio: " << n;
  for (const std::string& n : app::requiredStringTables())
    EXPECT_TRUE(fs::is_regular_file(kAssets / "strings" / (n + ".json"))) << n;
}

TEST_F(RequiredAssets, TheGamesOwnDirectoryPassesTheCheck) {
  std::string why;
  EXPECT_TRUE(app::checkRequiredAssets(why)) << why;
}

}  // namespace
