/*
 * Ages, moves, removes and emits particles, one simulate call per step. play only queues a burst;
 * the next simulate emits it, after the old particles have moved and expired, so new ones start at
 * age 0 and find the freed room.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include <random>

namespace eng {

void ParticleSystem::play() {
  playing_ = true;
  ++playCount_;
  // Adds up, so two calls before a step give a double burst.
  pendingBurst_ += burstCount;
}

void ParticleSystem::stop() {
  playing_ = false;
  pendingBurst_ = 0;
}

void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::emit(int n) {
  if (!object()) return;
  // Particle looks come from a private generator: the game's seeded draws must not depend on
  // whether an effect is on screen.
  static std::minstd_rand rng(12345);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  Vec3 c = object()->worldPosition();
  // Room for the most there can be (within reason), once: a steady stream never allocates.
  const size_t room = static_cast<size_t>(std::clamp(maxParticles, 0, 4096));
  if (particles_.capacity() < room) particles_.reserve(room);
  // Whatever exceeds maxParticles is dropped, not kept for later.
  for (int i = 0; i < n && static_cast<int>(particles_.size()) < std::max(0, maxParticles); ++i) {
    float ang = u(rng) * 6.2831853f;
    // The square root spreads particles evenly over the disc; without it they would crowd the
    // centre.
    float r = shapeRadius * std::sqrt(u(rng));
    Particle p;
    p.pos = {c.x + std::cos(ang) * r, c.y + std::sin(ang) * r};
    float sp = startSpeed * (0.5f + u(rng));
    p.vel = {std::cos(ang) * sp, std::sin(ang) * sp};
    p.life = lifetime * (0.7f + 0.6f * u(rng));
    p.size = startSize * (0.6f + 0.8f * u(rng));
    p.color = startColor;
    particles_.push_back(p);
  }
}

void ParticleSystem::simulate(float dt) {
  if (particles_.empty() && pendingBurst_ == 0 && !playing_) return;
  for (auto& p : particles_) {
    p.age += dt;
    p.pos = p.pos + p.vel * dt;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.life; }),
                   particles_.end());
  if (pendingBurst_ > 0) {
    emit(pendingBurst_);
    pendingBurst_ = 0;
  }
  if (playing_ && emissionRate > 0) {
    // Carries the fraction over: 20 per second at 0.02 s adds 0.4 a step, so about two particles
    // come every five steps.
    emitDebt_ += emissionRate * dt;
    int n = static_cast<int>(emitDebt_);
    emitDebt_ -= static_cast<float>(n);
    emit(n);
  }
  // A burst-only emitter counts as playing until its last particle is gone.
  if (playing_ && !loop && emissionRate <= 0 && pendingBurst_ == 0) playing_ = particles_.empty() ? false : playing_;
}

}  // namespace eng
