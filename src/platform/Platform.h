// The seam between the platform core (graphics, keyboard, clock, mouse
// driver) and the backends that show the picture and deliver input: the SDL
// desktop backend and the scripted backend that tests drive.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;
constexpr int ColourCount = 16;

// The standard 16-colour EGA/VGA palette, 0xRRGGBB.
extern const uint32_t Palette[ColourCount];

class Backend {
 public:
  virtual ~Backend() = default;
  // Opens the display when graphics open; false with the reason when it cannot.
  virtual bool OpenDisplay(std::string& Why) = 0;
  virtual void CloseDisplay() = 0;
  // Shows the current picture; called only when something visible changed.
  virtual void Present() = 0;
  // Hands pending input to the platform (Post* below) without blocking.
  virtual void PollEvents() = 0;
  // Sleeps until input may be pending or the monotonic clock reaches
  // DeadlineNs; a negative deadline means no deadline at all.
  virtual void WaitEvents(int64_t DeadlineNs) = 0;
  virtual int64_t MonotonicNs() = 0;
  virtual void LocalTime(int& Hour, int& Minute, int& Second, int& Sec100) = 0;
  // Shortest spacing of two presents (one display refresh).
  virtual int64_t RefreshIntervalNs() = 0;
};

// The backend the game runs on; set before the game starts.
void SetBackend(Backend* B);
Backend* CurrentBackend();

// Back to the state of a freshly started program (graphics closed, empty
// key queue, mouse driver installed and reset to power-on state).
void Reset();
// Without a driver, interrupt 33h has no vector and does nothing.
void SetMouseDriverInstalled(bool Installed);

// ---- Input, from backends ------------------------------------------------
void PostKey(uint8_t Ch);            // an ordinary character (CP437 byte)
void PostExtendedKey(uint8_t Scan);  // 0, then the scan code
// A pointer position in screen coordinates; the driver clamps it to its limits.
void PostMouseMove(int X, int Y);
void PostMouseButton(int Button, bool Down);  // 0 left, 1 right, 2 middle
// Window closed, SIGINT or SIGTERM: the game leaves as by its Exit command.
void PostQuit();
bool QuitRequested();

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
// Marks the picture as changed, e.g. after the window was exposed.
void MarkPictureChanged();

// The picture as 0xRRGGBB pixels, 640 x 480, with the pointer drawn over it
// when WithPointer is set and the driver shows it.
void ComposeFrame(uint32_t* Pixels, bool WithPointer);

// The pointer arrow: hot spot at its top-left pixel.
constexpr int ArrowWidth = 12;
constexpr int ArrowHeight = 19;
// Per row, one character per pixel: 'B' black, 'W' white, '.' transparent.
extern const char* const ArrowShape[ArrowHeight];

}  // namespace Platform
