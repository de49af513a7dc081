/*
 * Keeps the player's settings, best scores and play count in a store, fades the background music
 * and runs the review prompt. awake() opens the store, and start() then loads from it. Save() and
 * saveSettings() both go through write(), which leaves a failed save for update() to retry unless
 * load() has blocked saving for the session. update() also moves the music each frame: the pause
 * flag, shared by the pause and resume methods, decides whether the volume falls or rises.
 */
#include "game/core/GameManager.h"

#include <climits>
#include <ctime>
#include <initializer_list>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/time/Time.h"
#include "game/core/SaveNotice.h"
#include "game/services/AndroidLeaderboardManager.h"

namespace game {

namespace {
int g_pinnedDay = 0;
// Pausing fades down to the first volume and then halts the track; resuming fades up to the
// second. At 0.5 per second, 0.2 to 0.8 takes 1.2 seconds.
constexpr float kHaltedVolume = 0.2f;
constexpr float kPlayingVolume = 0.8f;
constexpr float kFadeUpRate = 0.5f;
// A save that failed (a lock held elsewhere, a full disk) is tried again this often, real seconds.
constexpr double kSaveRetrySeconds = 5;
}  // namespace

int GameManager::todayDayOfMonth() {
  if (g_pinnedDay > 0) return g_pinnedDay;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_mday;
}

void GameManager::setDayOfMonthForTests(int day) { g_pinnedDay = day; }

void GameManager::awake() {
  // The store opens with the manager so that every later read and write finds it.
  std::string why;
  if (!eng::Paths::ensureDataDir(&why)) eng::Log::error(why);
  store_.open(eng::Paths::storePath());
  // The music object does not exist until this delayed call has run, so the music methods must
  // cope with a missing backMusicRef_ and backAudio.
  if (GameManager* gm = Instance()) gm->invoke(&GameManager::instantiateBackMusic, 0.5);
}

void GameManager::start() {
  initialize();
  if (AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance()) lb->Login();
  eng::Log::info("System date = " + std::to_string(todayDayOfMonth()));
  if (eng::Engine* e = eng::Engine::current()) {
    e->targetFrameRate = 60;
    e->vSyncCount = 1;
  }
}

// The count has to be raised after load(), which would otherwise overwrite it. A stored 4 becomes
// 5 in memory and reaches the store with the next successful Save(); saveSettings() does not write
// it.
void GameManager::initialize() {
  load();
  // A count at the top of its range stays there: it only gates the review prompt.
  if (timesGamePlayed < INT_MAX) timesGamePlayed += 1;
}

void GameManager::load() {
  // One read of every row: a read that fails must not pass for a store without the keys, or the
  // next save would write the defaults over the player's progress.
  std::map<std::string, int32_t> stored;
  std::string why;
  // A store that can be read but not written still fills the fields below; only saving is blocked.
  if (!store_.isOpen()) {
    saveBlocked_ = store_.notWritableWhy().empty() ? std::string("there is no store") : store_.notWritableWhy();
  } else if (!store_.readAll(stored, &why)) {
    saveBlocked_ = "the stored progress could not be read (" + why + ")";
  } else if (!store_.writable()) {
    saveBlocked_ = store_.notWritableWhy();
  }
  if (!saveBlocked_.empty()) {
    // Recording the reason here keeps saveFailed() from logging it again at each blocked save.
    lastSaveError_ = saveBlocked_;
    eng::Log::error("GameManager: progress is not saved in this session: " + saveBlocked_);
    showSaveNotice();
  }
  // A missing key leaves its field at the value it already had. The test comes first because
  // stored[key] would insert a zero.
  auto has = [&](const char* key) { return stored.count(key) > 0; };
  auto readBool = [&](const char* key, bool& field) {
    if (has(key)) field = stored[key] == 1;
  };
  readBool("soundEnabled", soundEnabled);
  readBool("hapticEnabled", hapticEnabled);
  readBool("musicEnabled", musicEnabled);
  // Only a full save writes this key, so its presence means an earlier session got that far: the
  // tutorial counts as done even if the stored number is 0.
  if (has("timesGamePlayed")) {
    timesGamePlayed = stored["timesGamePlayed"];
    gamePlayedOnce = timesGamePlayed > 0;
    tutorialDone = true;
  }
  if (has("maxScoreAchieved")) maxScoreAchieved = stored["maxScoreAchieved"];
  if (has("maxScoreAchieved_5min")) maxScoreAchieved_5min = stored["maxScoreAchieved_5min"];
  if (has("reviewPromptedOn")) reviewPromptedOn = stored["reviewPromptedOn"];
  readBool("rainbowFirstTime", rainbowFirstTime);
  readBool("killerFirstTime", killerFirstTime);
  readBool("jellyFirstTime", jellyFirstTime);
}

namespace {
// Fills rows with the keys once, then only the values change.
void fill(eng::Store::Entries& rows, std::initializer_list<std::pair<const char*, int32_t>> values) {
  // Only the number of rows is compared and the values are then matched by position, so each
  // vector must be filled with the same keys in the same order every time.
  if (rows.size() != values.size()) {
    rows.clear();
    for (const auto& [key, value] : values) rows.emplace_back(key, value);
    return;
  }
  size_t i = 0;
  for (const auto& kv : values) rows[i++].second = kv.second;
}
}  // namespace

// The ten keys in their order, in one transaction: a crash leaves all of one save or all of the
// one before, never a mix.
void GameManager::Save() {
  fill(fullSave_, {{"soundEnabled", soundEnabled ? 1 : 0},
                   {"hapticEnabled", hapticEnabled ? 1 : 0},
                   {"musicEnabled", musicEnabled ? 1 : 0},
                   {"rainbowFirstTime", rainbowFirstTime ? 1 : 0},
                   {"killerFirstTime", killerFirstTime ? 1 : 0},
                   {"jellyFirstTime", jellyFirstTime ? 1 : 0},
                   {"timesGamePlayed", timesGamePlayed},
                   {"maxScoreAchieved", maxScoreAchieved},
                   {"maxScoreAchieved_5min", maxScoreAchieved_5min},
                   {"reviewPromptedOn", reviewPromptedOn}});
  write(fullSave_, /*full=*/true);
}

// Leaves the scores and counts in the store as they are, and as a partial save it cannot settle a
// full one that is still owed.
void GameManager::saveSettings() {
  fill(settingsSave_, {{"soundEnabled", soundEnabled ? 1 : 0},
                       {"hapticEnabled", hapticEnabled ? 1 : 0},
                       {"musicEnabled", musicEnabled ? 1 : 0}});
  write(settingsSave_, /*full=*/false);
}

bool GameManager::write(const eng::Store::Entries& entries, bool full) {
  // A blocked save queues no retry, so update() does not keep trying a store that load() has ruled
  // out.
  if (!saveBlocked_.empty()) {
    saveFailed(saveBlocked_);
    return false;
  }
  std::string why;
  if (store_.setAll(entries, &why)) {
    // A settings save that succeeds while a full save is owed leaves the retry standing, since the
    // scores are still unwritten. pendingFull_ is not reset here; it counts only while
    // savePending_ is true.
    if (savePending_ && (full || !pendingFull_)) savePending_ = false;
    lastSaveError_.clear();
    return true;
  }
  // Tried again from update(); a full save owed stays owed even if only the settings fail next.
  pendingFull_ = (savePending_ && pendingFull_) || full;
  savePending_ = true;
  // Real time, so the retry also comes due while the game is frozen. Each failed retry passes here
  // again and moves the next one five seconds on.
  nextSaveRetry_ = eng::Time::realTime() + kSaveRetrySeconds;
  saveFailed(why);
  return false;
}

void GameManager::saveFailed(const std::string& why) {
  // A failure that repeats with the same reason is logged once. A successful write clears
  // lastSaveError_, so the same reason is logged again if it returns later.
  if (why != lastSaveError_) eng::Log::error("GameManager: progress not saved: " + why);
  lastSaveError_ = why;
  showSaveNotice();
}

void GameManager::showSaveNotice() {
  if (saveNoticeShown_) return;
  saveNoticeShown_ = true;
  SaveNotice::create(obj());
}

// Raises the best of the current mode and saves at once. Unlike updateScore() it leaves
// newHighScore and the leaderboard alone, and an equal score writes nothing.
void GameManager::keepBest(int runScore) {
  int& best = timedPlay ? maxScoreAchieved_5min : maxScoreAchieved;
  if (runScore <= best) return;
  best = runScore;
  Save();
}

void GameManager::instantiateBackMusic() {
  eng::Engine* e = eng::Engine::current();
  if (!e) return;
  eng::Object* music = e->instantiate("audio/AudioSource_2", &obj());
  if (!music) return;
  // Named after the field that links it, so the runners can inspect it.
  music->setName("backMusic");
  backMusic = music;
  backMusicRef_ = music->ref();
  backAudio = music->getComponent<eng::AudioSource>();
  // The track waits here until resumeBackMusic() is called with pause set; the calls from update()
  // with pause clear only raise the volume.
  if (backAudio) backAudio->pause();
}

void GameManager::update() {
  if (savePending_ && eng::Time::realTime() >= nextSaveRetry_) {
    if (pendingFull_)
      Save();
    else
      saveSettings();
  }
  // Once pause is set, this branch carries on the fade at the last rate and never reaches the
  // resume below, so the music returns only when something else calls resumeBackMusic(), as AdvMgr
  // does.
  if (pause) {
    pauseBackMusic(ratePauseMusic);
    if (pause) return;
  }
  resumeBackMusic();
}

// Performs one step of the fade, and update() repeats it with the stored rate. With rate 0.6,
// going from 0.8 to 0.2 takes one second of Time::delta(). With music off it returns before
// touching pause.
void GameManager::pauseBackMusic(float rate) {
  if (!musicEnabled) return;
  ratePauseMusic = rate;
  pause = true;
  if (!backMusicRef_ || !backAudio) return;
  float v = backAudio->volume;
  if (v > kHaltedVolume) {
    v -= eng::Time::delta() * rate;
    backAudio->volume = v;
  }
  // Tested again with the lowered value, so the step that crosses the limit also halts the track:
  // 0.21 less 0.03 gives 0.18 and pauses in the same call.
  if (v <= kHaltedVolume) backAudio->pause();
}

void GameManager::pauseBackMusicNow(float /*rate*/) {
  if (!musicEnabled) return;
  pause = true;
  if (backMusicRef_ && backAudio) {
    // Set to the level a finished fade ends near, so a later resume rises from there as it does
    // after a gradual pause.
    backAudio->volume = kHaltedVolume;
    backAudio->pause();
  }
  eng::Log::info("Pause = " + eng::boolText(pause));
}

void GameManager::resumeBackMusic() {
  if (!musicEnabled) {
    // With music off nothing is halted, so nothing may stay paused: the spawn loop reads this flag
    // and would otherwise wait an extra beat in every pass for the whole run.
    pause = false;
    return;
  }
  // Returns with pause unchanged, so a resume asked for before the music exists does not clear it.
  if (!backMusicRef_ || !backAudio) return;
  // Playback is restarted only on the change from paused to running. update() calls this every
  // unpaused frame, and those calls just lift the volume.
  if (pause) {
    eng::Log::info("Playing music");
    if (backAudio->isPaused())
      backAudio->unPause();
    else if (!backAudio->isPlaying())
      backAudio->play();
  }
  pause = false;
  float v = backAudio->volume;
  if (v < kPlayingVolume) backAudio->volume = v + eng::Time::delta() * kFadeUpRate;
}

// Takes the best of the mode timedPlay names at this moment, so the mode must be set first, and
// the call must come before the run's first updateScore().
void GameManager::markRunStart() {
  bestAtRunStart_ = timedPlay ? maxScoreAchieved_5min : maxScoreAchieved;
  runStartMarked_ = true;
}

void GameManager::updateScore(int runScore, bool isGameOver) {
  newHighScore = false;
  int& best = timedPlay ? maxScoreAchieved_5min : maxScoreAchieved;
  if (best < runScore) {
    best = runScore;
    newHighScore = true;
  }
  // A periodic update may already have raised the best to this score; the run still set a new best.
  if (isGameOver && runStartMarked_ && runScore > bestAtRunStart_) newHighScore = true;
  if (AndroidLeaderboardManager* lb = AndroidLeaderboardManager::Instance()) lb->reportScore(static_cast<int64_t>(runScore));
  if (isGameOver) {
    lastBestScore = runScore;
    numgames += 1;
    // Drops the mark so that a later run cannot be compared with this run's starting best.
    runStartMarked_ = false;
  }
  Save();
}

void GameManager::rateApp() {
  eng::Log::info("GameManager.Instance.numgames = " + std::to_string(numgames));
  eng::Log::info("GameManager.Instance.timesGamePlayed = " + std::to_string(timesGamePlayed));
  // Launches 4, 6, 8 and so on qualify, together with 2, 4, 6 finished runs. numgames is not among
  // the saved rows, so runs from earlier launches do not count.
  bool launchQualifies = timesGamePlayed >= 3 && timesGamePlayed % 2 == 0;
  bool runsQualify = numgames >= 2 && numgames % 2 == 0;
  if (!launchQualifies || !runsQualify) return;
  eng::Log::info("Inside RateApp");
  startRoutine(requestFlowOperationRoutine());
  // Recorded for the record only: no rule reads it back.
  reviewPromptedOn = todayDayOfMonth();
  Save();
}

// Skips the launch and run conditions and leaves reviewPromptedOn as it was.
void GameManager::rateAppOnDemand() {
  eng::Log::info("Inside RateApp");
  startRoutine(requestFlowOperationRoutine());
  Save();
}

// Asks for the review information, checking once per frame until the request is done, and hands it
// to a second routine that shows the prompt. An error ends the chain with a log line only.
eng::Routine GameManager::requestFlowOperationRoutine() {
  eng::Log::info("requestFlowOperationRoutine");
  eng::ReviewService* reviewManager = &eng::ReviewService::global();
  std::shared_ptr<eng::ReviewService::Operation> request = reviewManager->requestReviewFlow();
  while (!request->isDone()) co_await eng::NextFrame{};
  if (request->error() != eng::ReviewError::NoError) {
    eng::Log::info(std::string("review info error: ") + eng::toString(request->error()));
    co_return;
  }
  startRoutine(launchFlowOperationRoutine(reviewManager, request->info()));
}

// reviewInfo is taken by value because the routine that starts this one ends straight afterwards;
// a reference to its data could dangle across the waits.
eng::Routine GameManager::launchFlowOperationRoutine(eng::ReviewService* reviewManager,
                                                     std::shared_ptr<const eng::ReviewInfo> reviewInfo) {
  eng::Log::info("launchFlowOperationRoutine");
  std::shared_ptr<eng::ReviewService::Operation> launch = reviewManager->launchReviewFlow(reviewInfo);
  while (!launch->isDone()) co_await eng::NextFrame{};
  reviewInfo.reset();
  if (launch->error() != eng::ReviewError::NoError) {
    eng::Log::info(std::string("review launch error: ") + eng::toString(launch->error()));
    co_return;
  }
  co_await eng::NextFrame{};
}

void GameManager::onDestroy() {
  store_.close();
  Singleton<GameManager>::onDestroy();
}

void GameManager::reflect(eng::Reflector& r) {
  r.field("soundEnabled", soundEnabled);
  r.field("musicEnabled", musicEnabled);
  r.field("hapticEnabled", hapticEnabled);
  r.field("maxScoreAchieved", maxScoreAchieved);
  r.field("maxScoreAchieved_5min", maxScoreAchieved_5min);
  r.field("lastBestScore", lastBestScore);
  r.field("score", score);
  r.field("newHighScore", newHighScore);
  r.field("timesGamePlayed", timesGamePlayed);
  r.field("numgames", numgames);
  r.field("reviewPromptedOn", reviewPromptedOn);
  r.field("userRank", userRank);
  r.field("tutorialDone", tutorialDone);
  r.field("gamePlayedOnce", gamePlayedOnce);
  r.field("rainbowFirstTime", rainbowFirstTime);
  r.field("killerFirstTime", killerFirstTime);
  r.field("jellyFirstTime", jellyFirstTime);
  r.field("timedPlay", timedPlay);
  r.field("timerDone", timerDone);
  r.field("paused", paused);
  r.field("pause", pause);
  r.field("gameOver", gameOver);
  r.field("waveEnabled", waveEnabled);
  r.field("rainbowEnabled", rainbowEnabled);
  r.field("switchColorEnabled", switchColorEnabled);
  r.field("alertEnabled", alertEnabled);
  r.field("spriteIndex", spriteIndex);
  r.field("scoreDiv200", scoreDiv200);
  r.field("scoreDiv500", scoreDiv500);
  r.field("scoreDiv1000", scoreDiv1000);
  r.field("scoreDivSmall", scoreDivSmall);
  r.field("colorDiv", colorDiv);
  r.field("colorHits", colorHits);
  r.field("ratePauseMusic", ratePauseMusic);
  // Looks through backMusicRef_ and gives an empty value while there is no music object.
  r.readonly("backMusic", [this] { return backMusicRef_ ? eng::Json(backMusicRef_->name()) : eng::Json(); });
  r.op0("Save", [this] { Save(); });
  r.op0("saveSettings", [this] { saveSettings(); });
  r.op0("instantiateBackMusic", this, &GameManager::instantiateBackMusic);
  // Without an argument the last rate used is kept. The immediate pause below ignores its rate, so
  // its default of 0 has no effect.
  r.op("pauseBackMusic", [this](const eng::Args& a) { pauseBackMusic(a.empty() ? ratePauseMusic : std::stof(a[0])); });
  r.op("pauseBackMusicNow", [this](const eng::Args& a) { pauseBackMusicNow(a.empty() ? 0.f : std::stof(a[0])); });
  r.op0("resumeBackMusic", [this] { resumeBackMusic(); });
  r.op0("rateApp", [this] { rateApp(); });
  r.op0("rateAppOnDemand", [this] { rateAppOnDemand(); });
  r.op0("requestFlowOperationRoutine", [this] { startRoutine(requestFlowOperationRoutine()); });
  r.op("updateScore", [this](const eng::Args& a) {
    // Fewer than two arguments do nothing. Any second argument other than these three spellings
    // counts as a periodic update, not the end of a run.
    if (a.size() >= 2) updateScore(std::stoi(a[0]), a[1] == "true" || a[1] == "True" || a[1] == "1");
  });
}

}  // namespace game
