/*
 * Runs a script against the running engine, one line at a time. run reads a line, runLine has it
 * parsed into a ScriptCommand and carries it out, and runObjectCommand takes over the commands
 * that act on a named object or component. A failure travels up as false with a reason in why, or
 * as an exception, and run turns either into one message on stderr and status 2. Feeding input and
 * stepping frames are separate commands, so a script decides how many frames pass between its
 * actions.
 */
#include "app/Script.h"

#include "app/PlatformCommands.h"
#include "app/Replay.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

#include "app/ScriptParser.h"
#include "app/Signals.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Controls.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/core/Object.h"
#include "engine/core/Reflect.h"
#include "engine/render/Text.h"
#include "game/scenes/Scenes.h"

namespace app {

// The game's report is filled first, so the four engine values win over any key of the same name
// in it.
std::string stateJson(eng::Engine& e) {
  nlohmann::json j = game::stateReport(e);
  j["scene"] = e.sceneName();
  j["timeScale"] = e.timeScale;
  j["time"] = e.time;
  j["realTime"] = e.realTime;
  return jsonLine(j);
}

// An unknown name is not a failure: the report then holds just the name and found = false. Keys
// that belong to a component appear only when the object has that component.
std::string inspectJson(eng::Engine& e, const std::string& name) {
  nlohmann::json j;
  j["name"] = name;
  eng::Object* o = e.find(name);
  if (!o) {
    j["found"] = false;
    return jsonLine(j);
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
    // A child's text comes without textEnabled and fontSize, which tells it apart from a text of
    // the object itself.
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
  return jsonLine(j);
}

// The commands that act on one named object or component of the running scene.
bool Script::runObjectCommand(const ScriptCommand& c, std::string& why) {
  eng::Engine& e = host_.engine();
  using K = ScriptCommand::Kind;
  switch (c.kind) {
    case K::Click: {
      eng::Object* o = e.find(c.name);
      // The comma operator stores the reason first and then makes false the returned value; the
      // other refusals use the same form.
      if (!o) return why = "no object named '" + printable(c.name) + "'", false;
      auto* sel = o->getComponent<eng::Selectable>();
      if (!sel) return why = "object '" + printable(c.name) + "' has no control", false;
      if (!o->activeInHierarchy()) return why = "control '" + printable(c.name) + "' is not shown", false;
      sel->click();
      break;
    }
    case K::Call: {
      eng::Component* comp = e.findByTypeName(c.type);
      if (!comp) return why = "no component of type " + printable(c.type), false;
      try {
        // A false result is reported as an unknown operation, an exception as bad arguments.
        // Catching it here lets the reason name the operation, which the general handler in run
        // could not do.
        if (!eng::callOp(*comp, c.member, c.args))
          return why = "no operation " + printable(c.type + "." + c.member), false;
      } catch (const std::exception& ex) {
        return why = "bad arguments for " + printable(c.type + "." + c.member) + ": " + ex.what(), false;
      }
      break;
    }
    case K::Set: {
      eng::Component* comp = e.findByTypeName(c.type);
      if (!comp) return why = "no component of type " + printable(c.type), false;
      std::string range;
      // Checked before setField, so a number beyond its limit leaves the field as it was. range
      // holds only the middle of the sentence, such as "takes a number from -1000000 to 1000000".
      if (!checkSetValue(eng::getField(*comp, c.member), c.value, range))
        return why = "field '" + printable(c.member) + "' " + range + ", not '" + printable(c.value) + "'", false;
      if (!eng::setField(*comp, c.member, c.value, &why)) return why = printable(why, 4 * ScriptLimits::kMaxShownBytes), false;
      break;
    }
    case K::Put: {
      // Stays empty without X Y, so that a missing position differs from a given 0 0.
      std::optional<eng::Vec2> at;
      if (c.hasPosition) at = eng::Vec2{static_cast<float>(c.x), static_cast<float>(c.y)};
      if (!game::putBall(c.name, static_cast<int>(c.count), at, why)) return why = printable(why, 4 * ScriptLimits::kMaxShownBytes), false;
      break;
    }
    default:
      break;
  }
  return true;
}

bool Script::runLine(const std::string& raw, std::string& why) {
  ScriptCommand c;
  if (!parseScriptLine(raw, c, why)) return false;
  // Recorded after parsing and before running: a malformed line is not passed on, but a line that
  // fails while it runs is.
  if (SessionReplay* r = SessionReplay::current()) r->scriptAction(raw);
  const std::vector<std::string>& w = c.words;
  eng::Engine& e = host_.engine();
  using K = ScriptCommand::Kind;
  switch (c.kind) {
    case K::None:
      break;
    case K::Scene:
      // Loading an unknown name is logged and ignored by the engine; a script means a real scene.
      if (!e.hasScene(c.name)) return why = "no scene named '" + printable(c.name) + "'", false;
      e.loadScene(c.name);
      // The command itself costs a frame: "scene S" followed by "frames 10" steps 11 frames.
      host_.stepFrame();
      break;
    case K::Frames:
      // Quitting is checked before each frame, so a long wait ends early. That still counts as
      // success, and run then stops with status 0.
      for (long i = 0; i < c.count && !e.quitRequested() && !quitSignalled(); ++i) host_.stepFrame();
      break;
    case K::Seconds: {
      // Rounds up to whole frames, but forgives a tiny rounding error of the division:
      // 60.0000000001 gives 60 frames, not 61, while 60.5 gives 61. Zero seconds step no frame.
      const long n = static_cast<long>(std::ceil(c.seconds / host_.frameSeconds() - 1e-6));
      for (long i = 0; i < n && !e.quitRequested() && !quitSignalled(); ++i) host_.stepFrame();
      break;
    }
    case K::Press:
    case K::Move: {
      // The pointer event is only fed to the input here; the script has to step frames itself
      // afterwards.
      const eng::Vec2 p{static_cast<float>(c.x), static_cast<float>(c.y)};
      if (c.kind == K::Press)
        eng::Input::get().feedPress(p);
      else
        eng::Input::get().feedMove(p);
      break;
    }
    case K::Release:
      eng::Input::get().feedRelease();
      break;
    case K::Click:
    case K::Call:
    case K::Set:
    case K::Put:
      return runObjectCommand(c, why);
    case K::State:
      // std::endl flushes, so a program reading the output through a pipe gets the report at once.
      std::cout << stateJson(e) << std::endl;
      break;
    case K::Inspect:
      std::cout << inspectJson(e, c.name) << std::endl;
      break;
    case K::Screenshot:
      if (!host_.screenshot(c.name)) return why = "no screenshot could be saved to '" + printable(c.name) + "'", false;
      break;
    case K::Quit:
      quit_ = true;
      break;
    case K::Other: {
      bool handled = false;
      // handled decides whose answer counts: a command that was recognised returns its own result
      // and reason, and only an unrecognised one gets the message below.
      const bool ok = runPlatformCommand(host_, w, why, handled);
      if (handled) return ok;
      why = "unknown command '" + printable(w[0]) + "'";
      return false;
    }
  }
  return true;
}

int Script::runSource(const std::string& source) {
  if (source == "-") return run(std::cin);
  std::error_code ec;
  // Some systems open a directory like a file and fail only on reading, so it is refused
  // beforehand. With ec, a missing path does not throw here but falls through to the open below.
  if (std::filesystem::is_directory(source, ec)) {
    std::cerr << "gobble: cannot read script '" << printable(source) << "': it is a directory" << std::endl;
    return 2;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    std::cerr << "gobble: cannot read script '" << printable(source) << "'" << std::endl;
    return 2;
  }
  return run(in);
}

int Script::run(std::istream& in) {
  std::string line;
  bool tooLong = false;
  long n = 0;
  // The quit checks stand before the read, so no further line is taken from the input after a
  // quit.
  while (!quit_ && !host_.engine().quitRequested() && !quitSignalled() && readScriptLine(in, line, tooLong)) {
    // Empty, comment and overlong lines count too, so the number in a message matches the line in
    // the script.
    ++n;
    std::string why;
    bool ok = false;
    if (tooLong) {
      why = "the line is longer than " + std::to_string(ScriptLimits::kMaxLineBytes) + " bytes";
    } else {
      try {
        ok = runLine(line, why);
      } catch (const std::exception& ex) {
        why = std::string("the command failed: ") + ex.what();
      }
    }
    if (!ok) {
      // Quoted safely: cut short, and no raw control bytes or NULs on the terminal.
      std::cerr << "gobble: script line " << n << ": " << printable(why, 4 * ScriptLimits::kMaxShownBytes) << ": "
                << printable(line) << std::endl;
      return 2;
    }
  }
  return 0;
}

}  // namespace app
