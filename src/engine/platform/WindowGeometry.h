#pragma once
// Where the game's window goes on the desktop, and how its place is kept between launches.
//
// All rectangles are in desktop pixels and describe the window's client area (what the game
// draws into); the frame the window manager adds around it (title bar, borders) is given apart,
// so that the whole window, title bar included, can be kept inside a screen's usable area (the
// screen less its panels and docks).
#include <optional>
#include <string>
#include <vector>

namespace eng {

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct WindowFrame {
  int top = 0, left = 0, bottom = 0, right = 0;
};

struct SavedWindow {
  ScreenRect rect;
  bool fullscreen = false;
  bool operator==(const SavedWindow&) const = default;
};

// Smallest client area the window can be shrunk to: the menu's buttons still fit.
constexpr int kMinWindowWidth = 270;
constexpr int kMinWindowHeight = 480;
// Assumed until the window manager tells the real frame (it does only once the window shows).
constexpr WindowFrame kAssumedFrame{40, 0, 0, 0};

// The window's client rectangle. `usable` holds each screen's usable area, the primary first.
// Without a saved place: the preferred size (portrait 9:16), shrunk to fit the primary screen with
// its frame, centred there. With one: on the screen that holds most of it (else the primary), its
// size kept within the minimum and that screen, moved just enough for the whole window, frame
// included, to be on the screen. A screen smaller than the minimum gets the window at its size.
ScreenRect placeWindow(const std::vector<ScreenRect>& usable, const WindowFrame& frame,
                       const std::optional<ScreenRect>& saved, int preferredW, int preferredH);

// The window file's text, and back. A text that is not such a file (damaged, sizes out of reason)
// gives nothing, so the window goes to its default place.
std::string formatSavedWindow(const SavedWindow& s);
std::optional<SavedWindow> parseSavedWindow(const std::string& text);

// dataDir()/window.json, written atomically.
std::string savedWindowPath();
std::optional<SavedWindow> loadSavedWindow(const std::string& path);
bool storeSavedWindow(const std::string& path, const SavedWindow& s);

}  // namespace eng
