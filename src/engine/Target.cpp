// The target: drawn once at start-up and kept as an image to copy around.
#include "engine/Engine.h"
#include "platform/Graph.h"
#include "platform/Heap.h"

namespace Engine {

void DrawTarget() {
  constexpr int16_t C = TargetHalf;
  constexpr int16_t Last = TargetSide - 1;
  // The rings are drawn at the scoring distances, the outer one first.
  const uint16_t Colour[RingCount] = {Graph::Red, Graph::Brown, Graph::Red};
  for (int R = RingCount - 1; R >= 0; --R) {
    Graph::SetFillStyle(Graph::SolidFill, Colour[R]);
    const auto Radius = static_cast<uint16_t>(RingRadius[R]);
    Graph::FillEllipse(C, C, Radius, Radius);
  }
  Graph::SetColor(Graph::White);
  Graph::Line(0, C, Last, C);
  Graph::Line(C, 0, C, Last);
  Graph::SetColor(Graph::LightGreen);
  Graph::OutTextXY(32, 37, "10");
  Graph::OutTextXY(27, 26, "5");
  Graph::OutTextXY(19, 19, "1");
  // Uncovered pixels stay 0 and later show whatever background is behind them.
  TState& S = State();
  S.TargetSize = Graph::ImageSize(0, 0, Last, Last);
  S.TargetImg = Heap::GetMem(S.TargetSize);
  Graph::GetImage(0, 0, Last, Last, S.TargetImg);
  Graph::SetColor(Graph::White);
}

}  // namespace Engine
