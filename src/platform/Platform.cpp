// The backend seam, presentation pacing and idle waiting, and the picture
// composed for presentation.
#include "Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "CoreStateCodec.h"
#include "PlatformInternal.h"

namespace Platform {

const uint32_t Palette[ColourCount] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

const char* const ArrowShape[ArrowHeight] = {
    "B...........",
    "BB..........",
    "BWB.........",
    "BWWB........",
    "BWWWB.......",
    "BWWWWB......",
    "BWWWWWB.....",
    "BWWWWWWB....",
    "BWWWWWWWB...",
    "BWWWWWWWWB..",
    "BWWWWWWWWWB.",
    "BWWWWWWBBBBB",
    "BWWWBWWB....",
    "BWWBBWWB....",
    "BWB..BWWB...",
    "BB...BWWB...",
    "B.....BWWB..",
    "......BWWB..",
    ".......BB...",
};

namespace {

Backend* TheBackend = nullptr;
bool Changed = true;
constexpr int64_t Never = std::numeric_limits<int64_t>::min() / 2;
int64_t LastPresentNs = Never;
uint64_t Events = 0;
bool ClockRead = false;
int64_t LastClockSec100 = 0;
bool Quitting = false;

uint64_t Point = 0;
EventTap* Tap = nullptr;
EventTap* Redirect = nullptr;
int64_t ClockNow = 0;
// Inside Backend::WaitEvents: what is posted there waits for the next point.
bool Waiting = false;
std::vector<Event> Held;
int64_t WakeHint = -1;
bool HintGiven = false;
bool EveryHundredth = false;

constexpr int64_t NsPerSec100 = 10'000'000;
constexpr uint8_t CoreStateVersion = 1;

void QuitIn() {
  if (Quitting) return;
  Quitting = true;
  // The game knows nothing of windows or signals: it sees the buttons let
  // go and Enter then F10, which end every wait and then the program.
  Internal::ReleaseAllButtons();
  Internal::QueueQuitKeys();
  Internal::NoteEvent();
}

void Apply(const Event& E) {
  if (Tap != nullptr) Tap->Delivered(Point, E);
  switch (E.What) {
    case Event::Kind::Key: Internal::KeyIn(E.Code); break;
    case Event::Kind::ExtendedKey: Internal::ExtendedKeyIn(E.Code); break;
    case Event::Kind::Move: Internal::MoveIn(E.X, E.Y); break;
    case Event::Kind::ButtonDown:
    case Event::Kind::ButtonUp: Internal::ButtonIn(E.Code, E.What == Event::Kind::ButtonDown); break;
    case Event::Kind::Quit: QuitIn(); break;
    case Event::Kind::Time: ClockNow = E.Sec100; break;
  }
}

void ApplyHeld() {
  if (Held.empty()) return;
  std::vector<Event> Now;
  Now.swap(Held);
  for (const Event& E : Now) Apply(E);
}

}  // namespace

void Backend::PollClock() {
  const int64_t Sec100 = MonotonicNs() / NsPerSec100;
  if (Sec100 != ClockNow) Post(Event::MakeTime(Sec100));
}

void SetBackend(Backend* B) { TheBackend = B; }
Backend* CurrentBackend() { return TheBackend; }

void Reset() {
  Internal::ResetGraph();
  Internal::ResetKeyboard();
  Internal::ResetMouseDriver();
  Changed = true;
  LastPresentNs = Never;
  Events = 0;
  ClockRead = false;
  LastClockSec100 = 0;
  Quitting = false;
  Point = 0;
  ClockNow = 0;
  Waiting = false;
  Held.clear();
  WakeHint = -1;
  HintGiven = false;
}

bool PictureChanged() { return Changed; }
void MarkPictureChanged() { Changed = true; }

void Post(const Event& E) {
  if (Redirect != nullptr) {
    Redirect->Delivered(Point, E);
    return;
  }
  if (Waiting) {
    Held.push_back(E);
    return;
  }
  Apply(E);
}

uint64_t DeliveryPoint() { return Point; }

std::vector<uint8_t> SaveCoreState() {
  std::vector<uint8_t> Bytes;
  SaveCoreState(Bytes);
  return Bytes;
}

void SaveCoreState(std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  Internal::StateWriter W{Bytes};
  W.U8(CoreStateVersion);
  Internal::SaveGraphState(W);
  Internal::SaveKeyboardState(W);
  Internal::SaveMouseDriverState(W);
  W.U8(ClockRead);
  W.I64(LastClockSec100);
  W.I64(ClockNow);
  W.U8(Quitting);
  W.U8(HintGiven);
  W.I64(WakeHint);
}

bool RestoreCoreState(const std::vector<uint8_t>& Bytes) {
  Internal::StateReader R{Bytes.data(), Bytes.size()};
  if (R.U8() != CoreStateVersion) return false;
  if (!Internal::RestoreGraphState(R) || !Internal::RestoreKeyboardState(R) ||
      !Internal::RestoreMouseDriverState(R))
    return false;
  const bool Read = R.Bool();
  const int64_t LastRead = R.I64();
  const int64_t Now = R.I64();
  const bool Quit = R.Bool();
  const bool Hint = R.Bool();
  const int64_t HintAt = R.I64();
  if (!R.Ok || R.Left != 0) return false;
  ClockRead = Read;
  LastClockSec100 = LastRead;
  ClockNow = Now;
  Quitting = Quit;
  HintGiven = Hint;
  WakeHint = HintAt;
  Held.clear();
  return true;
}
void SetEventTap(EventTap* T) { Tap = T; }
void RedirectInput(EventTap* To) { Redirect = To; }
int64_t ClockSec100() { return ClockNow; }

void WakeAt(int64_t Sec100) {
  WakeHint = Sec100;
  HintGiven = true;
}
void SetWakeEveryHundredth(bool On) { EveryHundredth = On; }
bool WakeEveryHundredth() { return EveryHundredth; }

bool QuitRequested() { return Quitting; }

void ComposeFrame(uint32_t* Pixels, bool WithPointer) {
  uint32_t Lut[ColourCount];
  std::copy(Palette, Palette + ColourCount, Lut);
  Lut[0] = Palette[BackgroundColour() & 15];
  const uint8_t* Fb = Framebuffer();
  for (int I = 0; I < ScreenWidth * ScreenHeight; ++I) Pixels[I] = Lut[Fb[I] & 15];
  if (!WithPointer || !PointerShown()) return;
  int Px = 0, Py = 0;
  PointerPosition(Px, Py);
  for (int Row = 0; Row < ArrowHeight; ++Row) {
    const int Y = Py + Row;
    if (Y < 0 || Y >= ScreenHeight) continue;
    for (int Col = 0; Col < ArrowWidth; ++Col) {
      const int X = Px + Col;
      const char C = ArrowShape[Row][Col];
      if (X < 0 || X >= ScreenWidth || C == '.') continue;
      Pixels[Y * ScreenWidth + X] = C == 'W' ? 0xFFFFFF : 0x000000;
    }
  }
}

namespace Internal {

void Touch() { Changed = true; }

Backend& Current() {
  if (!TheBackend) {
    std::fputs("No platform backend was chosen.\n", stderr);
    std::exit(1);
  }
  return *TheBackend;
}

bool OpenDisplay(std::string& Why) {
  Changed = true;
  LastPresentNs = Never;
  return Current().OpenDisplay(Why);
}

void CloseDisplay() { Current().CloseDisplay(); }

void Pump() {
  ++Point;
  ApplyHeld();
  Current().PollEvents();
}

int64_t PollClock() {
  ++Point;
  Current().PollClock();
  return ClockNow;
}

void NoteEvent() { ++Events; }
uint64_t EventCount() { return Events; }

void NoteClockRead(int64_t Sec100) {
  ClockRead = true;
  LastClockSec100 = Sec100;
}

void Idle(bool TimeMatters) {
  Backend& B = Current();
  const int64_t Now = B.MonotonicNs();
  int64_t Deadline = -1;
  if (Changed && GraphicsOpen()) {
    const int64_t Due = LastPresentNs + B.RefreshIntervalNs();
    if (Now >= Due) {
      Changed = false;
      LastPresentNs = Now;
      B.Present();
    } else {
      Deadline = Due;
    }
  }
#ifdef RINGSHOT_SPIN
  // Built only to measure against: the loop runs flat out, never waiting.
  (void)TimeMatters;
  return;
#endif
  if (TimeMatters && (ClockRead || HintGiven)) {
    // Without a hint, a loop that reads the clock wakes at the hundredth after
    // the one it saw last; with one, at the hundredth the program named.
    const int64_t NextSec100 =
        (EveryHundredth || !HintGiven) ? (ClockRead ? LastClockSec100 + 1 : -1) : WakeHint;
    if (NextSec100 >= 0) {
      const int64_t Next = NextSec100 * NsPerSec100;
      if (Next <= Now) {
        // Give the game its pass; it reads the clock again if it still cares.
        ClockRead = false;
        return;
      }
      Deadline = Deadline < 0 ? Next : std::min(Deadline, Next);
    }
  }
  if (TimeMatters) ClockRead = false;
  if (Deadline >= 0 && Deadline <= Now) return;
  Waiting = true;
  B.WaitEvents(Deadline);
  Waiting = false;
}

}  // namespace Internal
}  // namespace Platform
