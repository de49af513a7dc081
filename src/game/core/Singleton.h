#pragma once
// Base of the game-wide managers: one instance per type for the whole application, found in the
// loaded scenes or created on first use under an object that survives every scene load.
// After any instance of T has been destroyed (the application is ending), Instance() returns null
// for good: callers must check, and do nothing when it is null.
#include <mutex>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace game {

template <class T>
class Singleton : public eng::Component {
 public:
  // T names itself with `static constexpr const char* kTypeName`.
  static T* Instance() {
    if (applicationIsQuitting) {
      eng::Log::warning(std::string("[Singleton] Instance '") + T::kTypeName +
                        "' already destroyed on application quit. Won't create again - returning null.");
      return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_instance) return _instance;
    eng::Engine* engine = eng::Engine::current();
    if (!engine || engine->isShutDown()) return nullptr;
    _instance = engine->findFirst<T>(true);
    auto all = engine->findAll<T>(false);
    if (all.size() > 1) {
      eng::Log::error(
          "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the "
          "scene might fix it.");
      return _instance ? _instance : all.front();
    }
    if (!_instance) {
      eng::Object* holder = engine->createObject("New Game Object");
      // Adding the component runs its creation callback at once; a nested Instance() made there
      // finds this very component (the lock is re-entrant).
      T* made = holder->addComponent<T>();
      _instance = made;
      holder->setName(std::string("(singleton) ") + T::kTypeName);
      engine->dontDestroyOnLoad(holder);
      eng::Log::info(std::string("[Singleton] An instance of ") + T::kTypeName + " is needed in the scene, so '" +
                     holder->str() + "' was created with DontDestroyOnLoad.");
    } else {
      eng::Log::info(std::string("[Singleton] Using instance already created: ") + _instance->obj().name());
    }
    return _instance;
  }

  void onDestroy() override {
    eng::Log::info("Singleton onDestroy called");
    applicationIsQuitting = true;
    if (_instance == static_cast<T*>(this)) _instance = nullptr;
  }

  // Per-type state. Every session (and every test that starts a fresh engine) calls
  // resetForNewSession(): a manager destroyed at the end of one session must not stay "quitting".
  static inline T* _instance = nullptr;
  static inline std::recursive_mutex _lock;
  static inline bool applicationIsQuitting = false;

  static void resetForNewSession() {
    _instance = nullptr;
    applicationIsQuitting = false;
  }
};

}  // namespace game
