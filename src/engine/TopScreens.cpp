// The two screens that replace the main screen for a while: the top list
// (F4) and the new-high-score screen with its name entry. Both wait for the
// keyboard and end on a freshly drawn main screen.
#include <cstring>
#include <string>

#include "engine/Engine.h"
#include "engine/EngineInternal.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Crt.h"
#include "platform/Graph.h"
#include "platform/Keys.h"

namespace Engine {

using namespace Graph;
using Internal::I16;

namespace {

// Width of a text in the 8-pixel font, halved: the offset that centres it.
int HalfWidth(const std::string& S) { return 4 * static_cast<int>(S.size()); }

}  // namespace

void ShowToplist() {
  TState& S = State();
  S.bRan = false;
  F_Mouse::HideMouse();
  SetBkColor(Black);
  ClearDevice();
  SetColor(LightBlue);
  OutTextXY(I16(GetMaxX() / 2 - 40), 60, "Top scores:");
  for (int i = 1; i <= TopCount; ++i) {
    const TTop& Top = S.Toplist[i - 1];
    const int16_t Y = I16(60 + 20 * i);
    const std::string Score = std::to_string(Top.Score);
    OutTextXY(I16(380 - HalfWidth(Score)), Y, Score);
    const std::string Name = TopName(Top);
    OutTextXY(I16(260 - HalfWidth(Name)), Y, Name);
    OutTextXY(20, Y, std::to_string(i) + ". ");
  }
  SetColor(Blue);
  OutTextXY(I16(GetMaxX() / 2 - 64), I16(GetMaxY() - 80), "Press any key...");
  // Any key answers; the second byte of an extended key is left for the main loop.
  Crt::ReadKey();
  FullRedraw();
  F_Mouse::ShowMouse();
}

void AddTop() {
  const uint16_t Points = State().Points;
  if (!Qualifies(Points)) return;
  F_Mouse::HideMouse();
  ClearDevice();
  SetBkColor(Black);
  SetColor(LightBlue);
  OutTextXY(I16(GetMaxX() / 2 - 88), 60, "You have new highscore!");
  OutTextXY(I16(GetMaxX() / 2 - 64), 80, "Input your name:");
  // The line editor takes at most NameMax characters.
  const std::string Name = ReadString(static_cast<uint16_t>(GetMaxX() / 2 - 48), 100);
  TTop NewTop{};
  NewTop.NameLen = static_cast<uint8_t>(Name.size());
  std::memcpy(NewTop.Name, Name.data(), Name.size());
  NewTop.Score = Points;
  if (!Name.empty()) {
    InsertTop(NewTop);
    SaveToplist();
  }
  FullRedraw();
  // The pointer stays hidden: RedrawTarget shows it again after the game's end.
}

std::string ReadString(uint16_t X, uint16_t Y) {
  const uint16_t LastColor = GetColor();
  std::string TempStr;
  for (;;) {
    const uint8_t Ch = Crt::ReadKey();
    switch (Ch) {
      case Keys::ScanPrefix:
        Crt::ReadKey();  // the scan code goes too
        break;
      case Keys::Esc: return std::string();
      case Keys::Enter: return TempStr;
      case Keys::Backspace:
        // The character is not wiped but redrawn in grey: a ghost stays
        // until something is typed over it.
        if (!TempStr.empty()) {
          SetColor(LightGray);
          OutTextXY(I16(X + 8 * (static_cast<int>(TempStr.size()) - 1)), I16(Y), TempStr.substr(TempStr.size() - 1));
          SetColor(LastColor);
          TempStr.pop_back();
        }
        break;
      default:
        if (Ch >= 32 && TempStr.size() < NameMax) {
          const std::string One(1, static_cast<char>(Ch));
          OutTextXY(I16(X + 8 * static_cast<int>(TempStr.size())), I16(Y), One);
          TempStr += One;
        }
        break;
    }
  }
}

}  // namespace Engine
