#pragma once
// Server-side storage beside the boards: which device belongs to which player, sign-in tokens, and
// the report rate limit. Two backends like the boards: tables in the server's SQLite file, or keys
// in Redis. Only hashes are stored (Credentials.h): never a token or a device id.
#include <cstdint>
#include <optional>
#include <string>

#include "server/TokenBucket.h"

namespace server {

struct DeviceClaim {
  std::string playerId;  // the device's player (existing or just created)
  bool created = false;  // the candidate id was taken for a new player
  bool idTaken = false;  // the candidate id already belongs to someone: draw another and retry
};

struct TokenRecord {
  std::string playerId;
  std::string verifier;   // hex, compared in constant time by the caller
  int64_t expiresMs = 0;  // refused from then on
};

enum class Lookup { Found, Missing, Failed };

class AccountStore {
 public:
  virtual ~AccountStore() = default;

  // The player of this device; a device seen for the first time becomes a new player with id
  // `candidateId`, atomically, so two sign-ins racing for one device end with one player.
  // nullopt when storage failed.
  virtual std::optional<DeviceClaim> claimDevice(const std::string& deviceHash, const std::string& candidateId,
                                                 int64_t nowMs) = 0;

  virtual bool putToken(const std::string& selector, const TokenRecord& record, int64_t nowMs) = 0;
  virtual Lookup token(const std::string& selector, TokenRecord* out) = 0;
  virtual bool revokeToken(const std::string& selector) = 0;

  // Forgets the player's device and every token of theirs.
  virtual bool deleteAccount(const std::string& playerId) = 0;

  // Takes one score report from the player's bucket: 0 when allowed, otherwise the milliseconds
  // to wait; nullopt when storage failed.
  virtual std::optional<int64_t> takeReport(const std::string& playerId, int64_t nowMs, const RateLimit& limit) = 0;

  // token(), and when the token is found, takeReport() for its player, as one step: a score
  // report needs both, and a backend over the network answers them in one round trip. `*waitMs`
  // is takeReport's answer.
  virtual Lookup tokenForReport(const std::string& selector, int64_t nowMs, const RateLimit& limit, TokenRecord* out,
                                int64_t* waitMs) {
    const Lookup found = token(selector, out);
    if (found != Lookup::Found) return found;
    const auto wait = takeReport(out->playerId, nowMs, limit);
    if (!wait) return Lookup::Failed;
    *waitMs = *wait;
    return Lookup::Found;
  }

  // True when storage answers.
  virtual bool healthy() = 0;
  // Why the last call failed, for the log.
  virtual std::string lastError() const = 0;
};

}  // namespace server
