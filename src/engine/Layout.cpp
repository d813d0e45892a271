// The main screen: title strip, status box, play field and button bar.
#include "engine/Engine.h"
#include "engine/EngineInternal.h"
#include "platform/Graph.h"

namespace Engine {

// The index is the cell number that CheckMouse works out and PushButton switches on, so a label
// must stay at its command's place: 0, 3 and 9.
const TButtons Buttons = {
    "StartF1", "       ", "       ", "Top  F4", "       ", "       ", "       ", "       ", "       ", "ExitF10",
};

// Paints over the whole screen without touching the pointer, so callers hide it first. The status
// box gets only its frame; its contents come from NewGame and DisplayState.
void FullRedraw() {
  using Internal::I16;
  Graph::ClearDevice();
  Graph::SetBkColor(Graph::DarkGray);
  Graph::SetColor(Graph::LightGreen);
  Graph::Rectangle(I16(FieldRect.X1), I16(FieldRect.Y1), I16(FieldRect.X2), I16(FieldRect.Y2));
  Graph::Rectangle(I16(ButtonsRect.X1), I16(ButtonsRect.Y1), I16(ButtonsRect.X2), I16(ButtonsRect.Y2));
  Graph::Rectangle(I16(StateRect.X1), I16(StateRect.Y1), I16(StateRect.X2), I16(StateRect.Y2));
  for (int I = 1; I <= 9; ++I) {
    Graph::Line(I16(ButtonCellWidth * I), I16(ButtonsRect.Y1 + 1), I16(ButtonCellWidth * I), I16(ButtonsRect.Y2));
  }
  for (int I = 0; I <= 9; ++I) {
    Graph::OutTextXY(I16(ButtonCellWidth * I + LabelInset), LabelRow, Internal::ButtonLabel(I));
  }
  Graph::OutTextXY(1, 1, Title);
}

}  // namespace Engine
