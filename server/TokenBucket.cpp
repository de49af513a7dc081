/*
 * Refills a player's bucket lazily from the time elapsed at each call, so no timer is needed.
 */
#include "server/TokenBucket.h"

#include <algorithm>
#include <cmath>

namespace server {

int64_t TokenBucket::take(int64_t nowMs, const RateLimit& limit) {
  if (!started_) {
    started_ = true;
    tokens_ = limit.burst;
    lastMs_ = nowMs;
  }
  if (nowMs > lastMs_) {
    tokens_ = std::min(limit.burst, tokens_ + static_cast<double>(nowMs - lastMs_) * limit.rate / 1000.0);
    lastMs_ = nowMs;
  }
  if (tokens_ >= 1.0) {
    tokens_ -= 1.0;
    return 0;
  }
  // Rounded up so that a retry is not early: with 0.5 tokens at rate 3, 500 / 3 gives 167 ms.
  return std::max<int64_t>(1, static_cast<int64_t>(std::ceil((1.0 - tokens_) * 1000.0 / limit.rate)));
}

bool TokenBucket::full(int64_t nowMs, const RateLimit& limit) const {
  if (!started_) return true;
  const double elapsed = nowMs > lastMs_ ? static_cast<double>(nowMs - lastMs_) : 0.0;
  return tokens_ + elapsed * limit.rate / 1000.0 >= limit.burst;
}

}  // namespace server
