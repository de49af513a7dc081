#pragma once
// A small particle emitter: bursts or a steady stream of round particles around its object.
// Simulated by the particle system module after the tweens; drawn as soft discs.
#include <vector>

#include "engine/core/Component.h"

namespace eng {

class ParticleSystem : public Component {
 public:
  const char* typeName() const override { return "ParticleSystem"; }
  // Settings (world units and seconds).
  float shapeRadius = 0.2f;       // particles start within this radius
  int maxParticles = 50;
  float startSize = 0.1f;         // diameter
  Color startColor{1, 1, 1, 1};
  float startSpeed = 1.0f;        // outward speed
  float lifetime = 0.6f;
  float emissionRate = 0;         // particles per second while playing (0: bursts only)
  int burstCount = 12;            // particles emitted by play()
  bool loop = false;
  bool playOnAwake = false;
  bool useUnscaledTime = false;
  // Particles normally draw with their object's picture; an own layer lets a trail sit behind
  // the picture that emits it.
  bool hasOwnLayer = false;
  int layer = 0;

  void play();
  void stop();  // stops emitting; live particles fade out
  void clear();
  bool isPlaying() const { return playing_; }
  int playCount() const { return playCount_; }  // how many times play() was called (tests, inspect)

  struct Particle {
    Vec2 pos, vel;
    float age = 0, life = 1, size = 0.1f;
    Color color;
  };
  const std::vector<Particle>& particles() const { return particles_; }
  // One simulation step (the particle module calls it).
  void simulate(float dt);

  void awake() override {
    if (playOnAwake) play();
  }
  void reflect(Reflector& r) override {
    r.field("shapeRadius", shapeRadius);
    r.field("maxParticles", maxParticles);
    r.field("startSize", startSize);
    r.field("startColor", startColor);
    r.readonly("isPlaying", [this] { return Json(playing_); });
  }

 private:
  void emit(int n);
  bool playing_ = false;
  int playCount_ = 0;
  int pendingBurst_ = 0;
  float emitDebt_ = 0;
  std::vector<Particle> particles_;
};

}  // namespace eng
