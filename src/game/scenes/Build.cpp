/*
 * Builds small pieces of interface under an object the caller supplies and returns pointers to
 * them, so the caller can go on adjusting what was just made. Larger pieces are layered from
 * smaller ones: a button is a picture with a component added, a card is two pictures, and a help
 * row joins pictures, a label and a fit. The functions keep no state of their own; localized text
 * is read from GTStringTable while building, and a LocalizedLabel is left on the object with the
 * same key.
 */
#include "game/scenes/Build.h"

#include "engine/ui/Localization.h"
#include "engine/render/TextFit.h"
#include "game/screens/LocalizedLabel.h"
#include "game/screens/TextBoxFit.h"

namespace game {

namespace ui {

eng::Object* node(eng::Object* parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size) {
  eng::Object* o = parent->addChild(name);
  // One positive dimension is enough to set the rectangle; {0, 0} leaves it as addChild made it.
  if (size.x > 0 || size.y > 0) o->setRectSize(size.x, size.y);
  o->setAnchoredPosition(pos);
  return o;
}

eng::Image* image(eng::Object* o, const std::string& sprite, eng::Color tint) {
  auto* img = o->addComponent<eng::Image>();
  img->sprite = sprite;
  img->color = tint;
  return img;
}

eng::Text* label(eng::Object* o, const std::string& text, float size, eng::Color color) {
  auto* t = o->addComponent<eng::Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  t->bold = true;
  t->outline = size * 0.08f;
  t->outlineColor = kOutline;
  return t;
}

eng::ParticleSystem* particles(eng::Object* o, eng::Color c, int burst, float speed, float size, float life) {
  auto* ps = o->addComponent<eng::ParticleSystem>();
  ps->startColor = c;
  ps->burstCount = burst;
  ps->startSpeed = speed;
  ps->startSize = size;
  ps->lifetime = life;
  return ps;
}

eng::Text* localized(eng::Text* t, const std::string& key) {
  // Replaces whatever text the label had. Each call adds another LocalizedLabel, so call it once
  // per label.
  t->text = eng::Localization::global().get("GTStringTable", key);
  t->object()->addComponent<LocalizedLabel>()->key = key;
  return t;
}

eng::Button* addButton(eng::Object& parent, const std::string& name, const std::string& sprite, float w, float h,
                       float x, float y) {
  eng::Object* o = addImage(parent, name, sprite, w, h, x, y);
  return o->addComponent<eng::Button>();
}

std::vector<std::string> spriteSet(const std::string& stem) {
  // Every picture array holds one entry per sprite set.
  constexpr int kSpriteSets = 7;
  std::vector<std::string> v;
  // The stem carries its own separator: "ball_color_" gives "ball_color_0" to "ball_color_6".
  for (int k = 0; k < kSpriteSets; ++k) v.push_back(stem + std::to_string(k));
  return v;
}


eng::Object* addImage(eng::Object& parent, const std::string& name, const std::string& sprite, float w, float h,
                      float x, float y) {
  eng::Object* o = parent.addChild(name);
  o->setRectSize(w, h);
  o->setAnchoredPosition({x, y});
  // The tint keeps the Image's default; callers that want another colour set it on the component
  // afterwards.
  o->addComponent<eng::Image>()->sprite = sprite;
  return o;
}

eng::Text* addLabel(eng::Object& parent, const std::string& name, const std::string& key, float fontSize,
                    eng::Color color, float w, float h, float x, float y) {
  eng::Object* o = parent.addChild(name);
  o->setRectSize(w, h);
  o->setAnchoredPosition({x, y});
  auto* t = o->addComponent<eng::Text>();
  t->fontSize = fontSize;
  t->color = color;
  // Without a key no LocalizedLabel is added, so the caller sets the text or, as addHowToPlayRows
  // does, adds a component of its own.
  if (!key.empty()) {
    // The first text is in place before the label is first drawn; the component keeps it current.
    t->text = eng::Localization::global().get("GTStringTable", key);
    o->addComponent<LocalizedLabel>()->key = key;
  }
  return t;
}

eng::Text* fitLine(eng::Text* t, float minSize) {
  auto* f = t->object()->addComponent<eng::TextFit>();
  // Set before fit(), which runs at once and needs the limit.
  f->minFontSize = minSize;
  f->fit();
  return t;
}

eng::Text* fitBox(eng::Text* t, float minSize) {
  auto* f = t->object()->addComponent<TextBoxFit>();
  f->minFontSize = minSize;
  f->fit();
  return t;
}

eng::Object* addVeil(eng::Object& parent, float alpha) {
  eng::Object* veil = parent.addChild("veil");
  veil->setRectSize(eng::kReferenceWidth, eng::kReferenceHeight);
  veil->addComponent<eng::Image>()->color = eng::Color(0.05f, 0.03f, 0.14f, alpha);
  veil->addComponent<eng::Button>();  // no handler: it only catches the pointer
  return veil;
}

eng::Object* addCard(eng::Object& parent, const std::string& name, float w, float h, float x, float y) {
  eng::Object* card = addImage(parent, name, "panel", w, h, x, y);
  // With an opaque sprite at 0.9 opacity, one layer lets 10 % through, two only 0.1 x 0.1 = 1 %.
  addImage(*card, "cardBody", "panel", w, h, 0, 0);
  return card;
}

void addHowToPlayRows(eng::Object& parent, float top, float step, float fontSize, eng::Color ink) {
  // One picture per line of the how-to-play text, in the order the lines tell it; a second picture,
  // when there is one, overlaps the first (the hint ring around the plate, a spoiled ball beside a
  // fresh one).
  struct Picture {
    const char* sprite;
    float size, x, y;
  };
  struct Row {
    Picture first, second;
  };
  // Offsets are relative to the row. An empty second picture has a null sprite and is skipped
  // below.
  const Row rows[] = {{{"plate_0", 118, -330, 0}, {"hint_ring", 150, -330, 0}},
                      {{"ball_color_0", 110, -365, 18}, {"ball_grey_0", 90, -295, -28}},
                      {{"ball_killer_0", 130, -330, 0}, {}},
                      {{"jelly", 130, -330, 0}, {}},
                      {{"ball_rainbow", 130, -330, 0}, {}}};
  // The count must match the entries of rows; i also picks the line of the text.
  for (int i = 0; i < 5; ++i) {
    eng::Object* row = parent.addChild("helpRow" + std::to_string(i));
    // Rows go downwards: top 390 and step 200 give 390, 190, -10, -210, -410.
    row->setAnchoredPosition({0, top - step * static_cast<float>(i)});
    // First before second, so that the second is the later sibling and lies on top.
    for (const Picture* p : {&rows[i].first, &rows[i].second})
      if (p->sprite) addImage(*row, p == &rows[i].first ? "picture" : "picture2", p->sprite, p->size, p->size, p->x, p->y);
    // Some room above and below each line: the last row sits close to the card's frame.
    eng::Text* t = addLabel(*row, "line", "", fontSize, ink, 650, step - 36, 95, 0);
    // 650 wide and centred at 95, the box starts at x = -230, just right of the pictures, which
    // end at -250 or before.
    t->align = eng::TextAlign::Left;
    auto* l = t->object()->addComponent<LocalizedLabel>();
    l->key = "help_body";
    l->line = i;
    // Key and line must be set before this call, and the text must be in place before the fit.
    t->text = l->currentText();
    fitBox(t, fontSize * 0.6f);
  }
}

}  // namespace ui

}  // namespace game
