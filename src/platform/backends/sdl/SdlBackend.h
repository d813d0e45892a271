// The desktop backend: one resizable SDL2 window showing the picture scaled
// by a whole factor, keyboard and mouse input, screenshots on PrintScreen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

class SdlBackend : public Platform::Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool OpenDisplay(std::string& Why) override;
  void CloseDisplay() override;
  void Present(const Platform::Damage& D) override;
  void PollEvents() override;
  void WaitEvents(int64_t DeadlineNs) override;
  int64_t MonotonicNs() override;
  Platform::LocalMoment LocalNow() override;
  int64_t RefreshIntervalNs() override;
  // In the window's title: "Ringshot: last game 530 points".
  void ShowNote(Note What, const std::string& Text) override;
  static std::string TitleFor(const std::string& Text);

  // The window while the display is open (tools and tests look at it).
  SDL_Window* GetWindow() const { return Window; }

  // How the picture reaches the window (see RendererChoice.h).
  enum class Way {
    Surface,   // the damaged rectangles, scaled onto SDL's window surface
    Renderer,  // the damaged rectangles into a texture, the window redrawn
    Whole,     // everything on every present, through SDL's own choice of renderer
  };
  // Before the display opens: the whole window on every present, as the
  // program once did (for side-by-side measurements).
  void SetWholeWindowPresents(bool On) { WholeAsked = On; }
  Way PresentWay() const { return Using; }

 private:
  void FinishOpening();
  void Drain();
  void QuietWait(int Ms);
  void HandleEvent(const SDL_Event& E);
  void HandleWindowEvent(const SDL_WindowEvent& E);
  void HandleKey(const SDL_KeyboardEvent& E);
  void HoldMotion(int X, int Y);
  void FlushMotion();
  void PostPointer(int X, int Y);
  void ReleaseButtons();
  void ToggleFullscreen();
  void UpdateGrab();
  void UpdateRefreshInterval();
  void SaveScreenshot();
  bool CreateTexture();
  // Picks the way to the screen (see RendererChoice.h); the window surface
  // only when SurfaceAllowed.
  bool CreateRenderer(std::string& Why, bool SurfaceAllowed);
  bool PresentOnSurface(const Platform::Damage& D);
  void PresentThroughRenderer(const Platform::Damage& D);
  void DrawableSize(int& W, int& H);

  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Texture = nullptr;
  // The X server connection, when SDL runs on X11.
  void* XDisplay = nullptr;
  // The whole picture, composed for the whole-window way (empty otherwise).
  std::vector<uint32_t> Frame;
  bool WholeAsked = false;
  std::string Title = TitleFor("");
  Way Using = Way::Surface;
  // The window surface last drawn on: another one (after a resize) is redrawn whole.
  SDL_Surface* LastSurface = nullptr;
  int LastSurfaceW = 0;
  int LastSurfaceH = 0;
  int64_t RefreshNs;
  // Input is fetched at most this often outside waits.
  static constexpr int64_t PollSpacingNs = 1'000'000;
  // Off X11, the longest SDL wait between two looks for a signal.
  static constexpr int SignalSliceMs = 50;
  int64_t LastDrainNs = 0;
  // What OpenDisplay leaves to the first present (FinishOpening); until
  // then PollEvents fetches nothing.
  bool OpeningLeft = false;
  bool Fullscreen = false;
  bool Focused = false;
  bool PointerInside = false;
  // The latest motion, posted when the next event shows it was not the
  // one SDL makes up as the pointer leaves the window.
  bool MotionHeld = false;
  int HeldX = 0;
  int HeldY = 0;
  bool ButtonDown[3] = {false, false, false};
};
