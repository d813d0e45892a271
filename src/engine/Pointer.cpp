// Pointer input: presses on the field score against the target, presses on
// the button bar run the cell's command after the button is let go.
#include <cmath>

#include "engine/Engine.h"
#include "engine/EngineInternal.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Graph.h"

namespace Engine {

uint16_t GetDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  using Internal::Wrap32;
  const int32_t DX = Wrap32(int64_t{X1} - X2);
  const int32_t DY = Wrap32(int64_t{Y1} - Y2);
  const int32_t Sum = Wrap32(int64_t{Wrap32(int64_t{DX} * DX)} + Wrap32(int64_t{DY} * DY));
  return static_cast<uint16_t>(std::lround(std::sqrt(static_cast<double>(Sum))));
}

bool MouseInRect(const TRect& Rect) {
  return F_Mouse::MouseIn(static_cast<int16_t>(Rect.X1), static_cast<int16_t>(Rect.Y1), static_cast<int16_t>(Rect.X2),
                          static_cast<int16_t>(Rect.Y2));
}

void CheckMouse() {
  using Internal::I16;
  TState& S = State();
  int16_t MouseClicks = 0;
  int16_t MouseX = 0;
  int16_t MouseY = 0;
  // One variable for status and count: it ends up holding the press count.
  F_Mouse::MouseButtPressed(0, MouseClicks, MouseClicks, MouseX, MouseY);

  // Where the pointer is now decides the region; the press's own position
  // decides the distance and the cell.
  const bool InField = MouseInRect(FieldRect);
  const uint16_t PointsBefore = S.Points;
  const bool HitBefore = S.HitFlag;
  if (InField && MouseClicks > 0 && !S.HitFlag) {
    const uint16_t D = GetDistance(MouseX, MouseY, S.TargetX + TargetHalf, S.TargetY + TargetHalf);
    for (int R = 0; R < RingCount; ++R) {
      if (D < RingRadius[R]) {
        S.Points = static_cast<uint16_t>(S.Points + RingScore[R]);
        S.Hits = static_cast<uint16_t>(S.Hits + 1);
        S.HitFlag = true;
        break;
      }
    }
  }

  if (S.Presses != nullptr && MouseClicks > 0 && S.bRan) {
    // A look no clock reading has followed is told of as the clock stands.
    if (S.PressWaits) Internal::TellPress(S, Internal::TicksAsTheyStand(S));
    TPress& P = S.Waiting;
    P = TPress{};
    P.Count = static_cast<uint16_t>(MouseClicks);
    P.X = MouseX;
    P.Y = MouseY;
    P.CentreX = static_cast<int16_t>(S.TargetX + TargetHalf);
    P.CentreY = static_cast<int16_t>(S.TargetY + TargetHalf);
    P.Distance = GetDistance(MouseX, MouseY, P.CentreX, P.CentreY);
    P.Scored = static_cast<uint16_t>(S.Points - PointsBefore);
    P.InField = InField;
    P.TargetWasHit = HitBefore;
    P.Level = S.Level;
    // Its times come with the clock's next reading: the press was made
    // since the last one, and the pass reads the clock after this look.
    S.WaitingBorn = S.TargetBorn;
    S.WaitingStart = S.GameStart;
    S.PressWaits = true;
  }

  if (MouseInRect(ButtonsRect) && MouseClicks > 0) {
    const int NewX = (MouseX - ButtonsRect.X1) / ButtonCellWidth;
    const int16_t Left = I16(ButtonCellWidth * NewX + 1);
    const int16_t Top = I16(ButtonsRect.Y1 + 1);
    const int16_t Right = I16(ButtonCellWidth * NewX + ButtonCellWidth - 1);
    const int16_t Bottom = I16(ButtonsRect.Y2 - 1);
    F_Mouse::HideMouse();
    Graph::SetFillStyle(Graph::SolidFill, Graph::LightGreen);
    Graph::Bar(Left, Top, Right, Bottom);
    F_Mouse::ShowMouse();
    // The game stands still until the button is let go.
    while ((F_Mouse::MouseButtReleased(0, MouseClicks, MouseClicks, MouseX, MouseY) & 1) != 0) {
    }
    F_Mouse::HideMouse();
    Graph::SetFillStyle(Graph::SolidFill, Graph::DarkGray);
    Graph::Bar(Left, Top, Right, Bottom);
    Graph::Rectangle(I16(ButtonsRect.X1), I16(ButtonsRect.Y1), I16(ButtonsRect.X2), I16(ButtonsRect.Y2));
    Graph::OutTextXY(I16(ButtonCellWidth * NewX + LabelInset), LabelRow, Internal::ButtonLabel(NewX));
    F_Mouse::ShowMouse();
    PushButton(static_cast<uint8_t>(NewX));
  }
}

}  // namespace Engine
