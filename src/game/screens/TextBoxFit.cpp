/*
 * Searches downward for a font size at which the label's wrapped text fits its box, and applies
 * it. awake() and update() both go through fit(), which remembers the last text and box and
 * searches again only when one of them differs. fitSize tests each size with widestWord and
 * wrappedLines, which split text with the same helpers and so agree on what a word is.
 */
#include "game/screens/TextBoxFit.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Text.h"
#include "engine/render/TextFit.h"

namespace game {

namespace {

std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, by)) out.push_back(part);
  // std::getline yields no empty part after a final separator, so it is added here: "a\n" gives
  // "a" and "", counted as two lines.
  if (!s.empty() && s.back() == by) out.emplace_back();
  return out;
}

std::vector<std::string> words(const std::string& paragraph) {
  std::vector<std::string> out;
  // Repeated spaces produce empty parts; dropping them makes two words of "a  b".
  for (std::string& w : split(paragraph, ' '))
    if (!w.empty()) out.push_back(std::move(w));
  return out;
}

}  // namespace

int TextBoxFit::wrappedLines(const std::string& text, float fontSize, float width, bool bold) {
  if (text.empty()) return 0;
  int lines = 0;
  for (const std::string& paragraph : split(text, '\n')) {
    std::string line;
    // Starts at 1 so that an empty paragraph still takes up a line.
    int here = 1;
    for (const std::string& w : words(paragraph)) {
      const std::string longer = line.empty() ? w : line + " " + w;
      // The first word is accepted whatever its width; otherwise an overlong one would count an
      // extra, empty line before it.
      if (line.empty() || eng::TextFit::measure(longer, fontSize, bold) <= width) {
        line = longer;
      } else {
        ++here;
        line = w;
      }
    }
    lines += here;
  }
  return lines;
}

float TextBoxFit::widestWord(const std::string& text, float fontSize, bool bold) {
  float widest = 0;
  for (const std::string& paragraph : split(text, '\n'))
    for (const std::string& w : words(paragraph)) widest = std::max(widest, eng::TextFit::measure(w, fontSize, bold));
  return widest;
}

float TextBoxFit::fitSize(const std::string& text, float maxSize, float width, float height, bool bold, float minSize) {
  // Keeps a minimum above maxSize from enlarging the text.
  minSize = std::min(minSize, maxSize);
  // Three lines at size 20 need 3 * 20 * 1.17 = 70.2 units of height.
  auto fits = [&](float size) {
    return widestWord(text, size, bold) <= width &&
           static_cast<float>(wrappedLines(text, size, width, bold)) * size * kLineHeight <= height;
  };
  // Widths grow with the size and so does the number of lines: the first size from the top that
  // fits is the largest.
  for (float s = maxSize; s > minSize; s = std::floor(s * 10.0f - 1.0f) / 10.0f)
    if (fits(s)) return s;
  // Returned without a test, so the text may still overflow at this size.
  return minSize;
}

eng::Text* TextBoxFit::label() const { return object() ? object()->getComponent<eng::Text>() : nullptr; }

void TextBoxFit::fit() {
  eng::Text* t = label();
  if (!t || !object()->hasRect) return;
  // Taken once, before the first shrink; later searches start from it, so a shorter text can grow
  // back.
  if (baseSize_ <= 0) baseSize_ = t->fontSize;
  const float w = object()->rect.w * widthShare, h = object()->rect.h * heightShare;
  // Changing only minFontSize or the bold flag does not cause a refit.
  if (t->text == fittedText_ && w == fittedW_ && h == fittedH_) return;
  fittedText_ = t->text;
  fittedW_ = w;
  fittedH_ = h;
  t->fontSize = fitSize(t->text, baseSize_, w, h, t->bold, minFontSize);
}

void TextBoxFit::awake() { fit(); }

void TextBoxFit::update() { fit(); }

void TextBoxFit::reflect(eng::Reflector& r) {
  r.field("minFontSize", minFontSize);
  r.readonly("fontSize", [this] {
    eng::Text* t = label();
    return eng::Json(t ? t->fontSize : 0.0f);
  });
}

}  // namespace game
