/*
 * Builds a dimmed band with a text child, then attaches the component that keeps the wording
 * current and times the display. When time is up the object is deactivated, not destroyed.
 */
#include "game/core/SaveNotice.h"

#include "engine/render/Image.h"
#include "engine/ui/Localization.h"
#include "engine/core/Reflect.h"
#include "engine/render/Text.h"
#include "engine/time/Time.h"

namespace game {

namespace {
// Canvas units: a band across the top of the 1080 x 1920 screen, clear of the score bar.
constexpr float kWidth = 1000, kHeight = 190, kY = 700;
}  // namespace

SaveNotice* SaveNotice::create(eng::Object& parent) {
  eng::Object* o = parent.addChild("saveNotice");
  o->setRectSize(kWidth, kHeight);
  o->setAnchoredPosition({0, kY});
  auto* back = o->addComponent<eng::Image>();
  back->color = eng::Color(0.05f, 0.03f, 0.14f, 0.85f);
  back->raycastTarget = false;
  back->layer = kLayer;
  eng::Object* line = o->addChild("saveNoticeText");
  line->setRectSize(kWidth - 60, kHeight - 30);
  auto* t = line->addComponent<eng::Text>();
  t->fontSize = 44;
  t->color = eng::Color(1, 0.93f, 0.55f, 1);
  // One layer above the band, so the text draws over it.
  t->layer = kLayer + 1;
  t->text = eng::Localization::global().get(kTable, kKey);
  auto* notice = o->addComponent<SaveNotice>();
  notice->line = t;
  return notice;
}

std::string SaveNotice::currentText() const { return eng::Localization::global().get(kTable, kKey); }

void SaveNotice::start() { shownAt_ = eng::Time::realTime(); }

void SaveNotice::update() {
  // Follows a change of language while it is up.
  if (line) {
    const std::string now = currentText();
    // Assigned only when the wording differs, so an unchanged language leaves the text untouched.
    if (line->text != now) line->text = now;
  }
  // The initial -1 means the clock has not started, so the notice cannot expire before start().
  // Shown at 20 s, it hides on the first update at or after 26 s.
  if (shownAt_ >= 0 && eng::Time::realTime() - shownAt_ >= kShowSeconds) obj().setActive(false);
}

void SaveNotice::reflect(eng::Reflector& r) {
  r.readonly("text", [this] { return eng::Json(currentText()); });
}

}  // namespace game
