// Start-up, shut-down and the commands of the function keys and the button bar.
#include "engine/Engine.h"
#include "engine/EngineInternal.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Graph.h"
#include "platform/Heap.h"

namespace Engine {

const char* const Title = "Ringshot 1.0 (c) 2026 the Ringshot authors";

void InitProgram() {
  TState& S = State();
  Heap::Mark(S.FirstState);
  Randomize();
  OpenToplist();
  Graph::RegisterBGIdriver(&Graph::EGAVGADriver);
  int16_t GraphDriver = Graph::VGA;
  int16_t GraphMode = Graph::VGAHi;
  // A screen that did not open stops the program at the first drawing.
  Graph::InitGraph(GraphDriver, GraphMode, "");
  DrawTarget();
  Graph::ClearDevice();
  F_Mouse::InitMouse();
  S.bExit = false;
  FullRedraw();
  // The pointer may roam the field and the bar, never the title or the status box.
  F_Mouse::MouseWindow(static_cast<int16_t>(FieldRect.X1), static_cast<int16_t>(FieldRect.Y1),
                       static_cast<int16_t>(FieldRect.X2), Graph::GetMaxY());
  F_Mouse::ShowMouse();
}

void CleanUp() {
  F_Mouse::HideMouse();
  F_Mouse::MouseScreen();
  Graph::CloseGraph();
  F_Mouse::MouseScreen();  // limits of the text mode now active
  CloseToplist();
  Heap::Release(State().FirstState);
}

void PushButton(uint8_t ButtonNum) {
  switch (ButtonNum) {
    case 0: NewGame(); break;
    case 3: ShowToplist(); break;
    case 9: State().bExit = true; break;
    default: break;
  }
}

}  // namespace Engine
