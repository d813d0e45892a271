#include "platform/backends/sdl/Scaling.h"

#include <algorithm>
#include <cstdint>

#include "platform/Platform.h"

namespace SdlView {

namespace {

// Rounds towards minus infinity, so positions left of or above the picture
// stay negative instead of folding onto pixel 0.
int FloorDiv(int64_t A, int64_t B) {
  int64_t Q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) --Q;
  return static_cast<int>(Q);
}

}  // namespace

Placement PlacePicture(int DrawableW, int DrawableH) {
  Placement P;
  P.Scale = std::max(1, std::min(DrawableW / Platform::ScreenWidth, DrawableH / Platform::ScreenHeight));
  P.X = FloorDiv(DrawableW - Platform::ScreenWidth * P.Scale, 2);
  P.Y = FloorDiv(DrawableH - Platform::ScreenHeight * P.Scale, 2);
  return P;
}

bool ShowRect(const Placement& P, int DrawableW, int DrawableH, Platform::Rect& R, Platform::Rect& InDrawable) {
  const int S = P.Scale;
  // Screen pixels wholly inside the drawable: P.X + X * S >= 0 and
  // P.X + (X + 1) * S <= DrawableW.
  const int MinX = std::max(0, -FloorDiv(P.X, S)), MinY = std::max(0, -FloorDiv(P.Y, S));
  const int EndX = std::min(Platform::ScreenWidth, FloorDiv(DrawableW - P.X, S));
  const int EndY = std::min(Platform::ScreenHeight, FloorDiv(DrawableH - P.Y, S));
  const int X1 = std::max(R.X, MinX), Y1 = std::max(R.Y, MinY);
  const int X2 = std::min(R.X + R.W, EndX), Y2 = std::min(R.Y + R.H, EndY);
  if (X1 >= X2 || Y1 >= Y2) return false;
  R = {X1, Y1, X2 - X1, Y2 - Y1};
  InDrawable = {P.X + X1 * S, P.Y + Y1 * S, R.W * S, R.H * S};
  return true;
}

void WindowToScreen(int PointX, int PointY, int WindowW, int WindowH, int DrawableW, int DrawableH, int& ScreenX,
                    int& ScreenY) {
  const Placement P = PlacePicture(DrawableW, DrawableH);
  // The drawable pixel under the point: the first of those the point covers.
  const int PixelX = WindowW > 0 ? FloorDiv(int64_t{PointX} * DrawableW, WindowW) : PointX;
  const int PixelY = WindowH > 0 ? FloorDiv(int64_t{PointY} * DrawableH, WindowH) : PointY;
  ScreenX = FloorDiv(PixelX - P.X, P.Scale);
  ScreenY = FloorDiv(PixelY - P.Y, P.Scale);
}

int FirstWindowScale(int UsableW, int UsableH) {
  const int ByWidth = (UsableW - DecorationW) / Platform::ScreenWidth;
  const int ByHeight = (UsableH - DecorationH) / Platform::ScreenHeight;
  return std::max(1, std::min(ByWidth, ByHeight));
}

}  // namespace SdlView
