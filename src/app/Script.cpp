#include "app/Script.h"

#include "app/ServicesCommands.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/CanvasGroup.h"
#include "engine/Controls.h"
#include "engine/Image.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Text.h"
#include "game/scenes/Scenes.h"

namespace app {

namespace {

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool toDouble(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

bool toLong(const std::string& s, long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool splitDotted(const std::string& s, std::string& type, std::string& member) {
  auto dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= s.size()) return false;
  type = s.substr(0, dot);
  member = s.substr(dot + 1);
  return true;
}

}  // namespace

std::string stateJson(eng::Engine& e) {
  nlohmann::json j = game::stateReport(e);
  j["scene"] = e.sceneName();
  j["timeScale"] = e.timeScale;
  j["time"] = e.time;
  j["realTime"] = e.realTime;
  return j.dump();
}

std::string inspectJson(eng::Engine& e, const std::string& name) {
  nlohmann::json j;
  j["name"] = name;
  eng::Object* o = e.find(name);
  if (!o) {
    j["found"] = false;
    return j.dump();
  }
  j["active"] = o->activeInHierarchy();
  j["tag"] = o->tag();
  eng::Vec3 p = o->worldPosition();
  j["position"] = {p.x, p.y, p.z};
  j["scale"] = {o->localScale.x, o->localScale.y, o->localScale.z};
  j["rotation"] = o->worldRotationZ();
  if (o->hasRect) {
    eng::Vec2 a = o->anchoredPosition();
    j["rect"] = {{"w", o->rect.w}, {"h", o->rect.h}, {"x", a.x}, {"y", a.y}};
  } else {
    j["rect"] = nullptr;
  }
  if (auto* t = o->getComponent<eng::Text>()) {
    j["text"] = t->text;
    j["textEnabled"] = t->enabled();
    j["fontSize"] = t->fontSize;
  } else if (auto* tc = o->getComponentInChildren<eng::Text>()) {
    j["text"] = tc->text;
  }
  if (auto* img = o->getComponent<eng::Image>()) {
    j["tint"] = eng::toJson(img->color);
    j["sprite"] = img->sprite;
    if (img->radialFill) j["fillAmount"] = img->fillAmount;
  }
  if (auto* g = o->getComponent<eng::CanvasGroup>()) j["alpha"] = g->alpha;
  nlohmann::json kids = nlohmann::json::array();
  for (size_t i = 0; i < o->childCount(); ++i) kids.push_back(o->child(i)->name());
  j["children"] = kids;
  if (auto* a = o->getComponent<eng::AudioSource>()) {
    j["playing"] = a->isPlaying();
    j["paused"] = a->isPaused();
    j["volume"] = a->volume;
    j["clip"] = a->clip;
  }
  if (auto* tg = o->getComponent<eng::Toggle>()) j["isOn"] = tg->isOn;
  if (auto* dd = o->getComponent<eng::Dropdown>()) {
    j["value"] = dd->value;
    j["options"] = dd->options;
    j["interactable"] = dd->interactable;
  }
  return j.dump();
}

bool Script::runLine(const std::string& raw, std::string& why) {
  std::string line = raw.substr(0, raw.find('#'));
  auto w = words(line);
  if (w.empty()) return true;
  eng::Engine& e = host_.engine();
  const std::string& cmd = w[0];
  auto need = [&](size_t lo, size_t hi) {
    if (w.size() - 1 < lo || w.size() - 1 > hi) {
      why = "'" + cmd + "' takes " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
            " argument(s)";
      return false;
    }
    return true;
  };
  if (cmd == "scene") {
    if (!need(1, 1)) return false;
    e.loadScene(w[1]);
    host_.stepFrame();
  } else if (cmd == "frames") {
    long n;
    if (!need(1, 1)) return false;
    if (!toLong(w[1], n) || n < 0) return why = "frames needs a whole number of at least 0", false;
    for (long i = 0; i < n && !e.quitRequested(); ++i) host_.stepFrame();
  } else if (cmd == "seconds") {
    double s;
    if (!need(1, 1)) return false;
    if (!toDouble(w[1], s) || s < 0) return why = "seconds needs a number of at least 0", false;
    long n = static_cast<long>(std::ceil(s / host_.frameSeconds() - 1e-6));
    for (long i = 0; i < n && !e.quitRequested(); ++i) host_.stepFrame();
  } else if (cmd == "press" || cmd == "move") {
    double x, y;
    if (!need(2, 2)) return false;
    if (!toDouble(w[1], x) || !toDouble(w[2], y)) return why = cmd + " needs two numbers (pixels)", false;
    eng::Vec2 p{static_cast<float>(x), static_cast<float>(y)};
    if (cmd == "press")
      eng::Input::get().feedPress(p);
    else
      eng::Input::get().feedMove(p);
  } else if (cmd == "release") {
    if (!need(0, 0)) return false;
    eng::Input::get().feedRelease();
  } else if (cmd == "click") {
    if (!need(1, 1)) return false;
    eng::Object* o = e.find(w[1]);
    if (!o) return why = "no object named '" + w[1] + "'", false;
    auto* sel = o->getComponent<eng::Selectable>();
    if (!sel) return why = "object '" + w[1] + "' has no control", false;
    if (!o->activeInHierarchy()) return why = "control '" + w[1] + "' is not shown", false;
    sel->click();
  } else if (cmd == "call") {
    if (w.size() < 2) return why = "call needs TYPE.OPERATION", false;
    std::string type, op;
    if (!splitDotted(w[1], type, op)) return why = "call needs TYPE.OPERATION, not '" + w[1] + "'", false;
    eng::Component* c = e.findByTypeName(type);
    if (!c) return why = "no component of type " + type, false;
    eng::Args args(w.begin() + 2, w.end());
    try {
      if (!eng::callOp(*c, op, args)) return why = "no operation " + type + "." + op, false;
    } catch (const std::exception& ex) {
      return why = "bad arguments for " + type + "." + op + ": " + ex.what(), false;
    }
  } else if (cmd == "set") {
    if (w.size() < 3) return why = "set needs TYPE.FIELD VALUE", false;
    std::string type, field;
    if (!splitDotted(w[1], type, field)) return why = "set needs TYPE.FIELD, not '" + w[1] + "'", false;
    eng::Component* c = e.findByTypeName(type);
    if (!c) return why = "no component of type " + type, false;
    std::string value = line.substr(line.find(w[1]) + w[1].size());
    value = value.substr(value.find_first_not_of(" \t"));
    value = value.substr(0, value.find_last_not_of(" \t\r") + 1);
    if (!eng::setField(*c, field, value, &why)) return false;
  } else if (cmd == "put") {
    if (w.size() != 3 && w.size() != 5) return why = "put takes TAG N [X Y]", false;
    long n;
    if (!toLong(w[2], n)) return why = "put needs a whole number", false;
    std::optional<eng::Vec2> at;
    if (w.size() == 5) {
      double x, y;
      if (!toDouble(w[3], x) || !toDouble(w[4], y)) return why = "put needs two numbers for X Y", false;
      at = eng::Vec2{static_cast<float>(x), static_cast<float>(y)};
    }
    if (!game::putBall(w[1], static_cast<int>(n), at, why)) return false;
  } else if (cmd == "state") {
    if (!need(0, 0)) return false;
    std::cout << stateJson(e) << std::endl;
  } else if (cmd == "inspect") {
    if (!need(1, 1)) return false;
    std::cout << inspectJson(e, w[1]) << std::endl;
  } else if (cmd == "screenshot") {
    if (!need(1, 1)) return false;
    if (!host_.screenshot(w[1])) return why = "no screenshot could be saved to '" + w[1] + "'", false;
  } else if (cmd == "quit") {
    if (!need(0, 0)) return false;
    quit_ = true;
  } else {
    bool handled = false;
    const bool ok = runServicesCommand(host_, w, why, handled);
    if (handled) return ok;
    why = "unknown command '" + cmd + "'";
    return false;
  }
  return true;
}

int Script::runSource(const std::string& source) {
  if (source == "-") return run(std::cin);
  std::ifstream in(source);
  if (!in) {
    std::cerr << "gobble: cannot read script '" << source << "'" << std::endl;
    return 2;
  }
  return run(in);
}

int Script::run(std::istream& in) {
  std::string line;
  int n = 0;
  while (!quit_ && !host_.engine().quitRequested() && std::getline(in, line)) {
    ++n;
    std::string why;
    if (!runLine(line, why)) {
      std::cerr << "gobble: script line " << n << ": " << why << ": " << line << std::endl;
      return 2;
    }
  }
  return 0;
}

}  // namespace app
