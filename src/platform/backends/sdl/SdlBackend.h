// The desktop backend: one resizable SDL2 window showing the picture scaled
// by a whole factor, keyboard and mouse input, screenshots on PrintScreen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform.h"

class SdlBackend : public Platform::Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool OpenDisplay(std::string& Why) override;
  void CloseDisplay() override;
  void Present() override;
  void PollEvents() override;
  void WaitEvents(int64_t DeadlineNs) override;
  int64_t MonotonicNs() override;
  void LocalTime(int& Hour, int& Minute, int& Second, int& Sec100) override;
  int64_t RefreshIntervalNs() override;

  // The window while the display is open (tools and tests look at it).
  SDL_Window* GetWindow() const { return Window; }

 private:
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

  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Texture = nullptr;
  // The X server connection, when SDL runs on X11.
  void* XDisplay = nullptr;
  std::vector<uint32_t> Frame;
  int64_t RefreshNs;
  // Input is fetched at most this often outside waits.
  static constexpr int64_t PollSpacingNs = 1'000'000;
  int64_t LastDrainNs = 0;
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
