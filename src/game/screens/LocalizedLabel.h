#pragma once
// Keeps a label's text in step with an entry of a string table for the selected locale, so the
// screens switch language as soon as the drop-down changes it. `line` picks one line of a
// multi-line entry (counted from 0; -1 for the whole entry).
//
// Scene: on an object with an eng::Text.
#include <string>

#include "engine/core/Component.h"

namespace game {

class LocalizedLabel : public eng::Component {
 public:
  static constexpr const char* kTypeName = "LocalizedLabel";
  const char* typeName() const override { return kTypeName; }

  std::string table = "GTStringTable";
  std::string key;
  int line = -1;
  // Written before and after the looked-up text (": ", " 5:00").
  std::string prefix, suffix;

  // The text for the selected locale, as the label shows it.
  std::string currentText() const;
  void refresh();

  void awake() override;
  // A label hidden while the locale changed catches up when it is shown again.
  void onEnable() override;
  void onDestroy() override;
  void reflect(eng::Reflector& r) override;

 private:
  int listenerId_ = 0;
};

}  // namespace game
