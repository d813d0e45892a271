// The JavaScript in EM_JS and EM_ASYNC_JS is not C++: the formatter keeps out.
// clang-format off
#include "platform/backends/web/WebBackend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/backends/web/WebKeys.h"

namespace {

constexpr int64_t RefreshNs = 1'000'000'000 / 60;
constexpr int PixelCount = Platform::ScreenWidth * Platform::ScreenHeight;
const char* const CanvasTarget = "#canvas";
// The canvas and the black space around it in fullscreen.
const char* const StageTarget = "#stage";

// The browser's button numbers (0 left, 1 middle, 2 right) to the driver's.
int ButtonNumber(unsigned short Browser) {
  switch (Browser) {
    case 0: return 0;
    case 2: return 1;
    case 1: return 2;
    default: return -1;
  }
}

}  // namespace

// ---- The page's side -------------------------------------------------------
// Module.canvas is the page's canvas; the page is told when the display
// opens and closes, and may watch Module.ringshotStats.

EM_JS(int, OpenCanvas, (), {
  const Canvas = Module.canvas;
  const Context = Canvas ? Canvas.getContext('2d', {alpha : false}) : null;
  if (!Context) return 0;
  Canvas.width = 640;
  Canvas.height = 480;
  Context.fillStyle = '#000';
  Context.fillRect(0, 0, 640, 480);
  Module.ringshotContext = Context;
  Module.ringshotImage = null;
  Module.ringshotStats = Module.ringshotStats || {presents : 0, presentMs : 0, firstFrameAt : -1, wakes : 0};
  if (Module.onDisplayOpened) Module.onDisplayOpened();
  Canvas.focus();
  return 1;
});

EM_JS(void, CloseCanvas, (), {
  Module.ringshotContext = null;
  if (Module.onDisplayClosed) Module.onDisplayClosed();
});

// Puts Count rectangles (X, Y, W, H each) of the 640 x 480 picture at Pixels
// onto the canvas. The image is a view of the program's memory: no copy.
EM_JS(void, PutRects, (const uint32_t* Pixels, const int* Rects, int Count), {
  let Image = Module.ringshotImage;
  if (!Image || Image.data.buffer !== HEAPU8.buffer || Image.data.byteOffset !== Pixels) {
    Image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, Pixels, 640 * 480 * 4), 640, 480);
    Module.ringshotImage = Image;
  }
  const Context = Module.ringshotContext;
  for (let I = 0; I < Count; I++) {
    const R = (Rects >> 2) + 4 * I;
    Context.putImageData(Image, 0, 0, HEAP32[R], HEAP32[R + 1], HEAP32[R + 2], HEAP32[R + 3]);
  }
});

EM_JS(void, NotePresent, (double Ms), {
  const Stats = Module.ringshotStats;
  Stats.presents++;
  Stats.presentMs += Ms;
  if (Stats.firstFrameAt < 0) Stats.firstFrameAt = performance.now();
});

// Where the canvas and the stage are in the page, in CSS pixels.
EM_JS(void, ElementRects, (double* Out), {
  const Canvas = Module.canvas.getBoundingClientRect();
  const Stage = Module.canvas.parentElement.getBoundingClientRect();
  const Values = [ Canvas.left, Canvas.top, Canvas.width, Canvas.height,
                   Stage.left, Stage.top, Stage.right, Stage.bottom ];
  for (let I = 0; I < 8; I++) HEAPF64[(Out >> 3) + I] = Values[I];
});

EM_JS(void, FocusCanvas, (), { Module.canvas.focus(); });

// What is noted beside the picture ('last-game', 'watching', 'replay-ended');
// a fault of the page's must not stop the game.
EM_JS(void, TellNote, (const char* What, const char* Text), {
  try {
    if (Module.onNote) Module.onNote(UTF8ToString(What), UTF8ToString(Text));
  } catch (E) {
    console.error('onNote:', E);
  }
});

EM_JS(void, ToggleFullscreen, (), {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else {
    const Stage = Module.canvas.parentElement;
    if (Stage.requestFullscreen) Stage.requestFullscreen().catch(() => {});
  }
});

// Sleeps until WakeWaiter is called or Ms milliseconds pass (never when Ms
// is negative); the browser runs its events meanwhile.
EM_ASYNC_JS(void, WaitForInput, (double Ms), {
  await new Promise(Resolve => {
    let Timer = 0;
    const Done = () => {
      if (Timer) clearTimeout(Timer);
      if (Module.ringshotStats) Module.ringshotStats.wakes++;
      Module.ringshotWake = null;
      Resolve();
    };
    Module.ringshotWake = Done;
    if (Ms >= 0) Timer = setTimeout(Done, Math.ceil(Ms));
  });
});

EM_JS(void, WakeWaiter, (), {
  if (Module.ringshotWake) Module.ringshotWake();
});

// One reading of the clock: the date and the time of day in hundredths.
EM_JS(void, LocalNowParts, (int* Parts), {
  const Now = new Date();
  // A leap second shows as :59.
  const Seconds = Math.min(Now.getSeconds(), 59);
  HEAP32[(Parts >> 2)] = Now.getFullYear();
  HEAP32[(Parts >> 2) + 1] = Now.getMonth() + 1;
  HEAP32[(Parts >> 2) + 2] = Now.getDate();
  HEAP32[(Parts >> 2) + 3] = ((Now.getHours() * 60 + Now.getMinutes()) * 60 + Seconds) * 100 +
                             Math.floor(Now.getMilliseconds() / 10);
});

// ---- The backend -----------------------------------------------------------

WebBackend::WebBackend() : Frame(std::make_unique<uint32_t[]>(PixelCount)) { Pending.reserve(64); }

WebBackend::~WebBackend() { CloseDisplay(); }

bool WebBackend::OpenDisplay(std::string& Why) {
  if (Open) return true;
  if (!OpenCanvas()) {
    Why = "Cannot open a window: this browser gives the page no 2D canvas";
    return false;
  }
  Open = true;
  Pending.clear();
  std::fill(std::begin(ButtonDown), std::end(ButtonDown), false);
  emscripten_set_keydown_callback(CanvasTarget, this, true, OnKeyDown);
  emscripten_set_mousedown_callback(StageTarget, this, true, OnMouseDown);
  // Anywhere in the window: a press on the stage may end outside it.
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnMouseUp);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnMouseMove);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnBlur);
  emscripten_set_touchstart_callback(StageTarget, this, true, OnTouch);
  emscripten_set_touchend_callback(StageTarget, this, true, OnTouch);
  emscripten_set_touchcancel_callback(StageTarget, this, true, OnTouch);
  emscripten_set_touchmove_callback(StageTarget, this, true, OnTouch);
  Finger = -1;
  Platform::MarkPictureChanged();
  return true;
}

void WebBackend::CloseDisplay() {
  if (!Open) return;
  Open = false;
  emscripten_html5_remove_all_event_listeners();
  Pending.clear();
  CloseCanvas();
}

void WebBackend::Present(const Platform::Damage& D) {
  if (!Open) return;
  const double Start = emscripten_get_now();
  // The canvas's bytes R, G, B, A: a little-endian word with red lowest.
  constexpr Platform::PixelFormat Rgba{0, 8, 16, 0xFF000000u};
  constexpr int W = Platform::ScreenWidth;
  int Rects[4 * Platform::Damage::MaxRects];
  int Count = 0;
  auto Compose = [&](const Platform::Rect& R) {
    Platform::ComposeRect(R, Frame.get() + R.Y * W + R.X, W * 4, 1, Rgba);
    Rects[4 * Count] = R.X;
    Rects[4 * Count + 1] = R.Y;
    Rects[4 * Count + 2] = R.W;
    Rects[4 * Count + 3] = R.H;
    ++Count;
  };
  if (D.Full || WholePresents) {
    Compose({0, 0, W, Platform::ScreenHeight});
  } else {
    for (int I = 0; I < D.Count; ++I) Compose(D.Rects[I]);
  }
  PutRects(Frame.get(), Rects, Count);
  NotePresent(emscripten_get_now() - Start);
}

void WebBackend::PollEvents() {
  if (Pending.empty()) return;
  // Posting may not call back here, but take the list first all the same.
  std::vector<Platform::Event> Now;
  Now.swap(Pending);
  for (const Platform::Event& E : Now) Platform::Post(E);
  Now.clear();
  if (Pending.empty()) Pending.swap(Now);  // keeps the reserved room
}

void WebBackend::WaitEvents(int64_t DeadlineNs) {
  if (!Pending.empty()) return;
  double Ms = -1;
  if (DeadlineNs >= 0) {
    const int64_t Left = DeadlineNs - MonotonicNs();
    if (Left <= 0) return;
    Ms = static_cast<double>(Left) / 1e6;
  } else if (!Open) {
    Ms = 10;  // no input can come: just let the time pass
  }
  WaitForInput(Ms);
}

int64_t WebBackend::MonotonicNs() {
  return static_cast<int64_t>(std::llround(emscripten_get_now() * 1e6));
}

Platform::LocalMoment WebBackend::LocalNow() {
  int Parts[4] = {};
  LocalNowParts(Parts);
  const int T = Parts[3];
  Platform::LocalMoment M;
  M.Year = Parts[0];
  M.Month = Parts[1];
  M.Day = Parts[2];
  M.Hour = T / 360000;
  M.Minute = T / 6000 % 60;
  M.Second = T / 100 % 60;
  M.Sec100 = T % 100;
  return M;
}

int64_t WebBackend::RefreshIntervalNs() { return RefreshNs; }

void WebBackend::ShowNote(Note What, const std::string& Text) {
  const char* Kind = What == Note::LastGame ? "last-game" : What == Note::Watching ? "watching" : "replay-ended";
  TellNote(Kind, Text.c_str());
}

void WebBackend::Queue(const Platform::Event& E) {
  Pending.push_back(E);
  WakeWaiter();
}

WebBackend::Spot WebBackend::Locate(double X, double Y) {
  double R[8];
  ElementRects(R);
  Spot S;
  // The screen pixel under the point; outside the picture (the black space
  // in fullscreen) the driver clamps it, as the desktop's bars do.
  S.X = R[2] > 0 ? static_cast<int>(std::clamp(std::floor((X - R[0]) * Platform::ScreenWidth / R[2]), -1e6, 1e6)) : 0;
  S.Y = R[3] > 0 ? static_cast<int>(std::clamp(std::floor((Y - R[1]) * Platform::ScreenHeight / R[3]), -1e6, 1e6)) : 0;
  S.OnStage = X >= R[4] && X < R[6] && Y >= R[5] && Y < R[7];
  return S;
}

EM_BOOL WebBackend::OnKeyDown(int, const EmscriptenKeyboardEvent* E, void* Self) {
  auto* B = static_cast<WebBackend*>(Self);
  const WebKeys::KeyAction A =
      WebKeys::TranslateKey(E->key, {E->ctrlKey != 0, E->altKey != 0, E->metaKey != 0});
  switch (A.What) {
    case WebKeys::KeyAction::Char:
      B->Queue(Platform::Event::MakeKey(A.Code));
      break;
    case WebKeys::KeyAction::Extended:
      B->Queue(Platform::Event::MakeExtendedKey(A.Code));
      break;
    case WebKeys::KeyAction::ToggleFullscreen:
      // Only here, inside the key's own event, may the page go fullscreen.
      if (!E->repeat) ToggleFullscreen();
      break;
    case WebKeys::KeyAction::Screenshot:  // the browser's own
    case WebKeys::KeyAction::None:
      break;
  }
  return A.Claim ? EM_TRUE : EM_FALSE;
}

EM_BOOL WebBackend::OnMouseDown(int, const EmscriptenMouseEvent* E, void* Self) {
  auto* B = static_cast<WebBackend*>(Self);
  const int Button = ButtonNumber(E->button);
  FocusCanvas();
  if (Button < 0) return EM_FALSE;
  const Spot S = Locate(static_cast<double>(E->clientX), static_cast<double>(E->clientY));
  B->ButtonDown[Button] = true;
  B->Queue(Platform::Event::MakeMove(S.X, S.Y));
  B->Queue(Platform::Event::MakeButton(Button, true));
  // No text selection, no drag of the picture.
  return EM_TRUE;
}

EM_BOOL WebBackend::OnMouseUp(int, const EmscriptenMouseEvent* E, void* Self) {
  auto* B = static_cast<WebBackend*>(Self);
  const int Button = ButtonNumber(E->button);
  // Only a press the game saw gets its release.
  if (Button < 0 || !B->ButtonDown[Button]) return EM_FALSE;
  const Spot S = Locate(static_cast<double>(E->clientX), static_cast<double>(E->clientY));
  B->ButtonDown[Button] = false;
  B->Queue(Platform::Event::MakeMove(S.X, S.Y));
  B->Queue(Platform::Event::MakeButton(Button, false));
  return EM_FALSE;
}

EM_BOOL WebBackend::OnMouseMove(int, const EmscriptenMouseEvent* E, void* Self) {
  auto* B = static_cast<WebBackend*>(Self);
  const Spot S = Locate(static_cast<double>(E->clientX), static_cast<double>(E->clientY));
  // Outside the stage the pointer is not ours, unless a button held down
  // carries it along.
  const bool Held = B->ButtonDown[0] || B->ButtonDown[1] || B->ButtonDown[2];
  if (!S.OnStage && !Held) return EM_FALSE;
  // Only the latest of several moves in a row matters.
  if (!B->Pending.empty() && B->Pending.back().What == Platform::Event::Kind::Move) {
    B->Pending.back().X = S.X;
    B->Pending.back().Y = S.Y;
    return EM_FALSE;
  }
  B->Queue(Platform::Event::MakeMove(S.X, S.Y));
  return EM_FALSE;
}

EM_BOOL WebBackend::OnBlur(int, const EmscriptenFocusEvent*, void* Self) {
  auto* B = static_cast<WebBackend*>(Self);
  // A release in another window never reaches the page; let go here.
  B->Finger = -1;
  for (int Button = 0; Button < 3; ++Button) {
    if (!B->ButtonDown[Button]) continue;
    B->ButtonDown[Button] = false;
    B->Queue(Platform::Event::MakeButton(Button, false));
  }
  return EM_FALSE;
}

EM_BOOL WebBackend::OnTouch(int Type, const EmscriptenTouchEvent* E, void* Self) {
  auto* B = static_cast<WebBackend*>(Self);
  for (int I = 0; I < E->numTouches; ++I) {
    const EmscriptenTouchPoint& T = E->touches[I];
    if (!T.isChanged) continue;
    const Spot S = Locate(static_cast<double>(T.clientX), static_cast<double>(T.clientY));
    if (Type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      // One finger at a time is the button; the others are not ours.
      if (B->Finger >= 0 || B->ButtonDown[0]) continue;
      FocusCanvas();
      B->Finger = static_cast<int>(T.identifier);
      B->ButtonDown[0] = true;
      B->Queue(Platform::Event::MakeMove(S.X, S.Y));
      B->Queue(Platform::Event::MakeButton(0, true));
    } else if (static_cast<int>(T.identifier) == B->Finger) {
      B->Queue(Platform::Event::MakeMove(S.X, S.Y));
      if (Type == EMSCRIPTEN_EVENT_TOUCHMOVE) continue;
      B->Finger = -1;
      B->ButtonDown[0] = false;
      B->Queue(Platform::Event::MakeButton(0, false));
    }
  }
  // No mouse events made up from the touch, no scrolling or zoom of the page.
  return EM_TRUE;
}
