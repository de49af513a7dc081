#pragma once
// A backend of the game-services platform: the embedded one (boards in a SQLite file in the data
// dir) or the network one (the leaderboard server). A provider may call `done` at any time and on
// any thread, even inside the call; the Platform queues every completion and hands it to the game
// on the main thread at its fixed point of the frame. A provider that cannot answer completes with
// a failure or no entries, never with made-up data.
#include <functional>
#include <string>
#include <vector>

#include "services/Types.h"

namespace services {

class Provider {
 public:
  virtual ~Provider() = default;
  virtual std::string name() const = 0;

  // Signs the device's player in. On success `me` is the local player's profile.
  virtual void authenticate(std::function<void(bool ok, UserProfile me)> done) = 0;
  // Forgets the session; later requests that need a player fail until the next authenticate.
  virtual void signOut() = 0;
  // The local player's friends.
  virtual void loadFriends(std::function<void(bool ok, std::vector<UserProfile> friends)> done) = 0;
  virtual void addFriend(const std::string& playerId, std::function<void(bool ok)> done) = 0;
  virtual void removeFriend(const std::string& playerId, std::function<void(bool ok)> done) = 0;
  // Entries of a board (formattedValue may be left empty: the platform fills it).
  virtual void loadScores(const QuerySpec& spec, std::function<void(bool ok, QueryResult result)> done) = 0;
  // The same load answered at once into `out` (its room reused), for a provider that answers inside
  // the call; false (the default) when it cannot, and the Platform calls loadScores instead.
  virtual bool loadScoresInto(const QuerySpec& spec, bool& ok, QueryResult& out) {
    (void)spec;
    (void)ok;
    (void)out;
    return false;
  }
  // Keeps the better of the stored best and `value` for the local player.
  virtual void reportScore(const std::string& boardId, int64_t value, std::function<void(bool ok)> done) = 0;
  // Profiles of the ids the provider knows; unknown ids are left out.
  virtual void loadProfiles(const std::vector<std::string>& ids,
                            std::function<void(std::vector<UserProfile> profiles)> done) = 0;
  // Renames the local player (1 to 24 characters after trimming).
  virtual void setDisplayName(const std::string& name, std::function<void(bool ok, UserProfile me)> done) = 0;
  // Called once per frame on the main thread, before queued completions are delivered.
  virtual void poll() {}
  // No request is waiting or being answered (tests and scripts wait for this).
  virtual bool idle() const { return true; }
};

}  // namespace services
