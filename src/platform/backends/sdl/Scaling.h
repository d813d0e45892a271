// Where the 640 x 480 picture goes in a window, and which screen pixel a
// pointer position in the window lands on. Pure arithmetic, no SDL.
#pragma once

#include "platform/Platform.h"

namespace SdlView {

// The picture in the drawable: top-left corner in drawable pixels and the
// whole factor each screen pixel is magnified by.
struct Placement {
  int X = 0;
  int Y = 0;
  int Scale = 1;
};

// Largest whole factor that fits (at least 1, the picture then cropped),
// centred with equal bars.
Placement PlacePicture(int DrawableW, int DrawableH);

// The part of screen rectangle R that shows in the drawable, in whole screen
// pixels (with the picture cropped, those cut by an edge are left out), and
// the drawable pixels it covers. False when none of it shows.
bool ShowRect(const Placement& P, int DrawableW, int DrawableH, Platform::Rect& R, Platform::Rect& InDrawable);

// A pointer position in window points to screen coordinates. The window's
// size in points and the drawable's size in pixels give the HiDPI factor.
// Positions over the bars come out below 0 or beyond 639 / 479; the mouse
// driver clamps them to its limits.
void WindowToScreen(int PointX, int PointY, int WindowW, int WindowH, int DrawableW, int DrawableH, int& ScreenX,
                    int& ScreenY);

// Room kept around the first window for the title bar and borders, which
// are not known before the window is on screen.
constexpr int DecorationW = 16;
constexpr int DecorationH = 64;

// The factor of the first window size: the largest whole multiple of
// 640 x 480 that fits the usable desktop with its decorations (at least 1).
int FirstWindowScale(int UsableW, int UsableH);

}  // namespace SdlView
