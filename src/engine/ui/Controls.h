#pragma once
// UI controls: a button, a toggle and a drop-down, each reacting to the primary pointer through
// the UI system (click = press and release over the control; enter/exit as the pointer hovers).
// Hit testing uses the object's layout rectangle in world space.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace eng {

using Callback = std::function<void()>;

class Selectable : public Component {
 public:
  bool interactable = true;
  std::vector<Callback> onPointerEnter;
  std::vector<Callback> onPointerExit;
  bool hovered = false;  // kept by the UI system
  // A click as the pointer gives it (the UI system and the runners' `click`).
  virtual void click() = 0;
  static void fire(const std::vector<Callback>& cbs) {
    auto copy = cbs;
    for (auto& c : copy)
      if (c) c();
  }
};

class Button : public Selectable {
 public:
  const char* typeName() const override { return "Button"; }
  std::vector<Callback> onClick;
  void click() override {
    if (interactable) fire(onClick);
  }
};

class Toggle : public Selectable {
 public:
  const char* typeName() const override { return "Toggle"; }
  bool isOn = true;
  std::vector<std::function<void(bool)>> onValueChanged;
  void setIsOn(bool on) {
    if (on == isOn) return;
    isOn = on;
    auto copy = onValueChanged;
    for (auto& c : copy)
      if (c) c(isOn);
  }
  void setIsOnWithoutNotify(bool on) { isOn = on; }
  void click() override {
    if (interactable) setIsOn(!isOn);
  }
  void reflect(Reflector& r) override { r.field("isOn", isOn); }
};

// A drop-down: clicking it steps to the next option (a desktop-friendly stand-in for a list popup;
// the UI system may also open a list). `value` is the index of the chosen option.
class Dropdown : public Selectable {
 public:
  const char* typeName() const override { return "Dropdown"; }
  std::vector<std::string> options;
  int value = 0;
  bool open = false;  // the option list is shown
  std::vector<std::function<void(int)>> onValueChanged;
  void setValue(int v) {
    if (options.empty() || v < 0 || v >= static_cast<int>(options.size()) || v == value) return;
    value = v;
    auto copy = onValueChanged;
    for (auto& c : copy)
      if (c) c(value);
  }
  void setValueWithoutNotify(int v) { value = v; }
  void click() override {
    if (interactable && !options.empty()) setValue((value + 1) % static_cast<int>(options.size()));
  }
  void reflect(Reflector& r) override {
    r.field("value", value);
    r.op("select", [this](const Args& a) {
      if (!a.empty()) setValue(std::stoi(a[0]));
    });
  }
};

}  // namespace eng
