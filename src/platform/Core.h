// All the state of one running platform core, as one value: the drawing
// settings and framebuffer, the key queue, the mouse driver, the heap, the
// clock, present and wake bookkeeping, the event tap, the backend and the
// file store. A default-constructed TCore is the core of a freshly started
// program. The free functions of Graph, Crt, Dos, Heap, Files and Platform
// act on the core bound to the calling thread, so cores on different
// threads run side by side.
//
// What stays process-wide, being no part of a game: constant tables (the
// palette, the font, the arrow), the build's own file store
// (SetBuildFileStore), the addresses GetIntVec hands out, and what a
// backend keeps for the whole process (the SDL library, the SIGINT pipe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bound.h"
#include "platform/Graph.h"
#include "platform/Platform.h"

namespace Platform {

class FileStore;

// Inclusive pixel rectangle in screen coordinates.
struct TBox {
  int X1, Y1, X2, Y2;
};
constexpr TBox FullScreen{0, 0, ScreenWidth - 1, ScreenHeight - 1};

struct TGraphState {
  alignas(64) uint8_t Pixels[ScreenWidth * ScreenHeight] = {};
  bool Registered = false;
  bool Open = false;
  int16_t Result = Graph::grOk;
  // Why the display could not be opened; reported with the BGI error.
  std::string DisplayFailure;
  uint8_t DrawColour = Graph::White;
  uint8_t BkColour = Graph::Black;
  uint8_t FillColour = Graph::White;
  uint16_t FillPattern = Graph::SolidFill;
  TBox View = FullScreen;
  bool ViewClip = true;

  // What spares a clear the pixels that are 0 already: every pixel of Blank
  // outside the first DrawnCount Drawn boxes holds 0 (a Drawn box lies inside
  // Blank and may be larger than what was drawn there). Drawn[0] is the box
  // drawn in last, empty when there is none. A fresh framebuffer is all blank.
  static constexpr int MaxDrawn = 8;
  TBox Blank = FullScreen;
  TBox Drawn[MaxDrawn] = {{0, 0, -1, -1}};
  int DrawnCount = 0;
  // The image block PutImage was given last, as it came and as colour
  // numbers, rows PutPitch apart: a game puts one image again and again.
  std::vector<uint8_t> PutBlock;
  std::vector<uint8_t> PutColours;
  int PutPitch = 0;
  // Off: every drawing call takes its general path (for comparing with it).
  bool Shortcuts = true;
};

// A ring like the BIOS keyboard buffer: full means new keys are dropped.
struct TKeyboard {
  uint8_t Queue[KeyQueueSize] = {};
  int Head = 0;
  int Count = 0;
  uint64_t EventsAtLastPoll = 0;
};

// The mouse driver's virtual screen: the graphics mode's pixels, or in text
// mode 80 x 25 cells of 8 x 8.
constexpr int MouseMaxX = ScreenWidth - 1;
constexpr int MouseMaxYGraphics = ScreenHeight - 1;
constexpr int MouseMaxYText = 25 * 8 - 1;
constexpr int ButtonsOnMouse = 2;

struct TMouseCount {
  uint16_t Count = 0;
  uint16_t X = 0, Y = 0;  // where the last one happened
};

// As the driver's reset (function 0) leaves it in text mode, which is where
// a program starts.
struct TMouseDriver {
  bool Installed = true;
  int HideCounter = -1;  // shown only at 0
  int X = (MouseMaxX + 1) / 2, Y = (MouseMaxYText + 1) / 2;
  int MinX = 0, MaxX = MouseMaxX, MinY = 0, MaxY = MouseMaxYText;
  uint16_t Down = 0;  // bit per button
  TMouseCount Presses[ButtonsOnMouse] = {};
  TMouseCount Releases[ButtonsOnMouse] = {};
  uint16_t Page = 0;
  uint64_t EventsAtReleaseQuery = 0;
};

struct THeapArena {
  static constexpr std::size_t Size = 64 * 1024;
  alignas(std::max_align_t) unsigned char Arena[Size] = {};
  std::size_t Top = 0;
};

constexpr int64_t NeverPresented = std::numeric_limits<int64_t>::min() / 2;

struct TCore {
  TGraphState Graph;
  TKeyboard Keyboard;
  TMouseDriver Driver;
  THeapArena Heap;

  Backend* TheBackend = nullptr;
  // nullptr: the build's own store.
  FileStore* ChosenStore = nullptr;

  bool Changed = true;
  // The next present redraws everything.
  bool FullPending = true;
  int64_t LastPresentNs = NeverPresented;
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
  // A key or button came in since the last present: someone waits to see its
  // answer, so that present is not held back to the refresh spacing.
  bool Prompted = false;
  bool PaceEveryPresent = false;

  // The picture as presented last, to find what differs now; made at the
  // first present, so a core that never presents (a re-run) goes without.
  struct alignas(64) TShown {
    uint8_t Pixels[ScreenWidth * ScreenHeight];
  };
  std::unique_ptr<TShown> Shown;
  uint8_t ShownBackground = 0;
  bool ShownPointer = false;
  int ShownPointerX = 0;
  int ShownPointerY = 0;
  // The damage finder's working list, kept for its room.
  std::vector<Rect> Found;
};

namespace Internal {
extern constinit thread_local TBound<TCore> Bound;
}  // namespace Internal

// Binds Core to the calling thread; returns the core bound before (nullptr
// if none).
inline TCore* BindCore(TCore* Core) { return Internal::Bound.Bind(Core); }

// The calling thread's core; with none bound the program ends with a message.
inline TCore& BoundCore() { return Internal::Bound.Get(); }

}  // namespace Platform
