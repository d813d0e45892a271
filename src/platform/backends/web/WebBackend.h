// The browser backend: the picture on a 640 x 480 canvas that the page
// scales by whole factors, keyboard and mouse from the page, and waits that
// hand the browser back its thread until input arrives or time is up (the
// build suspends the game there with Asyncify).
#pragma once

#include <emscripten/html5.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

class WebBackend : public Platform::Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  bool OpenDisplay(std::string& Why) override;
  void CloseDisplay() override;
  void Present(const Platform::Damage& D) override;
  // Every present puts the whole picture (for side-by-side measurements).
  void SetWholePresents(bool On) { WholePresents = On; }
  void PollEvents() override;
  void WaitEvents(int64_t DeadlineNs) override;
  int64_t MonotonicNs() override;
  Platform::LocalMoment LocalNow() override;
  int64_t RefreshIntervalNs() override;
  // On the page's status line (Module.onNote).
  void ShowNote(Note What, const std::string& Text) override;

 private:
  static EM_BOOL OnKeyDown(int Type, const EmscriptenKeyboardEvent* E, void* Self);
  static EM_BOOL OnMouseDown(int Type, const EmscriptenMouseEvent* E, void* Self);
  static EM_BOOL OnMouseUp(int Type, const EmscriptenMouseEvent* E, void* Self);
  static EM_BOOL OnMouseMove(int Type, const EmscriptenMouseEvent* E, void* Self);
  static EM_BOOL OnBlur(int Type, const EmscriptenFocusEvent* E, void* Self);
  // A finger on the stage is the left button pressed where it touches,
  // released where it leaves.
  static EM_BOOL OnTouch(int Type, const EmscriptenTouchEvent* E, void* Self);

  // A mouse event's screen pixel, and whether it is over the stage (the
  // canvas, and in fullscreen the black space around it).
  struct Spot {
    int X = 0, Y = 0;
    bool OnStage = false;
  };
  static Spot Locate(double ClientX, double ClientY);

  // Input as it came from the page, posted at the next poll.
  void Queue(const Platform::Event& E);

  bool Open = false;
  bool WholePresents = false;
  std::vector<Platform::Event> Pending;
  // Zeroed at once, not word by word as a vector's elements are: that
  // loop's first run took some 8 ms of the page's start.
  std::unique_ptr<uint32_t[]> Frame;
  bool ButtonDown[3] = {false, false, false};
  // The finger that holds the button down, or -1.
  int Finger = -1;
};
