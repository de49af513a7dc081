/*
 * Lays out one page of images and labels: the background goes on the root, everything else on a
 * child canvas. The play button ends the page by calling loadPlayScene on the unload component
 * that sits on that canvas.
 */
#include "game/scenes/TestYellowScene.h"

#include "engine/ui/Controls.h"
#include "engine/render/Image.h"
#include "engine/core/Math.h"
#include "engine/render/Text.h"
#include "game/scenes/MainScene.h"
#include "game/screens/unload.h"

namespace game {

void buildTestYellowScene(eng::Object& root) {
  ui::addImage(root, "background", "background_tile", eng::kReferenceWidth, eng::kReferenceHeight, 0, 0);
  eng::Object* canvas = root.addChild("FirstRunCanvas");
  auto* leave = canvas->addComponent<unload>();

  ui::addImage(*canvas, "titleImage", "title", 300, 300, 0, 740);
  eng::Text* title = ui::addLabel(*canvas, "titleText", "", 120, ui::kGold, 900, 150, 0, 545);
  title->text = "Gobble";
  title->outline = 6;

  ui::addImage(*canvas, "howToCard", "panel", 980, 1090, 0, -75);
  ui::fitLine(ui::addLabel(*canvas, "howToTitle", "help_title", 70, ui::kInk, 880, 100, 0, 395), 40);
  // The last row clear of the card's frame (the card ends at -620).
  ui::addHowToPlayRows(*canvas, 250, 175, 36, ui::kInk);

  eng::Object* play = ui::addImage(*canvas, "playButton", "button_play", 540, 200, 0, -735);
  // The handler keeps a reference it resolves at each press instead of the raw pointer, so a press
  // that finds the component gone does nothing.
  auto ref = leave->refAs<unload>();
  play->addComponent<eng::Button>()->onClick.push_back([ref] {
    if (unload* u = ref.get()) u->loadPlayScene();
  });
  ui::fitLine(ui::addLabel(*canvas, "playCaption", "play", 48, eng::Color(1, 1, 1, 1), 600, 70, 0, -875), 28)->outline = 3;
}

}  // namespace game
