#pragma once
// Accounts in Redis, beside the boards (PREFIX is "gb:" unless told otherwise):
//   PREFIX d:DEVICEHASH   the device's player id
//   PREFIX a:{ID}         hash per account: device hash, creation time
//   PREFIX a:{ID}:t       set of the account's token selectors
//   PREFIX t:SELECTOR     hash per token: player, verifier, expiry; expires with the token
//   PREFIX rl:{ID}        the player's report bucket (tokens, time); expires once it is full again
// The buckets live in Redis, so every server behind a load balancer enforces one limit per player;
// they stay out of the append-only file (a restart of Redis refills them).
#include <memory>
#include <string>

#include "server/AccountStore.h"

namespace server {

class RedisClient;

std::unique_ptr<AccountStore> makeRedisAccountStore(std::shared_ptr<RedisClient> client, std::string prefix = "gb:");

}  // namespace server
