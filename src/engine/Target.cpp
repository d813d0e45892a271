// The target: drawn once at start-up and kept as an image to copy around.
#include "Engine.h"
#include "Graph.h"
#include "Heap.h"

namespace Engine {

void DrawTarget() {
  // The ring radii are the scoring distances: under 10, 20 and 30 pixels.
  Graph::SetFillStyle(Graph::SolidFill, Graph::Red);
  Graph::FillEllipse(40, 40, 30, 30);
  Graph::SetFillStyle(Graph::SolidFill, Graph::Brown);
  Graph::FillEllipse(40, 40, 20, 20);
  Graph::SetFillStyle(Graph::SolidFill, Graph::Red);
  Graph::FillEllipse(40, 40, 10, 10);
  Graph::SetColor(Graph::White);
  Graph::Line(0, 40, 80, 40);
  Graph::Line(40, 0, 40, 80);
  Graph::SetColor(Graph::LightGreen);
  Graph::OutTextXY(32, 37, "10");
  Graph::OutTextXY(27, 26, "5");
  Graph::OutTextXY(19, 19, "1");
  // Uncovered pixels stay 0 and later show whatever background is behind them.
  TargetSize = Graph::ImageSize(0, 0, 80, 80);
  TargetImg = Heap::GetMem(TargetSize);
  Graph::GetImage(0, 0, 80, 80, TargetImg);
  Graph::SetColor(Graph::White);
}

}  // namespace Engine
