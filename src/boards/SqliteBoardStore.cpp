// The SQLite board store. One connection, serialised by a mutex; every statement prepared once at
// open and bound with values, never built from them.
#include <sqlite3.h>

#include "boards/SqliteStatement.h"

#include <array>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "boards/BoardStore.h"

namespace boards {

namespace {

namespace fs = std::filesystem;

// "Gobl" in the file header: tells our files from any other SQLite file.
constexpr int kApplicationId = 0x476F626C;
// The format this code writes. A file of a higher number comes from a newer version of the game.
constexpr int kSchemaVersion = 1;
constexpr int kDefaultBusyTimeoutMs = 5000;

// The companions SQLite keeps beside a database; they belong to it and move with it.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// Made in one transaction with the header fields above, so a file is either all of it or empty.
constexpr const char* kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE players(id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE friends(player TEXT NOT NULL, friend TEXT NOT NULL, PRIMARY KEY(player, friend)) WITHOUT ROWID;
CREATE INDEX friends_by_friend ON friends(friend);
CREATE TABLE scores(board TEXT NOT NULL, period TEXT NOT NULL, player TEXT NOT NULL,
                    score INTEGER NOT NULL, reached_at INTEGER NOT NULL,
                    PRIMARY KEY(board, period, player)) WITHOUT ROWID;
CREATE INDEX scores_by_rank ON scores(board, period, score DESC, reached_at, player);
CREATE INDEX scores_by_player ON scores(player);
)sql";
constexpr const char* kSchemaObjects[] = {"meta",    "players",        "friends",         "friends_by_friend",
                                          "scores",  "scores_by_rank", "scores_by_player"};

enum Stmt {
  kBeginWrite,
  kBeginRead,
  kCommit,
  kRollback,
  kPutPlayer,
  kGetPlayer,
  kDeleteScoresOf,
  kDeleteFollowing,
  kDeleteFollowers,
  kDeletePlayer,
  kAddFriend,
  kRemoveFriend,
  kFriends,
  kGetScore,
  kKeepBest,
  kRankOf,
  kBetweenEqual,
  kBetween,
  kCountBoard,
  kTopOfBoard,
  kCountFriends,
  kTopOfFriends,
  kGetMeta,
  kSetMeta,
  kStmtCount
};

// The rank query counts in two ranges of scores_by_rank: the better scores, then the equal ones
// that rank before (earlier, then lower id). Both are index range scans, no table rows read.
constexpr std::array<const char*, kStmtCount> kSql = {
    "BEGIN IMMEDIATE",
    "BEGIN DEFERRED",
    "COMMIT",
    "ROLLBACK",
    "INSERT INTO players(id, name) VALUES(?1, ?2) ON CONFLICT(id) DO UPDATE SET name = excluded.name",
    "SELECT name FROM players WHERE id = ?1",
    "DELETE FROM scores WHERE player = ?1",
    "DELETE FROM friends WHERE player = ?1",
    "DELETE FROM friends WHERE friend = ?1",
    "DELETE FROM players WHERE id = ?1",
    "INSERT OR IGNORE INTO friends(player, friend) VALUES(?1, ?2)",
    "DELETE FROM friends WHERE player = ?1 AND friend = ?2",
    "SELECT p.id, p.name FROM friends f JOIN players p ON p.id = f.friend WHERE f.player = ?1 ORDER BY p.id",
    "SELECT s.score, s.reached_at, p.name FROM scores s LEFT JOIN players p ON p.id = s.player "
    "WHERE s.board = ?1 AND s.period = ?2 AND s.player = ?3",
    "INSERT INTO scores(board, period, player, score, reached_at) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(board, period, player) DO UPDATE SET score = excluded.score, reached_at = excluded.reached_at "
    "WHERE excluded.score > scores.score",
    "SELECT (SELECT COUNT(*) FROM scores WHERE board = ?1 AND period = ?2 AND score > ?3) + "
    "(SELECT COUNT(*) FROM scores WHERE board = ?1 AND period = ?2 AND score = ?3 AND (reached_at, player) < (?4, ?5))",
    // Entries strictly between two of equal score ?3: (?4, ?5) ranks before (?6, ?7).
    "SELECT COUNT(*) FROM scores WHERE board = ?1 AND period = ?2 AND score = ?3 "
    "AND (reached_at, player) > (?4, ?5) AND (reached_at, player) < (?6, ?7)",
    // Entries strictly between (?3, ?4, ?5) and the lower score (?6, ?7, ?8).
    "SELECT (SELECT COUNT(*) FROM scores WHERE board = ?1 AND period = ?2 AND score = ?3 AND (reached_at, player) > (?4, ?5)) + "
    "(SELECT COUNT(*) FROM scores WHERE board = ?1 AND period = ?2 AND score < ?3 AND score > ?6) + "
    "(SELECT COUNT(*) FROM scores WHERE board = ?1 AND period = ?2 AND score = ?6 AND (reached_at, player) < (?7, ?8))",
    "SELECT COUNT(*) FROM scores WHERE board = ?1 AND period = ?2",
    // Materialised so that the names are looked up for the rows of the window only, not for every
    // row the offset skips.
    "WITH w AS MATERIALIZED (SELECT player, score, reached_at FROM scores WHERE board = ?1 AND period = ?2 "
    "ORDER BY score DESC, reached_at, player LIMIT ?3 OFFSET ?4) "
    "SELECT w.player, p.name, w.score, w.reached_at FROM w LEFT JOIN players p ON p.id = w.player "
    "ORDER BY w.score DESC, w.reached_at, w.player",
    // CROSS JOIN fixes the join order: the viewer's friends first, then each one's entry by its
    // key, never a walk down the whole board.
    "SELECT COUNT(*) FROM friends f CROSS JOIN scores s ON s.board = ?1 AND s.period = ?2 AND s.player = f.friend "
    "WHERE f.player = ?3 AND f.friend <> ?3",
    "SELECT s.player, p.name, s.score, s.reached_at FROM friends f "
    "CROSS JOIN scores s ON s.board = ?1 AND s.period = ?2 AND s.player = f.friend "
    "LEFT JOIN players p ON p.id = s.player WHERE f.player = ?3 AND f.friend <> ?3 "
    "ORDER BY s.score DESC, s.reached_at, s.player LIMIT ?4 OFFSET ?5",
    "SELECT value FROM meta WHERE key = ?1",
    "INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
};

bool pathExists(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

class SqliteBoardStore final : public BoardStore {
 public:
  SqliteBoardStore(sqlite3* db, std::array<sqlite3_stmt*, kStmtCount> st, bool readOnly)
      : db_(db), st_(st), readOnly_(readOnly) {}
  ~SqliteBoardStore() override {
    for (sqlite3_stmt* s : st_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }
  SqliteBoardStore(const SqliteBoardStore&) = delete;
  SqliteBoardStore& operator=(const SqliteBoardStore&) = delete;

  bool putPlayer(const Player& p) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (p.id.empty()) return refuse("putPlayer: empty player id");
    return write([&] { return done(Use(st_[kPutPlayer]).bind(1, p.id).bind(2, p.name).step(), "putPlayer"); });
  }

  std::optional<Player> player(const std::string& id) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (id.empty()) return refuseNone("player: empty player id");
    std::optional<std::string> name;
    if (!findName(id, &name)) return std::nullopt;
    if (!name) return std::nullopt;
    return Player{id, *name};
  }

  std::vector<Player> players(const std::vector<std::string>& ids) override {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Player> out;
    std::set<std::string> seen;
    if (!begin(kBeginRead)) return out;
    for (const std::string& id : ids) {
      if (id.empty() || !seen.insert(id).second) continue;
      std::optional<std::string> name;
      if (!findName(id, &name)) {
        end(false);
        return {};
      }
      if (name) out.push_back({id, *name});
    }
    end(true);
    return out;
  }

  bool deletePlayer(const std::string& id) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (id.empty()) return refuse("deletePlayer: empty player id");
    return write([&] {
      for (Stmt s : {kDeleteScoresOf, kDeleteFollowing, kDeleteFollowers, kDeletePlayer})
        if (!done(Use(st_[s]).bind(1, id).step(), "deletePlayer")) return false;
      return true;
    });
  }

  bool addFriend(const std::string& player, const std::string& friendId) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (player.empty() || friendId.empty()) return refuse("addFriend: empty player id");
    if (player == friendId) return refuse("addFriend: a player cannot follow themselves");
    return write([&] {
      for (const std::string* id : {&player, &friendId}) {
        std::optional<std::string> name;
        if (!findName(*id, &name)) return false;
        if (!name) return refuse("addFriend: unknown player '" + *id + "'");
      }
      return done(Use(st_[kAddFriend]).bind(1, player).bind(2, friendId).step(), "addFriend");
    });
  }

  bool removeFriend(const std::string& player, const std::string& friendId) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (player.empty() || friendId.empty()) return refuse("removeFriend: empty player id");
    return write([&] { return done(Use(st_[kRemoveFriend]).bind(1, player).bind(2, friendId).step(), "removeFriend"); });
  }

  std::optional<std::vector<Player>> friends(const std::string& player) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (player.empty()) return refuseNone("friends: empty player id");
    std::vector<Player> out;
    Use q(st_[kFriends]);
    q.bind(1, player);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) out.push_back({q.text(0), q.text(1)});
    if (!done(rc, "friends")) return std::nullopt;
    return out;
  }

  std::optional<SubmitResult> submit(const std::string& board, const std::string& playerId, int64_t score,
                                     int64_t nowMs) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (board.empty() || playerId.empty()) return refuseNone("submit: empty board key or player id");
    SubmitResult result;
    const std::string all = periodKey(Period::All, nowMs);
    const bool ok = write([&] {
      std::optional<std::string> name;
      if (!findName(playerId, &name)) return false;
      if (!name) return refuse("submit: unknown player '" + playerId + "'");
      std::optional<Entry> before;
      if (!findEntry(board, all, playerId, &before)) return false;
      for (Period p : {Period::All, Period::Week, Period::Day}) {
        Use q(st_[kKeepBest]);
        q.bind(1, board).bind(2, periodKey(p, nowMs)).bind(3, playerId).bind(4, score).bind(5, nowMs);
        if (!done(q.step(), "submit")) return false;
      }
      std::optional<Entry> after;
      if (!findEntry(board, all, playerId, &after) || !after) return false;
      result.best = after->score;
      result.rank = after->rank;
      result.improved = !before || after->score > before->score;
      return true;
    });
    if (!ok) return std::nullopt;
    return result;
  }

  std::optional<Window> window(const WindowRequest& r) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (r.board.empty()) return refuseNone("window: empty board key");
    const std::string period = periodKey(r.period, r.nowMs);
    const int64_t from = r.from < 1 ? 1 : r.from;
    const int64_t count = r.count < 0 ? 0 : r.count;
    Window w;
    // One read transaction: the total, the entries and their ranks come from the same moment.
    if (!begin(kBeginRead)) return std::nullopt;
    bool ok = true;
    if (r.friendsOnly) {
      if (!r.viewer.empty()) {
        ok = countInto(Use(st_[kCountFriends]).bind(1, r.board).bind(2, period).bind(3, r.viewer), &w.total) &&
             listInto(Use(st_[kTopOfFriends])
                          .bind(1, r.board)
                          .bind(2, period)
                          .bind(3, r.viewer)
                          .bind(4, count)
                          .bind(5, from - 1),
                      &w.entries);
        // The friends come in board order, so each rank is the one before plus the entries
        // between: the whole window reads the board no further down than its last friend.
        for (size_t i = 0; ok && i < w.entries.size(); ++i)
          ok = i == 0 ? rankOf(r.board, period, &w.entries[0]) : rankAfter(r.board, period, w.entries[i - 1], &w.entries[i]);
      }
    } else {
      ok = countInto(Use(st_[kCountBoard]).bind(1, r.board).bind(2, period), &w.total) &&
           listInto(Use(st_[kTopOfBoard]).bind(1, r.board).bind(2, period).bind(3, count).bind(4, from - 1),
                    &w.entries);
      // The board's own ordering is total, so ranks follow from the position.
      for (size_t i = 0; i < w.entries.size(); ++i) w.entries[i].rank = from + static_cast<int64_t>(i);
    }
    if (ok && !r.viewer.empty()) ok = findEntry(r.board, period, r.viewer, &w.me);
    end(ok);
    if (!ok) return std::nullopt;
    return w;
  }

  std::optional<std::string> meta(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (key.empty()) return refuseNone("meta: empty key");
    Use q(st_[kGetMeta]);
    q.bind(1, key);
    const int rc = q.step();
    if (rc == SQLITE_ROW) return q.text(0);
    done(rc, "meta");
    return std::nullopt;
  }

  bool setMeta(const std::string& key, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (key.empty()) return refuse("setMeta: empty key");
    return write([&] { return done(Use(st_[kSetMeta]).bind(1, key).bind(2, value).step(), "setMeta"); });
  }

  std::string lastError() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return lastError_;
  }

 private:
  bool refuse(std::string why) {
    lastError_ = std::move(why);
    return false;
  }
  std::nullopt_t refuseNone(std::string why) {
    lastError_ = std::move(why);
    return std::nullopt;
  }

  // True when a step finished as it should; records why not otherwise.
  bool done(int rc, const char* what) {
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    lastError_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    return false;
  }

  bool begin(Stmt which) {
    if (which == kBeginWrite && readOnly_) return refuse("the board file is read-only");
    return done(Use(st_[which]).step(), "begin");
  }

  // Commits on success; rolls back otherwise (or when the commit itself fails).
  bool end(bool ok) {
    if (ok && done(Use(st_[kCommit]).step(), "commit")) return true;
    if (sqlite3_get_autocommit(db_) == 0) Use(st_[kRollback]).step();
    return false;
  }

  // One write transaction around `body`, committed (and, with synchronous FULL, on disk) before
  // it returns.
  template <typename Body>
  bool write(Body body) {
    if (!begin(kBeginWrite)) return false;
    return end(body());
  }

  // `*name` is the player's name, or nullopt for an unknown player; false on a storage failure.
  bool findName(const std::string& id, std::optional<std::string>* name) {
    Use q(st_[kGetPlayer]);
    q.bind(1, id);
    const int rc = q.step();
    if (rc == SQLITE_ROW) *name = q.text(0);
    else name->reset();
    return done(rc, "player");
  }

  // The player's entry in that period with its rank, or nullopt when there is none.
  bool findEntry(const std::string& board, const std::string& period, const std::string& playerId,
                 std::optional<Entry>* out) {
    out->reset();
    Entry e;
    {
      Use q(st_[kGetScore]);
      q.bind(1, board).bind(2, period).bind(3, playerId);
      const int rc = q.step();
      if (rc != SQLITE_ROW) return done(rc, "entry");
      e.playerId = playerId;
      e.score = q.integer(0);
      e.reachedAtMs = q.integer(1);
      e.name = q.text(2);
    }
    if (!rankOf(board, period, &e)) return false;
    *out = std::move(e);
    return true;
  }

  bool rankOf(const std::string& board, const std::string& period, Entry* e) {
    Use q(st_[kRankOf]);
    q.bind(1, board).bind(2, period).bind(3, e->score).bind(4, e->reachedAtMs).bind(5, e->playerId);
    const int rc = q.step();
    if (rc != SQLITE_ROW) return done(rc == SQLITE_DONE ? SQLITE_ERROR : rc, "rank");
    e->rank = 1 + q.integer(0);
    return true;
  }

  // `e`'s rank from the rank of `prev`, an entry that ranks before it.
  bool rankAfter(const std::string& board, const std::string& period, const Entry& prev, Entry* e) {
    const bool equal = prev.score == e->score;
    Use q(st_[equal ? kBetweenEqual : kBetween]);
    q.bind(1, board).bind(2, period).bind(3, prev.score).bind(4, prev.reachedAtMs).bind(5, prev.playerId);
    if (equal) q.bind(6, e->reachedAtMs).bind(7, e->playerId);
    else q.bind(6, e->score).bind(7, e->reachedAtMs).bind(8, e->playerId);
    const int rc = q.step();
    if (rc != SQLITE_ROW) return done(rc == SQLITE_DONE ? SQLITE_ERROR : rc, "rank");
    e->rank = prev.rank + 1 + q.integer(0);
    return true;
  }

  bool countInto(Use& q, int64_t* out) {
    const int rc = q.step();
    if (rc == SQLITE_ROW) *out = q.integer(0);
    return done(rc, "count");
  }

  // Rows of (player, name, score, reached_at), without ranks.
  bool listInto(Use& q, std::vector<Entry>* out) {
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
      Entry e;
      e.playerId = q.text(0);
      e.name = q.text(1);
      e.score = q.integer(2);
      e.reachedAtMs = q.integer(3);
      out->push_back(std::move(e));
    }
    return done(rc, "window");
  }

  mutable std::mutex mu_;
  sqlite3* db_;
  std::array<sqlite3_stmt*, kStmtCount> st_;
  const bool readOnly_;
  std::string lastError_;
};

// --- opening

enum class Verdict {
  Ok,
  NotOurs,  // not a board store (garbage, another format, damaged): moved aside
  Newer,    // a board store of a later format: left alone
  Failed,   // could not be read or created (permissions, locks, I/O): left alone
};

struct Attempt {
  Verdict verdict = Verdict::Failed;
  std::string why;
  int code = SQLITE_OK;  // the SQLite result that decided a failure
  std::unique_ptr<BoardStore> store;
};

bool isDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool isReadOnlyTrouble(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

// A file URI for `path` with every byte that could mean something in a URI percent-encoded.
std::string fileUri(const std::string& path, const char* query) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "file:";
  for (const char pc : path) {
    const auto c = static_cast<unsigned char>(pc);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "?" + query;
}

class Connection {
 public:
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
  sqlite3* release() { return std::exchange(db, nullptr); }
  sqlite3* db = nullptr;
};

// Runs a statement and collects the first column of every row as text. Returns the SQLite code of
// the failure, or SQLITE_OK.
int collect(sqlite3* db, const char* sql, std::vector<std::string>* rows) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) return sqlite3_extended_errcode(db);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    rows->push_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
}

int64_t single(sqlite3* db, const char* sql, int* rc) {
  std::vector<std::string> rows;
  *rc = collect(db, sql, &rows);
  if (*rc != SQLITE_OK || rows.empty()) return 0;
  return std::stoll(rows.front());
}

Attempt fail(Verdict v, std::string why) {
  Attempt a;
  a.verdict = v;
  a.why = std::move(why);
  return a;
}

// Reads the whole file once: SQLite opens lazily, so this is what finds a file that is not a
// database, and the full check also finds an index that disagrees with its table.
Attempt check(sqlite3* db) {
  std::vector<std::string> rows;
  const int rc = collect(db, "PRAGMA integrity_check", &rows);
  if (rc != SQLITE_OK) {
    Attempt a = fail(isDamage(rc) ? Verdict::NotOurs : Verdict::Failed,
                     std::string("cannot read it: ") + sqlite3_errstr(rc));
    a.code = rc;
    return a;
  }
  if (rows.empty() || rows.front() != "ok")
    return fail(Verdict::NotOurs, "integrity check: " + (rows.empty() ? std::string("no answer") : rows.front()));
  return fail(Verdict::Ok, "");
}

// Checks the whole file; a read-only file in WAL mode whose directory cannot be written is read
// through an immutable connection instead, which then takes c's place.
Attempt checkReadable(Connection& c, const std::string& path, bool readOnly) {
  Attempt checked = check(c.db);
  if (checked.verdict == Verdict::Failed && readOnly && isReadOnlyTrouble(checked.code)) {
    // A WAL file whose directory we cannot write: SQLite cannot make the shared-memory file it
    // reads through. With no write-ahead log waiting beside it, the file alone is the whole
    // store and can be read as it stands.
    std::error_code ec;
    const std::string wal = path + "-wal";
    if (!pathExists(wal) || fs::file_size(wal, ec) == 0) {
      sqlite3_close_v2(c.release());
      const int rc = sqlite3_open_v2(fileUri(path, "immutable=1").c_str(), &c.db,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
      if (rc != SQLITE_OK)
        return fail(Verdict::Failed, std::string("cannot open it read-only: ") +
                                         (c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc)));
      sqlite3_extended_result_codes(c.db, 1);
      checked = check(c.db);
    }
  }
  return checked;
}

// Ok when the file is one of ours of this format, or fresh (*fresh: nothing in it yet).
Attempt checkOurs(sqlite3* db, bool readOnly, bool* fresh) {
  int qrc = SQLITE_OK;
  const int64_t appId = single(db, "PRAGMA application_id", &qrc);
  const int64_t version = qrc == SQLITE_OK ? single(db, "PRAGMA user_version", &qrc) : 0;
  std::vector<std::string> objects;
  if (qrc == SQLITE_OK)
    qrc = collect(db, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name", &objects);
  if (qrc != SQLITE_OK) return fail(Verdict::Failed, std::string("cannot read it: ") + sqlite3_errmsg(db));

  *fresh = appId == 0 && version == 0 && objects.empty();
  if (*fresh && readOnly) return fail(Verdict::Failed, "it is empty and cannot be written");
  if (*fresh) return fail(Verdict::Ok, "");
  if (appId != kApplicationId)
    return fail(Verdict::NotOurs, "it is a SQLite file of another kind (application id " + std::to_string(appId) +
                                      ", " + std::to_string(objects.size()) + " tables and indexes)");
  if (version > kSchemaVersion)
    return fail(Verdict::Newer, "it was written by a newer version (format " + std::to_string(version) + ")");
  if (version != kSchemaVersion) return fail(Verdict::NotOurs, "unknown board file format " + std::to_string(version));
  for (const char* name : kSchemaObjects) {
    bool found = false;
    for (const std::string& o : objects) found = found || o == name;
    if (!found) return fail(Verdict::NotOurs, std::string("its '") + name + "' is missing");
  }
  return fail(Verdict::Ok, "");
}

Attempt setUpWrites(sqlite3* db) {
  // WAL: readers never wait for the writer; FULL: a commit is on disk when it returns.
  std::vector<std::string> mode;
  const int rc = collect(db, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK || mode.empty() || mode.front() != "wal")
    return fail(Verdict::Failed, std::string("cannot switch it to write-ahead logging: ") +
                                     (rc != SQLITE_OK ? sqlite3_errmsg(db) : "refused"));
  std::vector<std::string> ignored;
  if (collect(db, "PRAGMA synchronous=FULL", &ignored) != SQLITE_OK)
    return fail(Verdict::Failed, std::string("cannot set synchronous writes: ") + sqlite3_errmsg(db));
  return fail(Verdict::Ok, "");
}

Attempt createTables(sqlite3* db) {
  const std::string create = std::string("BEGIN IMMEDIATE;") + kSchema + "PRAGMA application_id=" +
                             std::to_string(kApplicationId) + ";PRAGMA user_version=" +
                             std::to_string(kSchemaVersion) + ";COMMIT;";
  char* err = nullptr;
  if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = std::string("cannot create the tables: ") + (err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    return fail(Verdict::Failed, why);
  }
  return fail(Verdict::Ok, "");
}

// Every statement of the store, prepared once; none is left prepared on failure.
Attempt prepareAll(sqlite3* db, std::array<sqlite3_stmt*, kStmtCount>* st) {
  for (size_t i = 0; i < kStmtCount; ++i) {
    if (sqlite3_prepare_v3(db, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &(*st)[i], nullptr) != SQLITE_OK) {
      const int code = sqlite3_extended_errcode(db);
      std::string why = std::string("its tables do not fit: ") + sqlite3_errmsg(db);
      for (sqlite3_stmt*& s : *st) {
        sqlite3_finalize(s);
        s = nullptr;
      }
      // A statement that does not compile against our own tables means columns are missing.
      return fail(code == SQLITE_ERROR || isDamage(code) ? Verdict::NotOurs : Verdict::Failed, why);
    }
  }
  return fail(Verdict::Ok, "");
}

Attempt tryOpen(const std::string& path, int busyTimeoutMs) {
  Connection c;
  const int rc = sqlite3_open_v2(path.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK)
    return fail(isDamage(rc) ? Verdict::NotOurs : Verdict::Failed,
                std::string("cannot open it: ") + (c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc)));
  sqlite3_busy_timeout(c.db, busyTimeoutMs);
  sqlite3_extended_result_codes(c.db, 1);
  // Until the file has passed every check, closing must not fold a write-ahead log into it or
  // delete the log: a broken file goes aside exactly as it was found.
  sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  const bool readOnly = sqlite3_db_readonly(c.db, "main") == 1;

  Attempt step = checkReadable(c, path, readOnly);
  if (step.verdict != Verdict::Ok) return step;
  bool fresh = false;
  step = checkOurs(c.db, readOnly, &fresh);
  if (step.verdict != Verdict::Ok) return step;
  if (!readOnly) {
    step = setUpWrites(c.db);
    if (step.verdict != Verdict::Ok) return step;
  }
  if (fresh) {
    step = createTables(c.db);
    if (step.verdict != Verdict::Ok) return step;
  }
  std::array<sqlite3_stmt*, kStmtCount> st{};
  step = prepareAll(c.db, &st);
  if (step.verdict != Verdict::Ok) return step;

  sqlite3_db_config(c.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  Attempt ok;
  ok.verdict = Verdict::Ok;
  if (readOnly) ok.why = "the board file is read-only: scores can be read but not written";
  ok.store = std::make_unique<SqliteBoardStore>(c.release(), st, readOnly);
  return ok;
}

std::string asidePath(const std::string& path) {
  const std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string aside = base;
  for (int n = 2; pathExists(aside); ++n) aside = base + "-" + std::to_string(n);
  return aside;
}

}  // namespace

OpenResult openSqliteBoardStore(const std::string& path) { return openSqliteBoardStore(path, kDefaultBusyTimeoutMs); }

OpenResult openSqliteBoardStore(const std::string& path, int busyTimeoutMs) {
  OpenResult out;
  if (path.empty()) {
    out.error = "no board file path given";
    return out;
  }
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && !fs::exists(parent, ec)) {
    fs::create_directories(parent, ec);
    if (ec) {
      out.error = "cannot create the directory '" + parent.string() + "': " + ec.message();
      return out;
    }
  }
  if (pathExists(path) && !fs::is_regular_file(path, ec)) {
    // A directory or a device at that path is nothing we may move or open.
    out.error = "'" + path + "' is not a regular file";
    return out;
  }

  Attempt first = tryOpen(path, busyTimeoutMs);
  if (first.verdict == Verdict::Ok) {
    out.store = std::move(first.store);
    out.error = first.why;
    return out;
  }
  if (first.verdict != Verdict::NotOurs || !pathExists(path)) {
    out.error = "'" + path + "': " + first.why;
    return out;
  }

  const std::string aside = asidePath(path);
  fs::rename(path, aside, ec);
  if (ec) {
    out.error = "'" + path + "' is not a board file (" + first.why + ") and cannot be moved to '" + aside +
                "': " + ec.message();
    return out;
  }
  for (const char* suffix : kCompanionSuffixes) {
    // A stale log beside the fresh file would be replayed into it: it goes with its database.
    if (pathExists(path + suffix)) fs::rename(path + suffix, aside + suffix, ec);
  }
  // The shared-memory index is rebuilt from the log by whoever opens the file, and an empty log
  // holds nothing: neither is worth keeping beside the broken file.
  fs::remove(aside + "-shm", ec);
  if (pathExists(aside + "-wal") && fs::file_size(aside + "-wal", ec) == 0) fs::remove(aside + "-wal", ec);
  out.movedAside = aside;
  Attempt fresh = tryOpen(path, busyTimeoutMs);
  if (fresh.verdict != Verdict::Ok) {
    out.error = "'" + path + "' was not a board file (" + first.why + "), moved it to '" + aside +
                "', and cannot start a fresh one: " + fresh.why;
    return out;
  }
  out.store = std::move(fresh.store);
  out.error = "'" + path + "' was not a board file (" + first.why + "); moved it to '" + aside +
              "' and started empty boards";
  return out;
}

}  // namespace boards
