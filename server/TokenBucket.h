#pragma once
// A per-player token bucket for score reports: it holds up to `burst` reports and refills at `rate`
// reports per second, continuously. The Redis backend runs the same arithmetic in a script.
#include <cstdint>

namespace server {

struct RateLimit {
  double rate = 5.0;    // reports per second
  double burst = 20.0;  // bucket size
};

class TokenBucket {
 public:
  // Takes one report. Returns 0 if it is allowed, or how many milliseconds until one would be.
  // A clock that steps back refills nothing.
  int64_t take(int64_t nowMs, const RateLimit& limit);
  // True once the bucket has refilled completely, so forgetting it changes nothing.
  bool full(int64_t nowMs, const RateLimit& limit) const;

 private:
  bool started_ = false;
  double tokens_ = 0;
  int64_t lastMs_ = 0;
};

}  // namespace server
