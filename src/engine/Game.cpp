// The course of a game: start, target replacement, end.
#include <algorithm>
#include <cstdint>

#include "engine/Engine.h"
#include "engine/EngineInternal.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Graph.h"

namespace Engine {

namespace {

using Internal::I16;

// The field inside its frame, where targets live.
void FieldViewPort() {
  Graph::SetViewPort(I16(FieldRect.X1 + 1), I16(FieldRect.Y1 + 1), I16(FieldRect.X2 - 1), I16(FieldRect.Y2 - 1),
                     Graph::ClipOn);
}

void FullViewPort() { Graph::SetViewPort(0, 0, Graph::GetMaxX(), Graph::GetMaxY(), Graph::ClipOn); }

// The pixels between a frame's two sides.
constexpr int FieldInside(int Side1, int Side2) { return Side2 - Side1 - 1; }

void ClearStateBox() {
  Graph::Bar(I16(StateRect.X1 + 1), I16(StateRect.Y1 + 1), I16(StateRect.X2 - 1), I16(StateRect.Y2 - 1));
}

}  // namespace

void NewGame() {
  TState& S = State();
  ++S.GamesStarted;
  S.bRan = true;
  S.TargetBorn = 0;  // the first replacement comes at once
  F_Mouse::HideMouse();
  FieldViewPort();
  Graph::ClearViewPort();
  F_Mouse::ShowMouse();
  FullViewPort();
  Graph::SetFillStyle(Graph::SolidFill, Graph::DarkGray);
  ClearStateBox();
  S.Level = 1;
  // Out of date on purpose, so the first DisplayState draws both fields.
  S.PrevTicks = GameTime + 100;
  S.OldPoints = 1;
  S.Points = 0;
  // Presses made before the start are not scored.
  int16_t Stat = 0;
  int16_t Count = 0;
  int16_t X = 0;
  int16_t Y = 0;
  F_Mouse::MouseButtPressed(0, Stat, Count, X, Y);
  F_Mouse::MouseButtPressed(1, Stat, Count, X, Y);
  SetTicks(S.GameStart);
  Graph::OutTextXY(I16(StateRect.X1 + 44), I16(StateRect.Y1 + 2), " Points: ");
  DisplayState();
}

void RedrawTarget() {
  TState& S = State();
  if (GetTicks(S.TargetBorn) < Lifetime(S.Level)) return;
  // The end of the game is noticed only here, so it comes up to a lifetime late.
  if (GetTicks(S.GameStart) >= GameTime) GameOver();
  FieldViewPort();
  F_Mouse::HideMouse();
  Graph::ClearViewPort();
  FullViewPort();
  // The whole image stays inside the field, a pixel short of its far side.
  S.TargetX = static_cast<uint16_t>(
      FieldRect.X1 + 1 + Random(static_cast<uint16_t>(FieldInside(FieldRect.X1, FieldRect.X2) - TargetSide)));
  S.TargetY = static_cast<uint16_t>(
      FieldRect.Y1 + 1 + Random(static_cast<uint16_t>(FieldInside(FieldRect.Y1, FieldRect.Y2) - TargetSide)));
  Graph::PutImage(I16(S.TargetX), I16(S.TargetY), S.TargetImg, Graph::CopyPut);
  F_Mouse::ShowMouse();
  SetTicks(S.TargetBorn);
  // Every tenth hit since the program started raises the level.
  if (S.Hits % 10 == 0 && S.HitFlag) S.Level = static_cast<uint8_t>(S.Level + 1);
  S.HitFlag = false;
  if (S.Level > 10) S.Level = 10;
  if (S.Presses != nullptr && S.bRan)
    S.Presses->Appeared({S.Level, Internal::Wrap32(int64_t{S.TargetBorn} - S.GameStart)});
}

int32_t TicksToNextChange() {
  using Internal::Wrap32;
  // RedrawTarget acts once the target has lived its lifetime (and only then
  // notices the game's end); DisplayState once the remaining time is a
  // second below what it shows.
  // Both counts are wrapped 32-bit values that grow by one a tick; the wait
  // is worked out from them in 64 bits, by the same comparisons as those two
  // make, and capped at the largest 32-bit count: after a clock jump of
  // months the target's count may have wrapped below zero, not due until it
  // has counted up again, and the wait is that cap, not "now".
  // The answer is 0, "now", only when the target is due by the clock's last
  // reading: RedrawTarget read the clock before DisplayState did, and the
  // hundredth turned in between. That cannot repeat without the game moving
  // on: the next pass reads the clock no earlier and replaces the target
  // (unless it ends or leaves the game first). The status box is never due
  // by then, since DisplayState read the clock last.
  const TState& S = State();
  const int64_t ToTarget = int64_t{Lifetime(S.Level)} - LastTicks(S.TargetBorn);
  const int32_t Remains = Wrap32(int64_t{GameTime} - LastTicks(S.GameStart));
  const int64_t ToClock = int64_t{100} - Wrap32(int64_t{S.PrevTicks} - Remains);
  const int64_t Wait = std::clamp<int64_t>(std::min(ToTarget, ToClock), 0, INT32_MAX);
  return static_cast<int32_t>(Wait);
}

void GameOver() {
  State().bRan = false;
  ClearStateBox();
  Graph::SetColor(Graph::Red);
  Graph::OutTextXY(I16(StateRect.X1 + 2), I16(StateRect.Y1 + 2), "Game over.");
  Graph::SetColor(Graph::LightGreen);
  if (State().GameEnded != nullptr) State().GameEnded(State().Points);
  AddTop();
}

}  // namespace Engine
