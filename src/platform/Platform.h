// The seam between the platform core (graphics, keyboard, clock, mouse
// driver) and the backends that show the picture and deliver input: the SDL
// desktop backend, the browser backend, and the scripted backend that tests
// drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;
constexpr int ColourCount = 16;

// The standard 16-colour EGA/VGA palette, 0xRRGGBB.
extern const uint32_t Palette[ColourCount];

// A rectangle of the screen, in screen pixels.
struct Rect {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  bool operator==(const Rect&) const = default;
};

// What a present must redraw: everything (Full), or the rectangles, which
// together hold every pixel that differs from the picture presented last.
struct Damage {
  static constexpr int MaxRects = 16;
  bool Full = false;
  int Count = 0;
  Rect Rects[MaxRects];
  // Adds R (clipped to the screen); with the list full, R joins the rectangle
  // it grows least.
  void Add(Rect R);
  bool Empty() const { return !Full && Count == 0; }
};

// A reading of the local wall clock: the date (Month and Day from 1) and
// the time of day (a leap second shows as :59).
struct LocalMoment {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Sec100 = 0;
  bool operator==(const LocalMoment&) const = default;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Opens the display when graphics open; false with the reason when it cannot.
  virtual bool OpenDisplay(std::string& Why) = 0;
  virtual void CloseDisplay() = 0;
  // Shows the current picture: redraws what D names, which is never empty.
  virtual void Present(const Damage& D) = 0;
  // False where nothing is ever shown (a replay re-run for its facts): the
  // core then spares itself finding what changed.
  virtual bool ShowsPicture() { return true; }
  // Posts pending input (Post below) without blocking.
  virtual void PollEvents() = 0;
  // Posts a Time event when the clock has reached another hundredth than the
  // core's; by default from MonotonicNs. A replay overrides it.
  virtual void PollClock();
  // Sleeps until input may be pending or the monotonic clock reaches
  // DeadlineNs; a negative deadline means no deadline at all.
  virtual void WaitEvents(int64_t DeadlineNs) = 0;
  virtual int64_t MonotonicNs() = 0;
  // The local date and time of day now; one reading, so the two always match.
  virtual LocalMoment LocalNow() = 0;
  // Shortest spacing of two presents (one display refresh).
  virtual int64_t RefreshIntervalNs() = 0;
  // A line about the program beside the picture, never on it: the desktop's
  // window title, the page's status line. What it is about lets a page show
  // each its own way. By default nowhere.
  enum class Note : uint8_t { LastGame, Watching, ReplayEnded };
  virtual void ShowNote(Note, const std::string&) {}
};

// The backend the game runs on; set before the game starts. A backend
// object serves the one core it was set on.
void SetBackend(Backend* B);
Backend* CurrentBackend();

// The backend's local date and time now: what a record of when something
// happened takes (never the system clock directly, so tests set it).
LocalMoment LocalNow();

// The calling thread's core (Core.h) back to the state of a freshly started
// program: graphics closed, empty key queue, mouse driver installed and reset
// to power-on state, no event tap, the default wake and pacing rules. Only
// the backend and the file store chosen stay.
void Reset();
// Without a driver, interrupt 33h has no vector and does nothing.
void SetMouseDriverInstalled(bool Installed);

// ---- Input: one stream of events, from the backend to the core ----------
// Everything from outside that the game's course depends on arrives as an
// Event: what the player typed and did with the mouse, a quit from outside,
// and the passage of time. A recorder taps this stream; a replay is a source
// of it.
struct Event {
  enum class Kind : uint8_t { Key, ExtendedKey, Move, ButtonDown, ButtonUp, Quit, Time };
  Kind What = Kind::Key;
  uint8_t Code = 0;  // Key: a CP437 byte; ExtendedKey: the scan code; buttons: 0 left, 1 right, 2 middle
  int32_t X = 0;     // Move: a position in screen coordinates; the driver clamps it to its limits
  int32_t Y = 0;
  int64_t Sec100 = 0;  // Time: the monotonic clock now, in hundredths of a second

  static Event MakeKey(uint8_t Ch) { return {Kind::Key, Ch, 0, 0, 0}; }
  static Event MakeExtendedKey(uint8_t Scan) { return {Kind::ExtendedKey, Scan, 0, 0, 0}; }
  static Event MakeMove(int32_t X, int32_t Y) { return {Kind::Move, 0, X, Y, 0}; }
  static Event MakeButton(int Button, bool Down) {
    return {Down ? Kind::ButtonDown : Kind::ButtonUp, static_cast<uint8_t>(Button), 0, 0, 0};
  }
  static Event MakeQuit() { return {Kind::Quit, 0, 0, 0, 0}; }
  static Event MakeTime(int64_t Sec100) { return {Kind::Time, 0, 0, 0, Sec100}; }
  bool operator==(const Event&) const = default;
};

// Hands one event to the core. Events posted while the core waits (inside
// Backend::WaitEvents) take effect at the next input poll.
void Post(const Event& E);
bool QuitRequested();

// The core takes input only at delivery points: each time it asks the backend
// for input (Backend::PollEvents) or for the clock (Backend::PollClock). Their
// sequence depends only on the game's code and on the events delivered, so a
// stream recorded with the point of each event replays exactly, whatever the
// machine, backend or build. Counts from 0 after Reset.
uint64_t DeliveryPoint();

// Sees every event as it takes effect, with its delivery point.
class EventTap {
 public:
  virtual ~EventTap() = default;
  virtual void Delivered(uint64_t Point, const Event& E) = 0;
};
void SetEventTap(EventTap* Tap);
// While set, Post hands events to it instead of the core (a replay being
// watched takes the player's keys as its own controls).
void RedirectInput(EventTap* To);

// What the core holds besides the picture (drawing settings, the key queue,
// the mouse driver, the clock and the waits' bookkeeping), as bytes: a
// replay starts from it. Restore refuses (false, nothing changed in the
// parts it refused) a snapshot the core could not have made.
void SaveCoreState(std::vector<uint8_t>& Into);  // reuses Into's room
bool RestoreCoreState(const std::vector<uint8_t>& Bytes);

// The game's own clock: hundredths on the monotonic clock, as the last Time
// event set it.
int64_t ClockSec100();

// ---- Waking ----------------------------------------------------------------
// After a pass, the program tells when (on the monotonic clock, hundredths)
// the next pass could change anything without input; an idle wait then sleeps
// until that hundredth or until input arrives. -1: nothing is due; a
// hundredth the clock has reached already: the next pass runs at once.
void WakeAt(int64_t Sec100);
// Instead of following the hint, a loop that reads the clock wakes every
// hundredth (and at once for a hint of "now"): the former rule, for
// side-by-side measurements. Off in a fresh core.
void SetWakeEveryHundredth(bool On);

// ---- Pacing ------------------------------------------------------------------
// Two presents lie at least one refresh apart, except that a present after a
// key or button since the last one goes out at once. With On, every present
// waits for the refresh (the former rule, for side-by-side measurements).
// Off in a fresh core.
void SetPaceEveryPresent(bool On);
bool PacingEveryPresent();

constexpr int KeyQueueSize = 64;

// ---- What there is to show ----------------------------------------------
bool GraphicsOpen();
// 640 x 480 colour numbers, row by row.
const uint8_t* Framebuffer();
uint8_t BackgroundColour();
bool PointerShown();
void PointerPosition(int& X, int& Y);
void PointerLimits(int& MinX, int& MinY, int& MaxX, int& MaxY);
// Something visible changed since the last present.
bool PictureChanged();
// What differs from the picture presented last (the pointer's old and new
// boxes included); from then on the picture counts as presented. Each present
// of the core's takes it; a benchmark presenting on its own takes it too.
Damage TakeDamage();
// The next present redraws everything, e.g. after the window was exposed,
// resized or lost its contents.
void MarkPictureChanged();

// Where the 8-bit channels of a backend's 32-bit pixel sit, and the bits set
// in every pixel (an opaque alpha).
struct PixelFormat {
  int RedShift = 16;
  int GreenShift = 8;
  int BlueShift = 0;
  uint32_t Fixed = 0;
};
constexpr PixelFormat Xrgb8888{};

// Composes rectangle R of the picture (colours, background, pointer) into a
// backend's memory: Dest holds R's top-left pixel, rows lie PitchBytes apart,
// and each screen pixel becomes Scale x Scale pixels.
void ComposeRect(const Rect& R, void* Dest, std::ptrdiff_t PitchBytes, int Scale = 1,
                 const PixelFormat& Format = Xrgb8888);

// The picture as 0xRRGGBB pixels, 640 x 480, with the pointer drawn over it
// when WithPointer is set and the driver shows it.
void ComposeFrame(uint32_t* Pixels, bool WithPointer);

// The pointer arrow: hot spot at its top-left pixel.
constexpr int ArrowWidth = 12;
constexpr int ArrowHeight = 19;
// Per row, one character per pixel: 'B' black, 'W' white, '.' transparent.
extern const char* const ArrowShape[ArrowHeight];

}  // namespace Platform
