/*
 * Checks that setting resumeBackMusic on the AdvMgr singleton ends the game-over and pause states
 * of GameManager on the next frame, once per request. The fixture boots the game and runs one
 * frame, so each test starts in a running scene.
 */
#include "game/core/AdvMgr.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/GameFixture.h"

namespace {

class AdvMgrTest : public gametest::GameFixture {
 protected:
  void SetUp() override {
    // GameFixture does not reset this singleton, so it is done here, before a new engine is built
    // and again after the old one is gone.
    game::AdvMgr::resetForNewSession();
    GameFixture::SetUp();
    game::boot(*engine);
    frames(1);
  }
  void TearDown() override {
    GameFixture::TearDown();
    game::AdvMgr::resetForNewSession();
  }
};

TEST_F(AdvMgrTest, AContinueAskedForBeforeTheManagerExistsIsCarriedOutOneFrameLater) {
  gm().gameOver = true;
  gm().pause = true;
  eng::LogCapture log;
  game::AdvMgr* adv = game::AdvMgr::Instance();
  ASSERT_NE(adv, nullptr);
  EXPECT_TRUE(log.contains("An instance of AdvMgr is needed in the scene"));
  adv->resumeBackMusic = true;
  // Setting the field does nothing by itself; the work waits for the frame.
  EXPECT_TRUE(gm().gameOver);
  frames(1);
  EXPECT_FALSE(adv->resumeBackMusic);
  EXPECT_FALSE(gm().gameOver);
  EXPECT_FALSE(gm().pause);
  EXPECT_EQ(log.count("resumeBackMusic called"), 1u);
  frames(3);
  EXPECT_EQ(log.count("resumeBackMusic called"), 1u) << "one request, one resume";
}

TEST_F(AdvMgrTest, WithoutARequestItLeavesTheRunAlone) {
  game::AdvMgr::Instance();
  gm().gameOver = true;
  gm().pause = true;
  frames(5);
  EXPECT_TRUE(gm().gameOver);
  EXPECT_TRUE(gm().pause);
}

TEST_F(AdvMgrTest, OutlivesSceneChanges) {
  game::AdvMgr* adv = game::AdvMgr::Instance();
  // The same pointer and a request that still works show that the object survived the load.
  engine->loadSceneNow("MainScene");
  frames(1);
  EXPECT_EQ(game::AdvMgr::Instance(), adv);
  adv->resumeBackMusic = true;
  gm().gameOver = true;
  frames(1);
  EXPECT_FALSE(gm().gameOver);
}

TEST_F(AdvMgrTest, TheRequestIsAFieldByItsOwnName) {
  game::AdvMgr* adv = game::AdvMgr::Instance();
  ASSERT_TRUE(eng::setField(*adv, "resumeBackMusic", "true"));
  EXPECT_TRUE(adv->resumeBackMusic);
}

}  // namespace
