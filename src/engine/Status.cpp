// The status box: remaining time and score, redrawn only when they change.
#include <string>

#include "engine/Engine.h"
#include "engine/EngineInternal.h"
#include "platform/Graph.h"

namespace Engine {

void DisplayState() {
  using Internal::I16;
  using Internal::Str;
  TState& S = State();
  Graph::SetFillStyle(Graph::SolidFill, Graph::DarkGray);
  const int32_t Remains = Internal::Wrap32(int64_t{GameTime} - GetTicks(S.GameStart));
  // Truncating division: once the time is up the seconds may read "-1".
  std::string TmpStr1 = Str((Remains % 360000) / 6000);
  std::string TmpStr2 = Str((Remains % 6000) / 100);
  if (TmpStr1.size() == 1) TmpStr1 = "0" + TmpStr1;
  if (TmpStr2.size() == 1) TmpStr2 = "0" + TmpStr2;
  if (Internal::Wrap32(int64_t{S.PrevTicks} - Remains) >= 100) {
    Graph::Bar(I16(StateRect.X1 + 1), I16(StateRect.Y1 + 1), I16(StateRect.X1 + 43), I16(StateRect.Y2 - 1));
    Graph::OutTextXY(I16(StateRect.X1 + 2), I16(StateRect.Y1 + 2), TmpStr1 + ":" + TmpStr2);
    S.PrevTicks = Remains;
  }
  TmpStr1 = Str(S.Points);
  if (S.Points != S.OldPoints) {
    Graph::Bar(I16(StateRect.X1 + 110), I16(StateRect.Y1 + 1), I16(StateRect.X2 - 1), I16(StateRect.Y2 - 1));
    Graph::OutTextXY(I16(StateRect.X1 + 110), I16(StateRect.Y1 + 2), TmpStr1);
  }
  S.OldPoints = S.Points;
}

}  // namespace Engine
