#pragma once
// The words every scene and template is built with: a node with its layout rectangle, a picture, a
// label, a button bound to its handler, the fits that keep text inside its rectangle. Positions and
// sizes are canvas units (1080 x 1920 portrait reference, origin at the centre, y up).
#include <string>
#include <vector>

#include "engine/ui/Controls.h"
#include "engine/render/Image.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Text.h"

namespace game {

namespace ui {

// Text colours of the menu: on the pale panels, and the title's gold.
inline const eng::Color kInk = eng::Color::from255(62, 47, 107);
inline const eng::Color kGold = eng::Color::from255(255, 214, 74);
inline const eng::Color kWhite{1, 1, 1, 1};
// The dark rim of the play screen's labels.
inline const eng::Color kOutline{0.08f, 0.05f, 0.12f, 0.9f};

// A child at an anchored position; with a size, it gets that layout rectangle.
eng::Object* node(eng::Object* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size = {0, 0});
eng::Image* image(eng::Object* o, const std::string& sprite, eng::Color tint = kWhite);
// The play screen's bold label with a dark outline of 8 % of the font size.
eng::Text* label(eng::Object* o, const std::string& text, float size, eng::Color color = kWhite);
eng::ParticleSystem* particles(eng::Object* o, eng::Color c, int burst, float speed, float size, float life);
// Keeps a label in the player's language: the first text is in place before it is first drawn, and
// the component follows the language drop-down.
eng::Text* localized(eng::Text* t, const std::string& key);

eng::Object* addImage(eng::Object& parent, const std::string& name, const std::string& sprite, float w, float h,
                      float x, float y);
// A label whose text follows the string table entry `key` of GTStringTable (empty key: fixed text).
eng::Text* addLabel(eng::Object& parent, const std::string& name, const std::string& key, float fontSize,
                    eng::Color color, float w, float h, float x, float y);
// A button drawn as a picture.
eng::Button* addButton(eng::Object& parent, const std::string& name, const std::string& sprite, float w, float h,
                       float x, float y);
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
// stem0 .. stem6: one picture per sprite set.
std::vector<std::string> spriteSet(const std::string& stem);

// A handler of a behaviour for a button or a hover: typed, and silent once the behaviour is gone.
template <class M>
eng::Callback bind(M* m, void (M::*fn)()) {
  auto ref = m->template refAs<M>();
  return [ref, fn] {
    if (M* p = ref.get()) (p->*fn)();
  };
}

inline void hoverPair(eng::Selectable* s, eng::Callback enter, eng::Callback exit) {
  s->onPointerEnter.push_back(std::move(enter));
  s->onPointerExit.push_back(std::move(exit));
}

}  // namespace ui

}  // namespace game
