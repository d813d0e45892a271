// The whole program on the scripted backend, driven by a stream of events
// decoded from the input: keys (ordinary, extended, F1..F10, Esc, Enter,
// Backspace), pointer moves anywhere, presses and releases, clicks on the
// target and on the button bar, waits, clock jumps forwards of any size and
// wall-clock jumps either way. After every main-loop pass and after every
// event (also inside the screens that wait for keys) the checks below must
// hold. Every input ends with a quit, so every run ends.
//
// First byte: the list the run starts with (bit 0 sorted or not, bit 1 a
// record after the fifth, bit 2 damaged name lengths) and, in bits 3..4, the
// time of day at start-up. The fifth score is 0, so any hit leads to the name
// entry when the game ends.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "FuzzSupport.h"
#include "Records.h"
#include "TestFiles.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Ringshot.h"
#include "platform/Graph.h"
#include "platform/Heap.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

using namespace Engine;

using TestSupport::ListSize;

// ---- The list file ----------------------------------------------------------

std::vector<uint8_t> StartFile(uint8_t Flags) {
  struct TSeed {
    uint8_t Len;
    const char* Name;
    uint16_t Score;
  };
  static const TSeed Sorted[TopCount] = {
      {5, "Alice", 500}, {3, "Bob", 400}, {5, "Carol", 300}, {4, "Dave", 200}, {3, "Eve", 0}};
  static const TSeed Unsorted[TopCount] = {
      {3, "Ann", 20}, {3, "Ben", 900}, {3, "Cid", 0}, {3, "Dan", 65535}, {3, "Ede", 0}};
  const TSeed* Seed = (Flags & 1) ? Unsorted : Sorted;
  TTop List[TopCount] = {};
  for (int K = 0; K < TopCount; ++K) {
    List[K].NameLen = Seed[K].Len;
    std::memset(List[K].Name, 'x', NameMax);  // bytes past the length are junk
    std::memcpy(List[K].Name, Seed[K].Name, Seed[K].Len);
    List[K].Score = Seed[K].Score;
  }
  if (Flags & 4) {
    List[0].NameLen = 255;
    List[2].NameLen = 14;
    List[3].NameLen = 0;
  }
  std::vector<uint8_t> Bytes = TestSupport::ToplistBytes(List);
  if (Flags & 2)
    Bytes.insert(Bytes.end(), {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0xFF,
                               0xFF, 0x42});
  return Bytes;
}

// ---- The checks ------------------------------------------------------------

struct TWatch {
  bool StartedSorted = false;
  std::vector<uint8_t> File;  // as last seen
  TTop List[TopCount] = {};   // the list in memory as last seen
  bool Started = false;       // InitProgram is through
} Watch;

bool Descending(const TTop* List) {
  for (int I = 1; I < TopCount; ++I)
    if (List[I].Score > List[I - 1].Score) return false;
  return true;
}

bool SameRecord(const TTop& A, const TTop& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// The list changed in memory: only a new entry of the score just played,
// inserted by the rule, saved in the same breath, may have done that.
void CheckNewEntry() {
  const TTop* Before = Watch.List;
  FUZZ_CHECK(State().Points > Before[TopCount - 1].Score);
  int Place = TopCount - 1;
  while (Place > 0 && Before[Place - 1].Score < State().Points) --Place;
  const TTop& New = State().Toplist[Place];
  FUZZ_CHECK(New.Score == State().Points);
  FUZZ_CHECK(New.NameLen >= 1 && New.NameLen <= NameMax);
  for (int I = 0, From = 0; I < TopCount; ++I)
    if (I != Place) FUZZ_CHECK(SameRecord(State().Toplist[I], Before[From++]));
  if (Watch.StartedSorted) FUZZ_CHECK(Descending(State().Toplist));

  const std::vector<uint8_t> Now = TestSupport::ReadFile(TopFileName);
  FUZZ_CHECK(Now.size() == Watch.File.size());
  for (int K = 0; K < TopCount; ++K) {
    const TTop Saved = TestSupport::RecordFrom(Now.data() + TestSupport::RecordSize * static_cast<size_t>(K));
    FUZZ_CHECK(Saved.NameLen == std::min<uint8_t>(State().Toplist[K].NameLen, NameMax));
    FUZZ_CHECK(std::memcmp(Saved.Name, State().Toplist[K].Name, Saved.NameLen) == 0);
    FUZZ_CHECK(Saved.Score == State().Toplist[K].Score);
  }
  FUZZ_CHECK(std::equal(Now.begin() + ListSize, Now.end(), Watch.File.begin() + ListSize));
  Watch.File = Now;
  std::memcpy(Watch.List, State().Toplist, sizeof Watch.List);
}

void CheckList() {
  if (std::memcmp(Watch.List, State().Toplist, sizeof Watch.List) != 0) CheckNewEntry();
}

// Between main-loop passes: cheap enough for every pass.
void CheckState() {
  if (!Watch.Started) return;
  if (State().bRan) FUZZ_CHECK(State().Level >= 1 && State().Level <= 10);
  if (State().TargetX != 0 || State().TargetY != 0) {
    // The whole 81 x 81 image inside the field interior (7, 13)-(623, 467).
    FUZZ_CHECK(State().TargetX >= FieldRect.X1 + 1 && State().TargetX + 80 <= FieldRect.X2 - 1);
    FUZZ_CHECK(State().TargetY >= FieldRect.Y1 + 1 && State().TargetY + 80 <= FieldRect.Y2 - 1);
  }
  int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  Platform::PointerLimits(MinX, MinY, MaxX, MaxY);
  if (Platform::GraphicsOpen()) {
    // The field and the button bar, never the title or the status box.
    FUZZ_CHECK(MinX == FieldRect.X1 && MaxX == FieldRect.X2 && MinY == FieldRect.Y1 && MaxY == 479);
  }
  CheckList();
}

bool LightGreenAt(int X, int Y) { return Platform::Framebuffer()[Y * Platform::ScreenWidth + X] == Graph::LightGreen; }

// Between passes the main screen shows, whatever the last pass did (a game,
// the top list, the name entry, a held button): the pointer is shown again,
// and nothing has drawn over the frames of the field and the button bar or
// the bar's cell borders.
void CheckBetweenPasses() {
  FUZZ_CHECK(Platform::PointerShown());
  for (int X = FieldRect.X1; X <= FieldRect.X2; ++X)
    FUZZ_CHECK(LightGreenAt(X, FieldRect.Y1) && LightGreenAt(X, FieldRect.Y2));
  for (int Y = FieldRect.Y1; Y <= FieldRect.Y2; ++Y)
    FUZZ_CHECK(LightGreenAt(FieldRect.X1, Y) && LightGreenAt(FieldRect.X2, Y));
  for (int X = ButtonsRect.X1; X <= ButtonsRect.X2; ++X) FUZZ_CHECK(LightGreenAt(X, ButtonsRect.Y2));
  for (int Y = ButtonsRect.Y1; Y <= ButtonsRect.Y2; ++Y) {
    FUZZ_CHECK(LightGreenAt(ButtonsRect.X1, Y) && LightGreenAt(ButtonsRect.X2, Y));
    for (int Cell = 1; Cell < ButtonCount; ++Cell) FUZZ_CHECK(LightGreenAt(ButtonCellWidth * Cell, Y));
  }
}

// After every scripted event, also while a screen waits for keys.
void CheckAll() {
  CheckState();
  // Nothing but a save writes the file, and a save changes the list first.
  if (Watch.Started) FUZZ_CHECK(TestSupport::ReadFile(TopFileName) == Watch.File);
}

// ---- The script -------------------------------------------------------------

class TReader {
 public:
  TReader(const uint8_t* Data, size_t Size) : P(Data), End(Data + Size) {}
  bool Empty() const { return P == End; }
  uint8_t Byte() { return P == End ? 0 : *P++; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t Long() { return Word() | static_cast<uint32_t>(Word()) << 16; }

 private:
  const uint8_t* P;
  const uint8_t* End;
};

// Schedules the events of the input; returns the moment after the last.
int64_t Schedule(TReader& In, Scripted::ScriptedBackend& B) {
  static const uint8_t Special[] = {Keys::Esc, Keys::Enter, Keys::Backspace};
  static const int Buttons[] = {0, 1, 2};  // 2: a button the mouse does not have
  int64_t At = 0;
  while (!In.Empty()) {
    const uint8_t Op = In.Byte();
    switch (Op % 16) {
      case 0: B.Key(In.Byte(), At); break;
      case 1: B.ExtendedKey(In.Byte(), At); break;
      case 2: B.FunctionKey(1 + In.Byte() % 10, At); break;
      case 3: B.Key(Special[In.Byte() % 3], At); break;
      case 4: {
        const int X = static_cast<int16_t>(In.Word());
        const int Y = static_cast<int16_t>(In.Word());
        B.Move(X, Y, At);
        break;
      }
      case 5: B.Press(Buttons[In.Byte() % 3], At); break;
      case 6: B.Release(Buttons[In.Byte() % 3], At); break;
      case 7: {
        // A click near the target's centre, wherever the target is then.
        const uint8_t Off = In.Byte();
        B.Do(
            [Off] {
              Platform::Post(Platform::Event::MakeMove(State().TargetX + 40 + (Off & 15) - 8,
                                                       State().TargetY + 40 + (Off >> 4) - 8));
              Platform::Post(Platform::Event::MakeButton(0, true));
              Platform::Post(Platform::Event::MakeButton(0, false));
            },
            At);
        break;
      }
      case 8: {
        const uint8_t Cell = In.Byte();
        B.Click(Engine::ButtonCellWidth * (Cell % 10) + 32, 468 + Cell / 10 % 12, At);
        break;
      }
      case 9: At += In.Byte(); break;
      case 10: At += In.Word(); break;
      case 11: {
        // The clock jumps while the program is busy (a suspended machine).
        const uint32_t Step = In.Long();
        B.Do([Step, &B] { B.Advance(Step); }, At);
        At += Step;
        break;
      }
      case 12:
        // The cheap way to the end of a game.
        B.Do([&B] { B.Advance(GameTime); }, At);
        At += GameTime;
        break;
      case 13: {
        const int32_t Jump = static_cast<int32_t>(In.Long());
        B.Do([Jump, &B] { B.JumpWallClock(Jump); }, At);
        break;
      }
      case 14: {
        const uint8_t H = In.Byte(), M = In.Byte();
        B.Do([H, M, &B] { B.SetLocalTime(H % 24, M % 60, M % 60, H % 100); }, At);
        break;
      }
      case 15: {
        // A name, as a player types it.
        const uint8_t Len = In.Byte() % 16;
        std::string Name;
        for (uint8_t I = 0; I < Len; ++I) Name += static_cast<char>('A' + I);
        B.Type(Name, At);
        B.Key(Keys::Enter, At);
        break;
      }
    }
    B.Do(CheckAll, At);
  }
  return At + 1;
}

// A fresh program, and nothing watched yet.
void StartAfresh() {
  TestSupport::ResetProgram();
  Watch = TWatch{};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  Fuzz::EnterTempDir("ringshot-fuzz-game-", Argc, Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Scripted::ScriptedBackend B;
  TestSupport::BindOwnCore();
  Platform::SetBackend(&B);
  StartAfresh();
  Heap::TMark HeapAtStart = 0;
  Heap::Mark(HeapAtStart);

  TReader In(Data, Size);
  const uint8_t Flags = In.Byte();
  static const int StartHour[] = {12, 23, 0, 23};
  static const int StartMinute[] = {0, 59, 0, 58};
  B.SetLocalTime(StartHour[Flags >> 3 & 3], StartMinute[Flags >> 3 & 3], (Flags >> 3 & 3) == 1 ? 50 : 0, 0);
  Watch.File = StartFile(Flags);
  FUZZ_CHECK(TestSupport::WriteFile(TopFileName, Watch.File));
  B.Quit(Schedule(In, B));

  Engine::InitProgram();
  Watch.StartedSorted = Descending(State().Toplist);
  std::memcpy(Watch.List, State().Toplist, sizeof Watch.List);
  Watch.Started = true;
  CheckAll();
  do {
    MainLoopPass();
    CheckState();
    if (!State().bExit) CheckBetweenPasses();
  } while (!State().bExit);
  CheckAll();
  Engine::CleanUp();

  FUZZ_CHECK(State().TopFile == -1);
  FUZZ_CHECK(Heap::InUse() == HeapAtStart);
  FUZZ_CHECK(TestSupport::ReadFile(TopFileName) == Watch.File);
  Heap::Release(HeapAtStart);
  Platform::SetBackend(nullptr);
  return 0;
}
