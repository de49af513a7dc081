#pragma once
// Carries out a continue one frame after it was asked for: the button handler only raises the
// request, and the music, the run flags and with them the falling balls and the spawner come back in
// this manager's next per-frame step. Game-wide: reached through AdvMgr::Instance(), which creates
// it on first use and is null once the application is ending.
#include "game/core/Singleton.h"

namespace game {

class AdvMgr : public Singleton<AdvMgr> {
 public:
  static constexpr const char* kTypeName = "AdvMgr";
  const char* typeName() const override { return kTypeName; }

  // A continue is pending: set by the play screen, cleared here once carried out.
  bool resumeBackMusic = false;

  void update() override;
  void reflect(eng::Reflector& r) override;
};

}  // namespace game
