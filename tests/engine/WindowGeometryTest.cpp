// Where the window goes: fitting the usable area with its title bar, back where it was left, and
// back on a screen when it was left off every one; and the window file that keeps its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "engine/core/Log.h"
#include "engine/platform/WindowGeometry.h"

using namespace eng;

namespace {

// One row of the table. The frame holds what the window's border adds around the client area;
// expected is the client area alone, so its y already lies below the title bar.
struct Placement {
  const char* name;
  std::vector<ScreenRect> usable;
  WindowFrame frame;
  std::optional<ScreenRect> saved;
  ScreenRect expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails,
// in place of the raw bytes of the struct.
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

// A 1366 x 768 laptop with a 32-pixel panel at the top, and a 40-pixel title bar.
const ScreenRect kLaptop{0, 32, 1366, 736};
const WindowFrame kTitle{40, 0, 0, 0};

// The first row keeps the 540 x 960 shape: 696 * 540 / 960 gives 391, and (1366 - 391) / 2 gives x
// = 487. On the tall screen the full size fits, with y = 40 + (1160 - 960) / 2 = 140. A place off
// the right edge moves back just far enough: x = 1366 - 400 = 966 and y = 768 - 600 = 168. In the
// last row the height is what the title bar leaves, 300 - 40 = 260, even though that is under the
// minimum.
const Placement kPlacements[] = {
    // 696 pixels of height are left under the title bar: 391 x 696, centred.
    {"FirstLaunchFitsUnderTheTitleBar", {kLaptop}, kTitle, std::nullopt, {487, 72, 391, 696}},
    {"FirstLaunchOnATallScreenGetsThePreferredSize", {{0, 0, 1920, 1200}}, kTitle, std::nullopt, {690, 140, 540, 960}},
    {"SavedPlaceAndSizeAreKept", {kLaptop}, kTitle, ScreenRect{100, 200, 300, 500}, {100, 200, 300, 500}},
    {"SavedAboveTheScreenComesDownToShowTheTitleBar", {kLaptop}, kTitle, ScreenRect{400, -56, 540, 600}, {400, 72, 540, 600}},
    {"SavedOffTheRightEdgeComesBack", {kLaptop}, kTitle, ScreenRect{5000, 300, 400, 600}, {966, 168, 400, 600}},
    {"SavedTallerThanTheScreenIsShrunk", {kLaptop}, kTitle, ScreenRect{0, 0, 540, 960}, {0, 72, 540, 696}},
    {"SavedBelowTheMinimumIsGrownToIt", {kLaptop}, kTitle, ScreenRect{10, 100, 50, 80}, {10, 100, kMinWindowWidth, kMinWindowHeight}},
    {"SavedOnTheSecondScreenStaysThere", {kLaptop, {1366, 0, 1920, 1080}}, kTitle, ScreenRect{2000, 100, 540, 900}, {2000, 100, 540, 900}},
    {"SecondScreenGoneComesBackToThePrimary", {kLaptop}, kTitle, ScreenRect{2000, 100, 540, 600}, {826, 100, 540, 600}},
    {"ScreenSmallerThanTheMinimumGetsTheWindowAtItsSize", {{0, 0, 400, 300}}, kTitle, std::nullopt, {65, 40, kMinWindowWidth, 260}},
};

class WindowPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(WindowPlacement, GoesWhereTheRuleSays) {
  const Placement& p = GetParam();
  // 540 x 960 is the preferred size, which matters only in rows without a saved place; a saved
  // size is kept or clamped by itself.
  const ScreenRect got = placeWindow(p.usable, p.frame, p.saved, 540, 960);
  EXPECT_EQ(got.x, p.expected.x);
  EXPECT_EQ(got.y, p.expected.y);
  EXPECT_EQ(got.w, p.expected.w);
  EXPECT_EQ(got.h, p.expected.h);
}

// The prefix makes this suite Table/WindowPlacement, so the plain TEST below can use the name
// WindowPlacement without a clash.
INSTANTIATE_TEST_SUITE_P(Table, WindowPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto& p) { return std::string(p.param.name); });

// Sweeps 25 x 25 saved positions around the laptop screen. The saved height of 960 is more than
// the 696 available, so each position needs shrinking as well as moving.
TEST(WindowPlacement, TheWholeFrameIsAlwaysOnTheScreen) {
  for (int x = -3000; x <= 3000; x += 250)
    for (int y = -3000; y <= 3000; y += 250) {
      const ScreenRect r = placeWindow({kLaptop}, kTitle, ScreenRect{x, y, 540, 960}, 540, 960);
      EXPECT_GE(r.x, kLaptop.x);
      // The title bar sits above the client area, so its height comes off y before the comparison
      // with the top of the usable area.
      EXPECT_GE(r.y - kTitle.top, kLaptop.y) << x << "," << y;
      EXPECT_LE(r.x + r.w, kLaptop.x + kLaptop.w);
      EXPECT_LE(r.y + r.h, kLaptop.y + kLaptop.h);
    }
}

TEST(SavedWindowFile, RoundTripsAndRefusesWhatIsNotOne) {
  // A negative x is valid, as a screen can lie left of the primary one. Full screen is true here
  // because false is also what a missing flag reads as, and a lost flag would go unnoticed.
  const SavedWindow s{{-120, 48, 400, 711}, true};
  EXPECT_EQ(parseSavedWindow(formatSavedWindow(s)), s);
  // After the empty text and the one that is not JSON, each entry breaks one rule: not an object,
  // no height, a zero width, a huge height, a fractional x, and a flag that is not a boolean.
  const char* bad[] = {
      "",
      "not json",
      "[1, 2, 3]",
      R"({"x": 1, "y": 2, "width": 300})",
      R"({"x": 1, "y": 2, "width": 0, "height": 500})",
      R"({"x": 1, "y": 2, "width": 300, "height": 99999999})",
      R"({"x": 1.5, "y": 2, "width": 300, "height": 500})",
      R"({"x": 1, "y": 2, "width": 300, "height": 500, "fullscreen": "yes"})",
  };
  for (const char* text : bad) EXPECT_FALSE(parseSavedWindow(text)) << text;
  // The flag may be left out and then means windowed. The extra parentheses keep the macro from
  // splitting its argument at the commas inside the braces.
  EXPECT_EQ(parseSavedWindow(R"({"x": 1, "y": 2, "width": 300, "height": 500})"), (SavedWindow{{1, 2, 300, 500}, false}));
}

TEST(SavedWindowFile, KeptAtomicallyAndADamagedOneIsIgnored) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("gobble-window-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "window.json").string();
  EXPECT_FALSE(loadSavedWindow(path)) << "none yet";
  ASSERT_TRUE(storeSavedWindow(path, {{10, 20, 300, 500}, false}));
  EXPECT_EQ(loadSavedWindow(path), (SavedWindow{{10, 20, 300, 500}, false}));
  for (const auto& e : std::filesystem::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "window.json") << "no temporary left";
  { std::ofstream(path, std::ios::trunc) << "{\"x\": 10, \"y\""; }
  // Capturing starts only now, so the message counted below comes from the damaged file and not
  // from the earlier load of a missing one.
  LogCapture log;
  EXPECT_FALSE(loadSavedWindow(path));
  EXPECT_GE(log.count("cannot be read"), 1u);
  // A damaged file must not block the next save, which replaces it whole.
  ASSERT_TRUE(storeSavedWindow(path, {{1, 2, 300, 500}, true}));
  EXPECT_EQ(loadSavedWindow(path), (SavedWindow{{1, 2, 300, 500}, true}));
  std::filesystem::remove_all(dir);
}

}  // namespace
