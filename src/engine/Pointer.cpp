// Pointer input: presses on the field score against the target, presses on
// the button bar run the cell's command after the button is let go.
#include <cmath>

#include "Engine.h"
#include "EngineInternal.h"
#include "F_Mouse.h"
#include "Graph.h"

namespace Engine {

void (*PressLog)(const TPress& Press) = nullptr;

uint16_t GetDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  using Internal::Wrap32;
  const int32_t DX = Wrap32(int64_t{X1} - X2);
  const int32_t DY = Wrap32(int64_t{Y1} - Y2);
  const int32_t Sum = Wrap32(int64_t{Wrap32(int64_t{DX} * DX)} + Wrap32(int64_t{DY} * DY));
  return static_cast<uint16_t>(std::lround(std::sqrt(static_cast<double>(Sum))));
}

bool MouseInRect(const TRect& Rect) {
  return F_Mouse::MouseIn(static_cast<int16_t>(Rect.X1), static_cast<int16_t>(Rect.Y1),
                          static_cast<int16_t>(Rect.X2), static_cast<int16_t>(Rect.Y2));
}

void CheckMouse() {
  using Internal::I16;
  int16_t MouseClicks = 0;
  int16_t MouseX = 0;
  int16_t MouseY = 0;
  // One variable for status and count: it ends up holding the press count.
  F_Mouse::MouseButtPressed(0, MouseClicks, MouseClicks, MouseX, MouseY);

  // Where the pointer is now decides the region; the press's own position
  // decides the distance and the cell.
  const bool InField = MouseInRect(FieldRect);
  const uint16_t PointsBefore = Points;
  const bool HitBefore = HitFlag;
  if (InField && MouseClicks > 0 && !HitFlag) {
    const uint16_t D = GetDistance(MouseX, MouseY, TargetX + 40, TargetY + 40);
    if (D < 10) {
      Points = static_cast<uint16_t>(Points + 10);
    } else if (D < 20) {
      Points = static_cast<uint16_t>(Points + 5);
    } else if (D < 30) {
      Points = static_cast<uint16_t>(Points + 1);
    }
    if (D < 30) {
      Hits = static_cast<uint16_t>(Hits + 1);
      HitFlag = true;
    }
  }

  if (PressLog != nullptr && MouseClicks > 0 && bRan) {
    TPress P;
    P.Count = static_cast<uint16_t>(MouseClicks);
    P.X = MouseX;
    P.Y = MouseY;
    P.CentreX = static_cast<int16_t>(TargetX + 40);
    P.CentreY = static_cast<int16_t>(TargetY + 40);
    P.Distance = GetDistance(MouseX, MouseY, P.CentreX, P.CentreY);
    P.Scored = static_cast<uint16_t>(Points - PointsBefore);
    P.InField = InField;
    P.TargetWasHit = HitBefore;
    P.Level = Level;
    P.SinceBorn = LastTicks(TargetBorn);
    P.SinceStart = LastTicks(GameStart);
    PressLog(P);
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
