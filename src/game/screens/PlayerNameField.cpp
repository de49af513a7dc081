/*
 * Shows the player's name in an edit field and saves a changed one. addPlayerNameField builds the
 * row and routes the field's end of edit to commit and its value changes to typed. commit trims
 * and judges the text through validate, then hands a new name to the platform, whose callback ends
 * the saving state. sync runs each frame to copy the platform's name back into the field, but
 * holds off while the field has focus or a save is pending.
 */
#include "game/screens/PlayerNameField.h"

#include <algorithm>

#include "engine/render/Image.h"
#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/render/TextFit.h"
#include "engine/time/Time.h"
#include "game/scenes/MainScene.h"
#include "services/Platform.h"

namespace game {

namespace {

// Canvas units: the height the row takes in the panel, and its parts around the row's centre.
constexpr float kRoom = 240;
// Measured from the parts' centres, the caption (60 high) spans 100 to 40, the field 30 to -70 and
// the message (44 high) -73 to -117, so they stay apart and within the 120 either side that kRoom
// opens.
constexpr float kCaptionY = 70, kFieldY = -20, kMessageY = -95;
constexpr float kFieldW = 560, kFieldH = 100;
// The field takes more than a name may hold, so that a long one is refused with a word rather
// than cut off unseen.
constexpr int kFieldChars = 40;

const eng::Color kFieldTint = eng::Color::from255(226, 218, 255);
const eng::Color kMessageInk = eng::Color::from255(200, 60, 90);
const eng::Color kSavedInk = eng::Color::from255(40, 150, 90);

std::string tr(const std::string& key) { return eng::Localization::global().get("GTStringTable", key); }

// A string that ends in the middle of `what` compares unequal, so a cut-off sequence at the end is
// no match.
bool startsWithAt(const std::string& s, size_t i, const char* what) {
  return s.compare(i, std::char_traits<char>::length(what), what) == 0;
}

// Spaces, tabs and the no-break space: what a player may type at the ends without meaning it.
size_t spaceAt(const std::string& s, size_t i) {
  if (s[i] == ' ' || s[i] == '\t') return 1;
  if (startsWithAt(s, i, "\xC2\xA0")) return 2;
  return 0;
}

// The mirror of spaceAt: the bytes of the blank that ends just before `end`, or 0. The checks on
// `end` keep the index from wrapping below zero.
size_t spaceBefore(const std::string& s, size_t end) {
  if (end >= 1 && (s[end - 1] == ' ' || s[end - 1] == '\t')) return 1;
  if (end >= 2 && s.compare(end - 2, 2, "\xC2\xA0") == 0) return 2;
  return 0;
}

}  // namespace

// Moves a and b inwards over whole blanks. For "  Ann " a stops at 2 and b goes from 6 to 5,
// leaving "Ann". A name of blanks alone brings a up to b, so the second loop does not run and the
// verdict is Empty.
PlayerNameField::Verdict PlayerNameField::validate(const std::string& name, std::string* trimmed) {
  size_t a = 0, b = name.size();
  while (a < b) {
    size_t n = spaceAt(name, a);
    if (!n) break;
    a += n;
  }
  while (b > a) {
    size_t n = spaceBefore(name, b);
    if (!n) break;
    b -= n;
  }
  std::string t = name.substr(a, b - a);
  if (trimmed) *trimmed = t;
  if (t.empty()) return Verdict::Empty;
  // Counted by the field's own length function, not in bytes: 24 passes, 25 is refused.
  if (eng::InputField::length(t) > static_cast<size_t>(kMaxNameLength)) return Verdict::TooLong;
  return Verdict::Ok;
}

// The key and its deadline are set even without a label, so messageKey still tells the outcome. An
// empty key hides the label.
void PlayerNameField::say(const std::string& key) {
  messageKey_ = key;
  messageUntil_ = eng::Time::realTime() + kMessageSeconds;
  if (!message) return;
  message->text = key.empty() ? std::string() : tr(key);
  message->color = key == "player_name_saved" ? kSavedInk : kMessageInk;
  message->object()->setActive(!key.empty());
}

// Each path that sends nothing ends in sync, which puts the saved name back once the field has
// lost the focus.
void PlayerNameField::commit(const std::string& text) {
  services::Platform& p = services::Platform::get();
  if (!p.authenticated()) {
    say("player_name_signed_out");
    sync();
    return;
  }
  std::string name;
  Verdict v = validate(text, &name);
  if (v != Verdict::Ok) {
    eng::Log::info("Display name refused: " + std::string(v == Verdict::Empty ? "empty" : "too long"));
    say(v == Verdict::Empty ? "player_name_empty" : "player_name_too_long");
    sync();
    return;
  }
  // Compared after trimming, so adding only a space at the end of the saved name sends no request
  // and shows no message.
  if (name == p.localUser().userName) {
    sync();
    return;
  }
  // Set before the request, so that a callback run inside the call still clears it last. While it
  // is set, sync cannot overwrite the new name with the old one.
  saving_ = true;
  if (field) field->setTextWithoutNotify(name);
  eng::Log::info("Display name: saving '" + name + "'");
  // The answer may come after the row is gone, so the callback holds a reference it can test
  // instead of `this`.
  auto self = refAs<PlayerNameField>();
  p.setDisplayName(name, [self](bool ok) {
    PlayerNameField* me = self.get();
    if (!me) return;
    // Must be cleared before sync, which returns early while a save is pending. After a failure
    // that sync brings the old name back.
    me->saving_ = false;
    me->say(ok ? "player_name_saved" : "player_name_failed");
    me->sync();
  });
}

// Each edit past the limit restarts the message's time. Coming back under the limit clears only
// this message and leaves one such as "player_name_saved" to run out.
void PlayerNameField::typed(const std::string& text) {
  // Said while typing, before the field is left.
  if (validate(text) == Verdict::TooLong)
    say("player_name_too_long");
  else if (messageKey_ == "player_name_too_long")
    say("");
}

// Writing during focus would wipe out what the player is typing. The comparisons avoid setting the
// same text again each frame.
void PlayerNameField::sync() {
  if (!field || field->focused() || saving_) return;
  const services::Platform& p = services::Platform::get();
  const std::string& name = p.localUser().userName;
  if (field->text() != name) field->setTextWithoutNotify(name);
  field->interactable = p.authenticated();
  if (field->placeholder) {
    const std::string hint = p.authenticated() ? std::string() : tr("player_name_signed_out");
    if (field->placeholder->text != hint) field->placeholder->text = hint;
  }
}

// Drops a message left from the last time the row was shown, even if its time has not run out.
void PlayerNameField::onEnable() {
  say("");
  sync();
}

void PlayerNameField::update() {
  if (!messageKey_.empty() && eng::Time::realTime() >= messageUntil_) say("");
  sync();
  if (field) {
    if (auto* bg = field->obj().getComponent<eng::Image>())
      bg->color = field->focused() ? eng::Color(1, 1, 1, 1) : kFieldTint;
  }
}

void PlayerNameField::reflect(eng::Reflector& r) {
  r.readonly("message", [this] { return eng::Json(messageKey_); });
  r.readonly("saving", [this] { return eng::Json(saving_); });
  // Arguments are joined with single spaces, so "Ann" and "Lee" commit "Ann Lee".
  r.op("commit", [this](const eng::Args& a) {
    std::string s;
    for (size_t i = 0; i < a.size(); ++i) s += (i ? " " : "") + a[i];
    commit(s);
  });
}

// Expects the panel's card, title and controls to be in place already, since the gap is worked out
// from their present sizes and positions. Each call opens another gap, so call it once per panel.
PlayerNameField* addPlayerNameField(eng::Object& panel) {
  eng::Object* card = panel.findChild("settingsCard");
  eng::Object* title = panel.findChild("settingsTitle");
  // The gap opens just under the title (or, without one, a little under the card's top).
  const float top = card ? card->rect.h / 2 : 660;
  const float y0 = title ? title->anchoredPosition().y - title->rect.h / 2 - 5 : top - 280;
  for (const auto& child : panel.children()) {
    eng::Object* o = child.get();
    // Backgrounds as large as the card (the veil, the card itself) stay where they are.
    if (o == card || (card && o->hasRect && o->rect.w >= card->rect.w && o->rect.h >= card->rect.h)) continue;
    eng::Vec2 a = o->anchoredPosition();
    // Half the room goes each way: with y0 at 380, a child at 400 moves to 520 and one at 300 to
    // 180. The row is added after this loop, so it is not moved itself.
    o->setAnchoredPosition({a.x, a.y + (a.y > y0 ? kRoom / 2 : -kRoom / 2)});
  }
  if (card) {
    card->setRectSize(card->rect.w, card->rect.h + kRoom);
    // The body has its own rectangle and must grow by the same amount to keep filling the card as
    // before.
    if (eng::Object* body = card->findChild("cardBody")) body->setRectSize(body->rect.w, body->rect.h + kRoom);
  }

  eng::Object* row = panel.addChild("playerNameRow");
  row->setAnchoredPosition({0, y0});
  auto* pnf = row->addComponent<PlayerNameField>();
  eng::Text* caption = ui::addLabel(*row, "playerNameLabel", "player_name", 46, ui::kInk, 700, 60, 0, kCaptionY);
  caption->object()->addComponent<eng::TextFit>()->minFontSize = 24;

  eng::Object* box = ui::addImage(*row, "playerNameField", "panel", kFieldW, kFieldH, 0, kFieldY);
  box->getComponent<eng::Image>()->color = kFieldTint;
  auto* field = box->addComponent<eng::InputField>();
  field->maxLength = kFieldChars;
  field->minFontSize = 20;
  field->label = ui::addLabel(*box, "text", "", 44, ui::kInk, kFieldW - 60, kFieldH - 10, 0, 0);
  field->label->align = eng::TextAlign::Left;
  field->placeholder = ui::addLabel(*box, "placeholder", "", 34, eng::Color(ui::kInk.r, ui::kInk.g, ui::kInk.b, 0.55f),
                                    kFieldW - 60, kFieldH - 10, 0, 0);
  field->placeholder->bold = false;
  field->placeholder->object()->addComponent<eng::TextFit>()->minFontSize = 18;

  eng::Text* message = ui::addLabel(*row, "playerNameMessage", "", 32, kMessageInk, 800, 44, 0, kMessageY);
  message->bold = false;
  message->object()->addComponent<eng::TextFit>()->minFontSize = 16;
  message->object()->setActive(false);

  // Until these links are set, say and sync stop at the null pointers, so the component can exist
  // before its parts do.
  pnf->field = field;
  pnf->message = message;
  auto ref = pnf->refAs<PlayerNameField>();
  field->onEndEdit.push_back([ref](const std::string& text) {
    if (PlayerNameField* p = ref.get()) p->commit(text);
  });
  field->onValueChanged.push_back([ref](const std::string& text) {
    if (PlayerNameField* p = ref.get()) p->typed(text);
  });
  return pnf;
}

}  // namespace game
