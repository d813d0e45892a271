// The backend seam, presentation pacing and idle waiting, and the picture
// composed for presentation.
#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Core.h"
#include "platform/CoreStateCodec.h"
#include "platform/PlatformInternal.h"

namespace Platform {

const uint32_t Palette[ColourCount] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

const char* const ArrowShape[ArrowHeight] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......", "BWWWWWB.....",
    "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..", "BWWWWWWWWWB.", "BWWWWWWBBBBB", "BWWWBWWB....", "BWWBBWWB....",
    "BWB..BWWB...", "BB...BWWB...", "B.....BWWB..", "......BWWB..", ".......BB...",
};

namespace {

constexpr uint8_t CoreStateVersion = 1;

void QuitIn() {
  TCore& C = BoundCore();
  if (C.Quitting) return;
  C.Quitting = true;
  // The game knows nothing of windows or signals: it sees the buttons let
  // go and Enter then F10, which end every wait and then the program.
  Internal::ReleaseAllButtons();
  Internal::QueueQuitKeys();
  Internal::NoteEvent();
}

void Apply(const Event& E) {
  TCore& C = BoundCore();
  if (C.Tap != nullptr) C.Tap->Delivered(C.Point, E);
  switch (E.What) {
    case Event::Kind::Key: Internal::KeyIn(E.Code); break;
    case Event::Kind::ExtendedKey: Internal::ExtendedKeyIn(E.Code); break;
    case Event::Kind::Move: Internal::MoveIn(E.X, E.Y); break;
    case Event::Kind::ButtonDown:
    case Event::Kind::ButtonUp: Internal::ButtonIn(E.Code, E.What == Event::Kind::ButtonDown); break;
    case Event::Kind::Quit: QuitIn(); break;
    case Event::Kind::Time: C.ClockNow = E.Sec100; break;
  }
}

void ApplyHeld() {
  TCore& C = BoundCore();
  if (C.Held.empty()) return;
  std::vector<Event> Now;
  Now.swap(C.Held);
  for (const Event& E : Now) Apply(E);
}

}  // namespace

void Backend::PollClock() {
  TCore& C = BoundCore();
  const int64_t Sec100 = MonotonicNs() / NsPerSec100;
  if (Sec100 != C.ClockNow) Post(Event::MakeTime(Sec100));
}

void SetBackend(Backend* B) { BoundCore().TheBackend = B; }
Backend* CurrentBackend() { return BoundCore().TheBackend; }

LocalMoment LocalNow() { return Internal::Current().LocalNow(); }

void Reset() {
  TCore& C = BoundCore();
  Backend* const KeptBackend = C.TheBackend;
  FileStore* const KeptStore = C.ChosenStore;
  // Built in place: a core is too big for a temporary on a small stack.
  std::destroy_at(&C);
  std::construct_at(&C);
  C.TheBackend = KeptBackend;
  C.ChosenStore = KeptStore;
}

bool PictureChanged() { return BoundCore().Changed; }
void MarkPictureChanged() {
  TCore& C = BoundCore();
  C.Changed = true;
  C.FullPending = true;
}

void Post(const Event& E) {
  TCore& C = BoundCore();
  // Pointer moves come in storms and the clock ticks on its own: only keys
  // and buttons are answers someone waits for.
  switch (E.What) {
    case Event::Kind::Key:
    case Event::Kind::ExtendedKey:
    case Event::Kind::ButtonDown:
    case Event::Kind::ButtonUp: C.Prompted = true; break;
    default: break;
  }
  if (C.Redirect != nullptr) {
    C.Redirect->Delivered(C.Point, E);
    return;
  }
  if (C.Waiting) {
    C.Held.push_back(E);
    return;
  }
  Apply(E);
}

uint64_t DeliveryPoint() { return BoundCore().Point; }

void SaveCoreState(std::vector<uint8_t>& Bytes) {
  TCore& C = BoundCore();
  Bytes.clear();
  Internal::StateWriter W{Bytes};
  W.U8(CoreStateVersion);
  Internal::SaveGraphState(W);
  Internal::SaveKeyboardState(W);
  Internal::SaveMouseDriverState(W);
  W.U8(C.ClockRead);
  W.I64(C.LastClockSec100);
  W.I64(C.ClockNow);
  W.U8(C.Quitting);
  W.U8(C.HintGiven);
  W.I64(C.WakeHint);
}

bool RestoreCoreState(const std::vector<uint8_t>& Bytes) {
  TCore& C = BoundCore();
  Internal::StateReader R(Bytes.data(), Bytes.size());
  if (R.U8() != CoreStateVersion) return false;
  if (!Internal::RestoreGraphState(R) || !Internal::RestoreKeyboardState(R) || !Internal::RestoreMouseDriverState(R))
    return false;
  const bool Read = R.Bool();
  const int64_t LastRead = R.I64();
  const int64_t Now = R.I64();
  const bool Quit = R.Bool();
  const bool Hint = R.Bool();
  const int64_t HintAt = R.I64();
  // Clocks whose nanoseconds would not fit a signed 64-bit number are none
  // this core can have read.
  auto Near = [](int64_t V) { return V >= -MaxClock && V <= MaxClock; };
  if (!R.Ok || R.Left() != 0 || !Near(LastRead) || !Near(Now) || !Near(HintAt)) return false;
  C.ClockRead = Read;
  C.LastClockSec100 = LastRead;
  C.ClockNow = Now;
  C.Quitting = Quit;
  C.HintGiven = Hint;
  C.WakeHint = HintAt;
  C.Held.clear();
  return true;
}
void SetEventTap(EventTap* T) { BoundCore().Tap = T; }
void RedirectInput(EventTap* To) { BoundCore().Redirect = To; }
int64_t ClockSec100() { return BoundCore().ClockNow; }

void WakeAt(int64_t Sec100) {
  TCore& C = BoundCore();
  C.WakeHint = Sec100;
  C.HintGiven = true;
}
void SetWakeEveryHundredth(bool On) { BoundCore().EveryHundredth = On; }
void SetPaceEveryPresent(bool On) { BoundCore().PaceEveryPresent = On; }
bool PacingEveryPresent() { return BoundCore().PaceEveryPresent; }

bool QuitRequested() { return BoundCore().Quitting; }

namespace {

constexpr int W = ScreenWidth;
constexpr int H = ScreenHeight;

Rect Clip(Rect R) {
  const int X2 = std::min(R.X + R.W, W), Y2 = std::min(R.Y + R.H, H);
  R.X = std::max(R.X, 0);
  R.Y = std::max(R.Y, 0);
  R.W = std::max(X2 - R.X, 0);
  R.H = std::max(Y2 - R.Y, 0);
  return R;
}

Rect Union(const Rect& A, const Rect& B) {
  const int X1 = std::min(A.X, B.X), Y1 = std::min(A.Y, B.Y);
  const int X2 = std::max(A.X + A.W, B.X + B.W), Y2 = std::max(A.Y + A.H, B.Y + B.H);
  return {X1, Y1, X2 - X1, Y2 - Y1};
}

int64_t Area(const Rect& R) { return int64_t{R.W} * R.H; }

// Merges the pair whose union adds the least area until at most Max are left.
void MergeDown(std::vector<Rect>& Rects, size_t Max) {
  while (Rects.size() > Max) {
    size_t BestA = 0, BestB = 1;
    int64_t BestGrowth = std::numeric_limits<int64_t>::max();
    for (size_t A = 0; A < Rects.size(); ++A) {
      for (size_t B = A + 1; B < Rects.size(); ++B) {
        const int64_t Growth = Area(Union(Rects[A], Rects[B])) - Area(Rects[A]) - Area(Rects[B]);
        if (Growth < BestGrowth) {
          BestGrowth = Growth;
          BestA = A;
          BestB = B;
        }
      }
    }
    Rects[BestA] = Union(Rects[BestA], Rects[BestB]);
    Rects.erase(Rects.begin() + static_cast<std::ptrdiff_t>(BestB));
  }
}

// Tiles of 16 x 16 pixels are compared first; the rectangles of changed
// tiles then shrink to the pixels that changed.
constexpr int Tile = 16;
constexpr int TilesX = W / Tile;
constexpr int TilesY = H / Tile;
// Beyond this many rectangles before merging, one box around them all.
constexpr size_t MaxWorking = 64;

bool RowDiffers(const uint8_t* A, const uint8_t* B, int X, int N) { return std::memcmp(A + X, B + X, size_t(N)) != 0; }

// The smallest rectangle inside R holding every pixel that changed; R itself
// holds at least one.
Rect Shrink(const Rect& R, const uint8_t* Fb, const uint8_t* Shown) {
  int Top = R.Y, Bottom = R.Y + R.H - 1;
  while (Top < Bottom && !RowDiffers(Fb + Top * W, Shown + Top * W, R.X, R.W)) ++Top;
  while (Bottom > Top && !RowDiffers(Fb + Bottom * W, Shown + Bottom * W, R.X, R.W)) --Bottom;
  int Left = R.X + R.W, Right = R.X - 1;
  for (int Y = Top; Y <= Bottom; ++Y) {
    const uint8_t* A = Fb + Y * W;
    const uint8_t* B = Shown + Y * W;
    for (int X = R.X; X < Left; ++X) {
      if (A[X] != B[X]) {
        Left = X;
        break;
      }
    }
    for (int X = R.X + R.W - 1; X > Right; --X) {
      if (A[X] != B[X]) {
        Right = X;
        break;
      }
    }
  }
  return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

// The rectangles of the framebuffer that differ from the picture shown.
void FramebufferDamage(const uint8_t* Fb, const uint8_t* Shown, std::vector<Rect>& Out) {
  Out.clear();
  // Rectangles still growing downwards: they reach the tile row above.
  for (int Ty = 0; Ty < TilesY; ++Ty) {
    uint64_t Dirty = 0;
    for (int Y = Ty * Tile; Y < (Ty + 1) * Tile; ++Y) {
      const uint8_t* A = Fb + Y * W;
      const uint8_t* B = Shown + Y * W;
      if (std::memcmp(A, B, W) == 0) continue;
      for (int Tx = 0; Tx < TilesX; ++Tx) {
        if ((Dirty >> Tx & 1) == 0 && RowDiffers(A, B, Tx * Tile, Tile)) Dirty |= uint64_t{1} << Tx;
      }
    }
    for (int Tx = 0; Tx < TilesX;) {
      if ((Dirty >> Tx & 1) == 0) {
        ++Tx;
        continue;
      }
      int End = Tx;
      while (End < TilesX && (Dirty >> End & 1) != 0) ++End;
      Rect Run{Tx * Tile, Ty * Tile, (End - Tx) * Tile, Tile};
      Tx = End;
      // Joins a rectangle from the row above that it touches side by side.
      bool Joined = false;
      for (Rect& R : Out) {
        if (R.Y + R.H == Run.Y && R.X < Run.X + Run.W && Run.X < R.X + R.W) {
          R = Union(R, Run);
          Joined = true;
          break;
        }
      }
      if (!Joined) Out.push_back(Run);
    }
    if (Out.size() > MaxWorking) {
      Rect All = Out[0];
      for (const Rect& R : Out) All = Union(All, R);
      Out.assign(1, All);
    }
  }
  // Unions grown sideways may now overlap their neighbours.
  for (bool Merged = true; Merged;) {
    Merged = false;
    for (size_t A = 0; A < Out.size() && !Merged; ++A) {
      for (size_t B = A + 1; B < Out.size(); ++B) {
        if (Out[A].X < Out[B].X + Out[B].W && Out[B].X < Out[A].X + Out[A].W && Out[A].Y < Out[B].Y + Out[B].H &&
            Out[B].Y < Out[A].Y + Out[A].H) {
          Out[A] = Union(Out[A], Out[B]);
          Out.erase(Out.begin() + static_cast<std::ptrdiff_t>(B));
          Merged = true;
          break;
        }
      }
    }
  }
  for (Rect& R : Out) R = Shrink(R, Fb, Shown);
}

Rect ArrowBox(int X, int Y) { return Clip({X, Y, ArrowWidth, ArrowHeight}); }

}  // namespace

Damage TakeDamage() {
  TCore& C = BoundCore();
  Damage D;
  const uint8_t* Fb = Framebuffer();
  int Px = 0, Py = 0;
  PointerPosition(Px, Py);
  const bool PointerNow = PointerShown();
  if (C.FullPending || C.Shown == nullptr || BackgroundColour() != C.ShownBackground) {
    D.Full = true;
    // Not zeroed: the copy below fills it whole.
    if (C.Shown == nullptr) C.Shown.reset(new TCore::TShown);
    std::memcpy(C.Shown->Pixels, Fb, sizeof C.Shown->Pixels);
  } else {
    uint8_t* const ShownPixels = C.Shown->Pixels;
    std::vector<Rect>& Found = C.Found;
    FramebufferDamage(Fb, ShownPixels, Found);
    // The pointer's boxes count as one rectangle each, so they never take
    // the framebuffer's place.
    MergeDown(Found, Damage::MaxRects - 2);
    for (const Rect& R : Found) {
      D.Add(R);
      for (int Y = R.Y; Y < R.Y + R.H; ++Y) std::memcpy(ShownPixels + Y * W + R.X, Fb + Y * W + R.X, size_t(R.W));
    }
    if (PointerNow != C.ShownPointer || (PointerNow && (Px != C.ShownPointerX || Py != C.ShownPointerY))) {
      if (C.ShownPointer) D.Add(ArrowBox(C.ShownPointerX, C.ShownPointerY));
      if (PointerNow) D.Add(ArrowBox(Px, Py));
    }
  }
  C.FullPending = false;
  C.ShownBackground = BackgroundColour();
  C.ShownPointer = PointerNow;
  C.ShownPointerX = Px;
  C.ShownPointerY = Py;
  return D;
}

namespace {

void ComposeInto(const Rect& Area, void* Dest, std::ptrdiff_t PitchBytes, int Scale, const PixelFormat& F,
                 bool WithPointer) {
  const Rect R = Clip(Area);
  if (R.W == 0 || R.H == 0 || Scale < 1) return;
  auto Pixel = [&F](uint32_t Rgb) {
    return F.Fixed | ((Rgb >> 16 & 0xFFu) << F.RedShift) | ((Rgb >> 8 & 0xFFu) << F.GreenShift) |
           ((Rgb & 0xFFu) << F.BlueShift);
  };
  uint32_t Lut[ColourCount];
  for (int I = 0; I < ColourCount; ++I) Lut[I] = Pixel(Palette[I]);
  Lut[0] = Pixel(Palette[BackgroundColour() & 15]);
  const uint32_t Black = Pixel(0x000000), White = Pixel(0xFFFFFF);

  int Px = 0, Py = 0;
  PointerPosition(Px, Py);
  const bool Arrow = WithPointer && PointerShown();
  // The caller's rectangle may start left of or above the screen: Dest
  // still names its top-left pixel.
  auto* Base =
      static_cast<uint8_t*>(Dest) + (R.Y - Area.Y) * Scale * PitchBytes + std::ptrdiff_t{R.X - Area.X} * Scale * 4;
  const uint8_t* Fb = Framebuffer();
  uint32_t Row[W];
  for (int Y = R.Y; Y < R.Y + R.H; ++Y) {
    const uint8_t* Src = Fb + Y * W + R.X;
    for (int X = 0; X < R.W; ++X) Row[X] = Lut[Src[X] & 15];
    if (Arrow && Y >= Py && Y < Py + ArrowHeight) {
      const char* Shape = ArrowShape[Y - Py];
      for (int Col = 0; Col < ArrowWidth; ++Col) {
        const int X = Px + Col - R.X;
        if (X < 0 || X >= R.W || Shape[Col] == '.') continue;
        Row[X] = Shape[Col] == 'W' ? White : Black;
      }
    }
    auto* Out = reinterpret_cast<uint32_t*>(Base + (Y - R.Y) * Scale * PitchBytes);
    if (Scale == 1) {
      std::memcpy(Out, Row, size_t(R.W) * 4);
      continue;
    }
    uint32_t* P = Out;
    for (int X = 0; X < R.W; ++X) {
      for (int K = 0; K < Scale; ++K) *P++ = Row[X];
    }
    const size_t Bytes = size_t(R.W) * size_t(Scale) * 4;
    for (int K = 1; K < Scale; ++K) {
      std::memcpy(reinterpret_cast<uint8_t*>(Out) + K * PitchBytes, Out, Bytes);
    }
  }
}

}  // namespace

void Damage::Add(Rect R) {
  if (Full) return;
  R = Clip(R);
  if (R.W == 0 || R.H == 0) return;
  if (Count < MaxRects) {
    Rects[Count++] = R;
    return;
  }
  int Best = 0;
  int64_t BestGrowth = std::numeric_limits<int64_t>::max();
  for (int I = 0; I < Count; ++I) {
    const int64_t Growth = Area(Union(Rects[I], R)) - Area(Rects[I]);
    if (Growth < BestGrowth) {
      BestGrowth = Growth;
      Best = I;
    }
  }
  Rects[Best] = Union(Rects[Best], R);
}

void ComposeRect(const Rect& R, void* Dest, std::ptrdiff_t PitchBytes, int Scale, const PixelFormat& Format) {
  ComposeInto(R, Dest, PitchBytes, Scale, Format, true);
}

void ComposeFrame(uint32_t* Pixels, bool WithPointer) {
  ComposeInto({0, 0, W, H}, Pixels, W * 4, 1, Xrgb8888, WithPointer);
}

namespace Internal {

void Touch() { BoundCore().Changed = true; }

Backend& Current() {
  TCore& C = BoundCore();
  if (!C.TheBackend) {
    std::fputs("No platform backend was chosen.\n", stderr);
    std::exit(1);
  }
  return *C.TheBackend;
}

bool OpenDisplay(std::string& Why) {
  TCore& C = BoundCore();
  MarkPictureChanged();
  C.LastPresentNs = NeverPresented;
  return Current().OpenDisplay(Why);
}

void CloseDisplay() { Current().CloseDisplay(); }

void Pump() {
  TCore& C = BoundCore();
  ++C.Point;
  ApplyHeld();
  Current().PollEvents();
}

int64_t PollClock() {
  TCore& C = BoundCore();
  ++C.Point;
  Current().PollClock();
  return C.ClockNow;
}

void NoteEvent() { ++BoundCore().Events; }
uint64_t EventCount() { return BoundCore().Events; }

void NoteClockRead(int64_t Sec100) {
  TCore& C = BoundCore();
  C.ClockRead = true;
  C.LastClockSec100 = Sec100;
}

void Idle(bool TimeMatters) {
  TCore& C = BoundCore();
  Backend& B = Current();
  const int64_t Now = B.MonotonicNs();
  int64_t Deadline = -1;
  if (C.Changed && GraphicsOpen() && !B.ShowsPicture()) {
    // Should a display take over, it starts from the whole picture.
    C.Changed = false;
    C.FullPending = true;
  } else if (C.Changed && GraphicsOpen()) {
    const int64_t Due = (C.Prompted && !C.PaceEveryPresent) ? Now : C.LastPresentNs + B.RefreshIntervalNs();
    if (Now >= Due) {
      C.Changed = false;
      // Drawing that left every pixel as it was shows nothing new.
      const Damage D = TakeDamage();
      if (!D.Empty()) {
        C.LastPresentNs = Now;
        C.Prompted = false;
        B.Present(D);
      }
    } else {
      Deadline = Due;
    }
  }
#ifdef RINGSHOT_SPIN
  // Built only to measure against: the loop runs flat out, never waiting.
  (void)TimeMatters;
  return;
#endif
  if (TimeMatters && (C.ClockRead || C.HintGiven)) {
    // Without a hint, a loop that reads the clock wakes at the hundredth after
    // the one it saw last; with one, at the hundredth the program named. A
    // hint of what is due already by that last reading wakes at once under
    // either rule: waiting for the next hundredth would make it late.
    int64_t NextSec100 = (C.EveryHundredth || !C.HintGiven) ? (C.ClockRead ? C.LastClockSec100 + 1 : -1) : C.WakeHint;
    if (C.HintGiven && C.WakeHint >= 0 && C.ClockRead && C.WakeHint <= C.LastClockSec100) NextSec100 = C.WakeHint;
    if (NextSec100 >= 0) {
      const int64_t Next = NextSec100 * NsPerSec100;
      if (Next <= Now) {
        // Give the game its pass; it reads the clock again if it still cares.
        C.ClockRead = false;
        return;
      }
      Deadline = Deadline < 0 ? Next : std::min(Deadline, Next);
    }
  }
  if (TimeMatters) C.ClockRead = false;
  if (Deadline >= 0 && Deadline <= Now) return;
  C.Waiting = true;
  B.WaitEvents(Deadline);
  C.Waiting = false;
}

}  // namespace Internal
}  // namespace Platform
