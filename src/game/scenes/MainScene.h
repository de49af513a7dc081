#pragma once
// The menu scene "MainScene", and the small layout pieces it shares with the first-run scene.
// Positions and sizes are canvas units (1080 x 1920 portrait reference, origin at the centre, y up).
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Text.h"

namespace game {

void buildMainScene(eng::Object& root);

namespace ui {

// Text colours of the menu: on the pale panels, and the title's gold.
inline const eng::Color kInk = eng::Color::from255(62, 47, 107);
inline const eng::Color kGold = eng::Color::from255(255, 214, 74);

eng::Object* addImage(eng::Object& parent, const std::string& name, const std::string& sprite, float w, float h,
                      float x, float y);
// A label whose text follows the string table entry `key` of GTStringTable (empty key: fixed text).
eng::Text* addLabel(eng::Object& parent, const std::string& name, const std::string& key, float fontSize,
                    eng::Color color, float w, float h, float x, float y);
// One line that shrinks to fit its rectangle (never below minSize) rather than wrap or leave its
// panel: long words, long numbers and the longer languages. Returns the label.
eng::Text* fitLine(eng::Text* t, float minSize = 20);
// Wrapped text that shrinks until each word fits the width whole and the lines fit the height.
eng::Text* fitBox(eng::Text* t, float minSize = 20);
// A full-screen dark veil that also swallows clicks meant for what lies under an open panel.
eng::Object* addVeil(eng::Object& parent, float alpha);
// The how-to-play rows: a picture beside each line of "help_body", the first row at y = top.
void addHowToPlayRows(eng::Object& parent, float top, float step, float fontSize, eng::Color ink);
// A pale card for a panel. Drawn twice over itself: a panel's fade stops just past 0.9 opacity, and
// a single layer would let the menu show through it.
eng::Object* addCard(eng::Object& parent, const std::string& name, float w, float h, float x, float y);

}  // namespace ui

}  // namespace game
