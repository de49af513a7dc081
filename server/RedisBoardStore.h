#pragma once
// The boards in Redis, giving the same answers as the SQLite store.
//
// Keys (PREFIX is "gb:" unless told otherwise; the braces are Redis Cluster hash tags):
//   PREFIX b:{BOARD:PERIOD}:z   sorted set, one member per player with an entry in that period
//   PREFIX b:{BOARD:PERIOD}:m   hash, player id -> that player's member in the sorted set
//   PREFIX p:{ID}               hash per player: name
//   PREFIX p:{ID}:f, :r         sets: whom the player follows, who follows the player
//   PREFIX p:{ID}:e             set of the BOARD:PERIOD tags the player has entries in
//   PREFIX meta                 hash of the named values
//
// Order. A member is 16 hex digits of the score, flipped so that a higher score sorts first, 16
// hex digits of the time the score was reached, then the player id; its sorted-set score is minus
// the score as a double. Redis orders by that double, then by the member's bytes. The double
// never orders two scores the wrong way round (rounding keeps their order or makes them equal)
// and equal doubles fall back to the member, whose digits hold the exact 64-bit score, then the
// time, then the id: the ranking is exact for every 64-bit score, and ZRANK is the rank - 1.
//
// Every call is one Lua script or one pipelined round trip to a single node; the scripts of a
// score report and of a deletion touch keys of several hash tags, so on Redis Cluster they would be
// split per tag (see docs/server.md).
#include <memory>
#include <string>

#include "boards/BoardStore.h"

namespace server {

class RedisClient;

std::unique_ptr<boards::BoardStore> makeRedisBoardStore(std::shared_ptr<RedisClient> client,
                                                        std::string prefix = "gb:");

// The member encoding, exposed for tests.
std::string redisMember(int64_t score, int64_t reachedAtMs, const std::string& playerId);
bool parseRedisMember(const std::string& member, int64_t* score, int64_t* reachedAtMs, std::string* playerId);

}  // namespace server
