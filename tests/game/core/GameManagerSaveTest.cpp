// Saving as one transaction, a save that fails, and the store the game cannot use.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "engine/core/BuildInfo.h"
#include "engine/store/Store.h"
#include "engine/render/Text.h"
#include "engine/time/Time.h"
#include "game/GameFixture.h"
#include "game/core/SaveNotice.h"

namespace {

using gametest::GameFixture;

// A file that cannot be opened gives an empty string, since nothing is read from the failed
// stream.
std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// SQLite's file change counter: one more for each committed write transaction.
uint32_t changeCounter(const std::string& file) {
  // Reads the file from disk instead of asking the store, so only committed work shows. The
  // counter is the big-endian 32-bit number at bytes 24 to 27 of the header.
  const std::string b = readAll(file);
  // A missing or shorter file counts as 0, which also keeps the loop below inside the string.
  if (b.size() < 28) return 0;
  uint32_t v = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended over the higher ones. Bytes 00 00
  // 01 02 give 1 * 256 + 2 = 258.
  for (size_t i = 24; i < 28; ++i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}

// Launching is left out of the set-up so that a test can first write its own values into the store
// file.
class GameManagerSave : public GameFixture {
 protected:
  void launch() {
    game::boot(*engine);
    frames(1);
  }
  std::string store() const { return eng::Paths::storePath(); }
  eng::Object* notice() { return engine->find("saveNotice"); }
  // Another program's connection, holding the given lock (IMMEDIATE: no one else writes;
  // EXCLUSIVE: no one else reads either).
  sqlite3* hold(const char* kind) {
    // The kv table must exist before this is called, or the UPDATE fails the expectation. The
    // caller owns the connection and hands it to release().
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(store().c_str(), &db), SQLITE_OK);
    const std::string sql = std::string("BEGIN ") + kind + "; UPDATE kv SET value = 0;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    return db;
  }
  // The rollback throws away the zeros that hold() wrote, so the stored values are the same as
  // before the lock.
  static void release(sqlite3* db) {
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

TEST_F(GameManagerSave, TheTenKeysGoInOneTransaction) {
  launch();
  gm().Save();
  // Taken after a first full save, so the differences below count only the saves that follow.
  const uint32_t before = changeCounter(store());
  gm().maxScoreAchieved = 77;
  gm().soundEnabled = false;
  gm().Save();
  // Ten separate writes would have raised the counter by 10.
  EXPECT_EQ(changeCounter(store()), before + 1);
  EXPECT_EQ(gm().store().keys().size(), 10u);
  gm().musicEnabled = false;
  gm().saveSettings();
  EXPECT_EQ(changeCounter(store()), before + 2);
  EXPECT_EQ(notice(), nullptr) << "nothing to tell while saves succeed";
}

TEST_F(GameManagerSave, AFailedSaveIsToldOnceAndTriedAgain) {
  launch();
  gm().Save();
  // The lock comes after a successful save, so the table is there for the UPDATE in hold().
  sqlite3* other = hold("IMMEDIATE");
  eng::LogCapture log;
  gm().maxScoreAchieved = 640;
  gm().Save();
  EXPECT_TRUE(gm().savePending());
  ASSERT_NE(notice(), nullptr);
  EXPECT_TRUE(notice()->activeSelf());
  // At 60 frames a second this is six seconds, long enough for a retry while the lock is still
  // held.
  frames(6 * 60);  // the retry fails the same way: not logged again
  EXPECT_EQ(log.count(eng::LogLevel::Error, "GameManager: progress not saved"), 1u);
  release(other);
  // No further Save() is called: the pending save itself has to bring 640 into the store.
  frames(6 * 60);
  EXPECT_FALSE(gm().savePending());
  EXPECT_EQ(gm().store().get("maxScoreAchieved"), 640);
  // Counts the components over the whole engine, because find() would not show a second notice
  // made by the retry.
  int notices = 0;
  for (eng::Component* c : engine->components())
    if (dynamic_cast<game::SaveNotice*>(c)) ++notices;
  EXPECT_EQ(notices, 1);
}

// The store could not be read at the start: the game runs on defaults and writes nothing, so the
// stored progress is there again at the next launch.
TEST_F(GameManagerSave, ProgressThatCouldNotBeReadIsNeverOverwritten) {
  {
    eng::Store s;
    ASSERT_TRUE(s.open(store()));
    ASSERT_TRUE(s.setAll({{"maxScoreAchieved", 4321}, {"timesGamePlayed", 9}}));
  }
  game::boot(*engine);  // the store opens here
  // The lock has to fall between opening and reading. EXCLUSIVE is needed here, as IMMEDIATE would
  // still let the game read.
  sqlite3* other = hold("EXCLUSIVE");
  eng::LogCapture log;
  frames(1);  // ... and is read here
  release(other);
  EXPECT_EQ(gm().maxScoreAchieved, 0);
  EXPECT_FALSE(gm().saveBlockedWhy().empty());
  EXPECT_TRUE(log.contains("progress is not saved in this session"));
  ASSERT_NE(notice(), nullptr);
  const uint32_t before = changeCounter(store());
  // The lock is gone by now, so these saves could succeed. The unchanged counter shows that the
  // session itself stays blocked.
  gm().Save();
  gm().saveSettings();
  EXPECT_EQ(changeCounter(store()), before);
  newEngine();
  game::boot(*engine);
  frames(1);
  EXPECT_EQ(gm().maxScoreAchieved, 4321);
  // The 9 stored launches plus this one; the blocked session was not counted.
  EXPECT_EQ(gm().timesGamePlayed, 10);
}

// Adding one to INT_MAX would overflow a signed int, so the launch count must stop there, both in
// memory and in the store.
TEST_F(GameManagerSave, ALaunchCountAtTheTopStaysThere) {
  {
    eng::Store s;
    ASSERT_TRUE(s.open(store()));
    ASSERT_TRUE(s.set("timesGamePlayed", INT_MAX));
  }
  launch();
  EXPECT_EQ(gm().timesGamePlayed, INT_MAX);
  gm().Save();
  EXPECT_EQ(gm().store().get("timesGamePlayed"), INT_MAX);
}

TEST_F(GameManagerSave, KeepBestSavesOnlyANewBestOfTheCurrentMode) {
  launch();
  gm().Save();
  uint32_t commits = changeCounter(store());
  gm().keepBest(120);
  EXPECT_EQ(gm().store().get("maxScoreAchieved"), 120);
  // The increment moves the expected counter along, so the check after the next two calls compares
  // with this commit.
  EXPECT_EQ(changeCounter(store()), ++commits);
  gm().keepBest(120);
  gm().keepBest(80);
  EXPECT_EQ(changeCounter(store()), commits) << "no new best, no write";
  gm().timedPlay = true;
  // 90 is below the normal best of 120 but above the timed one, which is still at its default, so
  // it is stored under the timed key alone.
  gm().keepBest(90);
  EXPECT_EQ(gm().store().get("maxScoreAchieved_5min"), 90);
  EXPECT_EQ(gm().store().get("maxScoreAchieved"), 120);
  EXPECT_FALSE(gm().newHighScore) << "the menu's flag belongs to updateScore";
}

// The notice speaks the player's language and follows a change of it.
class SaveNoticeLanguages : public GameFixture, public testing::WithParamInterface<std::pair<const char*, const char*>> {
 protected:
  // The string table is global, so it is cleared before loading and again in TearDown, or its
  // texts would reach other tests.
  void SetUp() override {
    GameFixture::SetUp();
    eng::Localization::global().clear();
    ASSERT_TRUE(eng::Localization::global().loadTable("GTStringTable",
                                                      std::string(eng::sourceAssetDir()) + "/strings/GTStringTable.json"));
  }
  void TearDown() override {
    eng::Localization::global().clear();
    GameFixture::TearDown();
  }
};

TEST_P(SaveNoticeLanguages, InEachOfTheFourLanguages) {
  const auto [code, text] = GetParam();
  game::boot(*engine);
  frames(1);
  // Made directly, without a failed save, and before the locale is chosen, so the text has to
  // follow the change.
  game::SaveNotice* n = game::SaveNotice::create(gm().obj());
  eng::Localization::global().selectLocale(code);
  frames(1);
  eng::Object* line = n->obj().child(0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line->getComponent<eng::Text>()->text), text);
  EXPECT_TRUE(n->obj().activeInHierarchy());
  // Gone after its few seconds of real time, even with the game frozen.
  eng::Time::setTimeScale(0);
  // The two extra frames keep rounding at the end of the period from deciding the result.
  frames(static_cast<int>(game::SaveNotice::kShowSeconds * 60) + 2);
  EXPECT_FALSE(n->obj().activeSelf());
  eng::Time::setTimeScale(1);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, SaveNoticeLanguages,
    testing::Values(std::pair{"en", "Your progress cannot be saved on this device right now."},
                    std::pair{"de", "Dein Spielstand kann auf diesem Gerät gerade nicht gespeichert werden."},
                    std::pair{"es", "Ahora mismo no se puede guardar tu progreso en este dispositivo."},
                    std::pair{"fr", "Ta progression ne peut pas être enregistrée sur cet appareil pour le moment."}),
    [](const auto& i) { return std::string(i.param.first); });

}  // namespace
