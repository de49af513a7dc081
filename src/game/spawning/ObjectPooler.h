#pragma once
// The pool of ordinary coloured and grey balls: built hidden when the play scene starts and reused
// in rotation; nothing is destroyed during play.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace game {

struct ObjectPoolItem {
  std::string objectToPool;  // template path ("Prefabs/ColorBall"); its tag is the pool's key
  std::string tag;           // the template's tag
  int amountToPool = 0;
  bool shouldExpand = false;
};

class ObjectPooler : public eng::Component {
 public:
  static constexpr const char* kTypeName = "ObjectPooler";
  const char* typeName() const override { return kTypeName; }
  static inline ObjectPooler* SharedInstance = nullptr;
  std::vector<ObjectPoolItem> itemsToPool;
  std::vector<eng::Object*> pooledObjects;
  int lastInstanceUsed = -1;
  eng::Vec2 screenBounds;
  eng::Object* colorBallObj = nullptr;  // spawn-line reference ball

  // A hidden ball with the tag, placed on the spawn line, or null. Still hidden.
  eng::Object* GetPooledObject(const std::string& tag);
  // Builds the pool once (the scene's start does it; a request that comes first does it too, so
  // the order in which behaviours start cannot leave the spawner with an empty pool).
  void build();

  void awake() override;
  void start() override;
  void onDestroy() override;
  void reflect(eng::Reflector& r) override;

 private:
  void place(eng::Object* ball);
  eng::Object* makeCopy(const ObjectPoolItem& item);
  static constexpr size_t kTypeCacheRoom = 16;
  bool built_ = false;
};

}  // namespace game
