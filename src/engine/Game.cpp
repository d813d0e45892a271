// The course of a game: start, target replacement, end.
#include <algorithm>

#include "Engine.h"
#include "EngineInternal.h"
#include "F_Mouse.h"
#include "Graph.h"

namespace Engine {

namespace {

using Internal::I16;

// The field inside its frame, where targets live.
void FieldViewPort() {
  Graph::SetViewPort(I16(FieldRect.X1 + 1), I16(FieldRect.Y1 + 1), I16(FieldRect.X2 - 1),
                     I16(FieldRect.Y2 - 1), Graph::ClipOn);
}

void FullViewPort() { Graph::SetViewPort(0, 0, Graph::GetMaxX(), Graph::GetMaxY(), Graph::ClipOn); }

void ClearStateBox() {
  Graph::Bar(I16(StateRect.X1 + 1), I16(StateRect.Y1 + 1), I16(StateRect.X2 - 1), I16(StateRect.Y2 - 1));
}


}  // namespace

void NewGame() {
  bRan = true;
  TargetBorn = 0;  // the first replacement comes at once
  F_Mouse::HideMouse();
  FieldViewPort();
  Graph::ClearViewPort();
  F_Mouse::ShowMouse();
  FullViewPort();
  Graph::SetFillStyle(Graph::SolidFill, Graph::DarkGray);
  ClearStateBox();
  Level = 1;
  // Out of date on purpose, so the first DisplayState draws both fields.
  PrevTicks = GameTime + 100;
  OldPoints = 1;
  Points = 0;
  // Presses made before the start are not scored.
  int16_t Stat = 0;
  int16_t Count = 0;
  int16_t X = 0;
  int16_t Y = 0;
  F_Mouse::MouseButtPressed(0, Stat, Count, X, Y);
  F_Mouse::MouseButtPressed(1, Stat, Count, X, Y);
  SetTicks(GameStart);
  Graph::OutTextXY(I16(StateRect.X1 + 44), I16(StateRect.Y1 + 2), " Points: ");
  DisplayState();
}

void RedrawTarget() {
  if (GetTicks(TargetBorn) < Lifetime(Level)) return;
  // The end of the game is noticed only here, so it comes up to a lifetime late.
  if (GetTicks(GameStart) >= GameTime) GameOver();
  FieldViewPort();
  F_Mouse::HideMouse();
  Graph::ClearViewPort();
  FullViewPort();
  // The whole 81 x 81 image stays inside the field.
  TargetX = static_cast<uint16_t>(FieldRect.X1 + 1 + Random(static_cast<uint16_t>(FieldRect.X2 - FieldRect.X1 - 82)));
  TargetY = static_cast<uint16_t>(FieldRect.Y1 + 1 + Random(static_cast<uint16_t>(FieldRect.Y2 - FieldRect.Y1 - 82)));
  Graph::PutImage(I16(TargetX), I16(TargetY), TargetImg, Graph::CopyPut);
  F_Mouse::ShowMouse();
  SetTicks(TargetBorn);
  // Every tenth hit since the program started raises the level.
  if (Hits % 10 == 0 && HitFlag) Level = static_cast<uint8_t>(Level + 1);
  HitFlag = false;
  if (Level > 10) Level = 10;
}

int32_t TicksToNextChange() {
  using Internal::Wrap32;
  // RedrawTarget acts once the target has lived its lifetime (and only then
  // notices the game's end); DisplayState once the remaining time is a
  // second below what it shows.
  const int32_t ToTarget = Wrap32(int64_t{Lifetime(Level)} - LastTicks(TargetBorn));
  const int32_t Remains = Wrap32(int64_t{GameTime} - LastTicks(GameStart));
  const int32_t ToClock = Wrap32(100 - int64_t{Wrap32(int64_t{PrevTicks} - Remains)});
  // A pass has just run at this hundredth: nothing more can happen before the
  // next one, and a loop that woke at once would never let the clock move.
  return std::max(1, std::min(ToTarget, ToClock));
}

void GameOver() {
  bRan = false;
  ClearStateBox();
  Graph::SetColor(Graph::Red);
  Graph::OutTextXY(I16(StateRect.X1 + 2), I16(StateRect.Y1 + 2), "Game over.");
  Graph::SetColor(Graph::LightGreen);
  AddTop();
}

}  // namespace Engine
