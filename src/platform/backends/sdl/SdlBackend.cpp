#include "platform/backends/sdl/SdlBackend.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/Clock.h"
#include "platform/backends/sdl/KeyMap.h"
#include "platform/backends/sdl/QuitSignals.h"
#include "platform/backends/sdl/RendererChoice.h"
#include "platform/backends/sdl/Scaling.h"
#include "platform/backends/sdl/Screenshot.h"
#include "platform/backends/sdl/X11Wait.h"

namespace {

constexpr int64_t DefaultRefreshNs = 1'000'000'000 / 60;
constexpr int FramePitch = Platform::ScreenWidth * static_cast<int>(sizeof(uint32_t));

// SDL falls back to its invisible drivers when there is no display; a game
// nobody can see is no use unless someone asked for that driver by name.
bool InvisibleDriverNotAsked(const char* Driver) {
  if (Driver == nullptr) return true;
  if (std::strcmp(Driver, "offscreen") != 0 && std::strcmp(Driver, "dummy") != 0) return false;
  const char* Asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return Asked == nullptr || std::strstr(Asked, Driver) == nullptr;
}

// Wayland's client library cannot find a compositor without an absolute
// XDG_RUNTIME_DIR (or an absolute WAYLAND_DISPLAY), and says so on stderr
// each time SDL tries it: then the other drivers are tried without it, and
// a player with no display reads only the game's own lines. True when it
// set the list of drivers to try.
bool SkipUnreachableWayland() {
  const char* Asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (Asked != nullptr && *Asked != '\0') return false;
  const char* Socket = std::getenv("WAYLAND_DISPLAY");
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((Socket != nullptr && Socket[0] == '/') || (Runtime != nullptr && Runtime[0] == '/')) return false;
  std::string Others;
  for (int I = 0; I < SDL_GetNumVideoDrivers(); ++I) {
    const char* Name = SDL_GetVideoDriver(I);
    if (Name == nullptr || std::strcmp(Name, "wayland") == 0) continue;
    Others += (Others.empty() ? "" : ",") + std::string(Name);
  }
  return !Others.empty() && SDL_SetHint(SDL_HINT_VIDEODRIVER, Others.c_str()) == SDL_TRUE;
}

int ButtonNumber(uint8_t SdlButton) {
  switch (SdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

}  // namespace

SdlBackend::SdlBackend() : RefreshNs(DefaultRefreshNs) {}

SdlBackend::~SdlBackend() { CloseDisplay(); }

bool SdlBackend::OpenDisplay(std::string& Why) {
  if (Window != nullptr) return true;
  // Nearest neighbour keeps the pixels square.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // The window surface on the platform's own framebuffer rather than a
  // texture on SDL's GPU renderer; the environment still has its say.
  if (!WholeAsked) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM ours, from before SDL starts (see QuitSignals.h);
  // SDL's own handlers only where ours cannot be had.
  if (QuitSignals::Catch()) {
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  } else {
    SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
  }
  const bool ListSet = SkipUnreachableWayland();
  const int Started = SDL_Init(SDL_INIT_VIDEO);
  // Only the player's own choice counts as asked for below.
  if (ListSet) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (Started != 0) {
    Why = std::string("Cannot open a window: ") + SDL_GetError();
    QuitSignals::Release();
    return false;
  }
  const char* Driver = SDL_GetCurrentVideoDriver();
  if (InvisibleDriverNotAsked(Driver)) {
    Why = std::string("Cannot open a window: no display found (SDL chose the ") +
          (Driver != nullptr ? Driver : "none") + " video driver)";
    SDL_Quit();
    QuitSignals::Release();
    return false;
  }

  int Scale = 1;
  SDL_Rect Usable;
  if (SDL_GetDisplayUsableBounds(0, &Usable) == 0) {
    Scale = SdlView::FirstWindowScale(Usable.w, Usable.h);
  }
  Window = SDL_CreateWindow(Title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                            Platform::ScreenWidth * Scale, Platform::ScreenHeight * Scale,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (Window == nullptr || !CreateRenderer(Why, true)) {
    if (Why.empty()) Why = std::string("Cannot open a window: ") + SDL_GetError();
    CloseDisplay();
    return false;
  }
  // The minimum size and the hidden cursor wait for the first present
  // (FinishOpening): neither shows in the picture, and each costs a round
  // trip to the X server. So does fetching input (PollEvents).
  OpeningLeft = true;
  SDL_StartTextInput();
  XDisplay = X11Wait::ConnectionOf(Window);

  Fullscreen = false;
  Focused = (SDL_GetWindowFlags(Window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  PointerInside = (SDL_GetWindowFlags(Window) & SDL_WINDOW_MOUSE_FOCUS) != 0;
  MotionHeld = false;
  std::fill(std::begin(ButtonDown), std::end(ButtonDown), false);
  UpdateRefreshInterval();

  if (Renderer != nullptr) {
    // Black until the first picture, rather than whatever the window held.
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(Renderer);
    SDL_RenderPresent(Renderer);
  }
  Platform::MarkPictureChanged();
  return true;
}

bool SdlBackend::CreateRenderer(std::string& Why, bool SurfaceAllowed) {
  LastSurface = nullptr;
  if (WholeAsked) {
    // Whatever SDL (or SDL_RENDER_DRIVER) picks, as the program once did.
    Using = Way::Whole;
    Renderer = SDL_CreateRenderer(Window, -1, 0);
    return Renderer != nullptr && CreateTexture();
  }
  const char* Asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool UserRenderer = Asked != nullptr && *Asked != '\0';
  int PointsW = 0, PointsH = 0, PixelsW = 0, PixelsH = 0;
  SDL_GetWindowSize(Window, &PointsW, &PointsH);
  SDL_GetWindowSizeInPixels(Window, &PixelsW, &PixelsH);
  if (SurfaceAllowed && !UserRenderer && PointsW == PixelsW && PointsH == PixelsH) {
    SDL_Surface* Surface = SDL_GetWindowSurface(Window);
    if (Surface != nullptr && Surface->format->BytesPerPixel == 4 && Surface->format->Rloss == 0 &&
        Surface->format->Gloss == 0 && Surface->format->Bloss == 0) {
      Using = Way::Surface;
      return true;
    }
  }
  Using = Way::Renderer;
  Renderer = SDL_CreateRenderer(Window, -1, 0);
  SDL_RendererInfo Info;
  if (!UserRenderer && Renderer != nullptr && SDL_GetRendererInfo(Renderer, &Info) == 0 &&
      std::strncmp(Info.name, "opengl", 6) == 0) {
    using GetStringFn = const unsigned char* (*)(unsigned);
    auto GetString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned GlRenderer = 0x1F01;
    const unsigned char* Name = GetString != nullptr ? GetString(GlRenderer) : nullptr;
    if (SdlView::IsSoftwareRasterizer(reinterpret_cast<const char*>(Name))) {
      SDL_DestroyRenderer(Renderer);
      Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (Renderer == nullptr || !CreateTexture()) {
    Why = std::string("Cannot open a window: ") + SDL_GetError();
    return false;
  }
  return true;
}

bool SdlBackend::CreateTexture() {
  if (Renderer == nullptr) return true;
  if (Texture != nullptr) SDL_DestroyTexture(Texture);
  Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, Platform::ScreenWidth,
                              Platform::ScreenHeight);
  if (Texture == nullptr) return false;
  SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
  return true;
}

void SdlBackend::CloseDisplay() {
  if (Window == nullptr && Renderer == nullptr) return;
  if (Texture != nullptr) SDL_DestroyTexture(Texture);
  if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
  if (Window != nullptr) SDL_DestroyWindow(Window);
  Texture = nullptr;
  Renderer = nullptr;
  Window = nullptr;
  XDisplay = nullptr;
  LastSurface = nullptr;
  SDL_Quit();
  QuitSignals::Release();
}

void SdlBackend::DrawableSize(int& W, int& H) {
  W = H = 0;
  if (Renderer != nullptr && SDL_GetRendererOutputSize(Renderer, &W, &H) == 0) return;
  SDL_GetWindowSizeInPixels(Window, &W, &H);
}

void SdlBackend::Present(const Platform::Damage& D) {
  if (Window == nullptr) return;
  if (Using == Way::Surface && !PresentOnSurface(D)) {
    // The surface is gone for good (it happens to none we know of): draw
    // through a renderer from here on.
    std::string Why;
    if (CreateRenderer(Why, false)) {
      Platform::Damage All;
      All.Full = true;
      PresentThroughRenderer(All);
    }
  } else if (Using != Way::Surface) {
    PresentThroughRenderer(D);
  }
  if (OpeningLeft) FinishOpening();
}

void SdlBackend::FinishOpening() {
  OpeningLeft = false;
  SDL_SetWindowMinimumSize(Window, Platform::ScreenWidth, Platform::ScreenHeight);
  // The platform draws its own arrow at the driver's position.
  SDL_ShowCursor(SDL_DISABLE);
}

bool SdlBackend::PresentOnSurface(const Platform::Damage& D) {
  SDL_Surface* S = SDL_GetWindowSurface(Window);
  if (S == nullptr || S->format->BytesPerPixel != 4) return false;
  const SDL_PixelFormat& F = *S->format;
  const Platform::PixelFormat Format{F.Rshift, F.Gshift, F.Bshift, F.Amask};
  const SdlView::Placement P = SdlView::PlacePicture(S->w, S->h);
  // A new surface (the window was resized) holds nothing yet.
  const bool Whole = D.Full || S != LastSurface || S->w != LastSurfaceW || S->h != LastSurfaceH;
  LastSurface = S;
  LastSurfaceW = S->w;
  LastSurfaceH = S->h;
  if (SDL_MUSTLOCK(S) && SDL_LockSurface(S) != 0) return false;
  SDL_Rect Sent[Platform::Damage::MaxRects];
  int Count = 0;
  auto Draw = [&](Platform::Rect R) {
    Platform::Rect To;
    if (!SdlView::ShowRect(P, S->w, S->h, R, To)) return false;
    auto* Dest = static_cast<uint8_t*>(S->pixels) + std::ptrdiff_t{To.Y} * S->pitch + std::ptrdiff_t{To.X} * 4;
    Platform::ComposeRect(R, Dest, S->pitch, P.Scale, Format);
    Sent[Count++] = {To.X, To.Y, To.W, To.H};
    return true;
  };
  if (Whole) {
    // The bars are black; only here are they drawn, around what the picture
    // covers (filling under it too would cost a pass over the whole window).
    SDL_Rect Shown = {0, 0, 0, 0};
    if (Draw({0, 0, Platform::ScreenWidth, Platform::ScreenHeight})) Shown = Sent[0];
    const SDL_Rect Bars[4] = {{0, 0, S->w, Shown.y},
                              {0, Shown.y + Shown.h, S->w, S->h - Shown.y - Shown.h},
                              {0, Shown.y, Shown.x, Shown.h},
                              {Shown.x + Shown.w, Shown.y, S->w - Shown.x - Shown.w, Shown.h}};
    const Uint32 Black = SDL_MapRGB(S->format, 0, 0, 0);
    for (const SDL_Rect& Bar : Bars) {
      if (Bar.w > 0 && Bar.h > 0) SDL_FillRect(S, &Bar, Black);
    }
    Count = 1;
    Sent[0] = {0, 0, S->w, S->h};
  } else {
    for (int I = 0; I < D.Count; ++I) Draw(D.Rects[I]);
  }
  if (SDL_MUSTLOCK(S)) SDL_UnlockSurface(S);
  if (Count > 0) SDL_UpdateWindowSurfaceRects(Window, Sent, Count);
  return true;
}

void SdlBackend::PresentThroughRenderer(const Platform::Damage& D) {
  if (Renderer == nullptr || Texture == nullptr) return;
  if (Using == Way::Whole) {
    // Only this way needs a frame of its own; the others compose in place.
    Frame.resize(Platform::ScreenWidth * Platform::ScreenHeight);
    Platform::ComposeFrame(Frame.data(), true);
    SDL_UpdateTexture(Texture, nullptr, Frame.data(), FramePitch);
  } else {
    // Composed straight into the texture's memory, the damaged parts only.
    auto Update = [this](const Platform::Rect& R) {
      const SDL_Rect Area = {R.X, R.Y, R.W, R.H};
      void* Pixels = nullptr;
      int Pitch = 0;
      if (SDL_LockTexture(Texture, &Area, &Pixels, &Pitch) != 0) return;
      Platform::ComposeRect(R, Pixels, Pitch);
      SDL_UnlockTexture(Texture);
    };
    if (D.Full) {
      Update({0, 0, Platform::ScreenWidth, Platform::ScreenHeight});
    } else {
      for (int I = 0; I < D.Count; ++I) Update(D.Rects[I]);
    }
  }
  // A renderer's window is drawn whole every time: what it held after the
  // last present is undefined.
  int W = 0, H = 0;
  SDL_GetRendererOutputSize(Renderer, &W, &H);
  const SdlView::Placement P = SdlView::PlacePicture(W, H);
  const SDL_Rect Target = {P.X, P.Y, Platform::ScreenWidth * P.Scale, Platform::ScreenHeight * P.Scale};
  SDL_SetRenderDrawColor(Renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(Renderer);
  SDL_RenderCopy(Renderer, Texture, nullptr, &Target);
  SDL_RenderPresent(Renderer);
}

void SdlBackend::PollEvents() {
  // Before the first present too: what the server says about the window
  // opening (a dozen events, some asking it back) waits for the first
  // picture; any wait fetches at once.
  if (Window == nullptr || OpeningLeft) return;
  // A pass of the game polls several times within microseconds; asking the
  // X server each time costs more than the pass itself.
  if (MonotonicNs() - LastDrainNs < PollSpacingNs) return;
  Drain();
}

void SdlBackend::Drain() {
  SDL_PumpEvents();
  SDL_Event E;
  while (SDL_PeepEvents(&E, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(E);
  // After the input fetched with it, as SDL posted its quit for a signal.
  if (QuitSignals::Take()) Platform::Post(Platform::Event::MakeQuit());
  FlushMotion();
  LastDrainNs = MonotonicNs();
}

void SdlBackend::WaitEvents(int64_t DeadlineNs) {
  if (Window == nullptr) {
    // No window, no input: just let the time pass.
    const int64_t Left = DeadlineNs >= 0 ? DeadlineNs - MonotonicNs() : Platform::NsPerSec100;
    if (Left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(Left));
    return;
  }
  // Whether the SDL wait below fetched input just now and found none.
  bool Fetched = false;
  for (;;) {
    int Ms = -1;
    if (DeadlineNs >= 0) {
      const int64_t Left = DeadlineNs - MonotonicNs();
      if (Left <= 0) {
        if (!Fetched) Drain();
        return;
      }
      // Rounded up: waking before the deadline would only mean another wait.
      Ms = static_cast<int>(std::min<int64_t>((Left + 999'999) / 1'000'000, INT_MAX));
    }
    if (XDisplay != nullptr) {
      QuietWait(Ms);
      return;
    }
    // SDL's own wait watches nothing of ours: a signal that lands just
    // before it blocks is seen within one slice.
    if (QuitSignals::Pending()) {
      Drain();
      return;
    }
    SDL_Event E;
    const bool Sliced = Ms < 0 || Ms > SignalSliceMs;
    if (SDL_WaitEventTimeout(&E, Sliced ? SignalSliceMs : Ms) != 0) {
      HandleEvent(E);
      Drain();
      return;
    }
    // No need to ask again.
    LastDrainNs = MonotonicNs();
    Fetched = true;
    if (!Sliced) return;
  }
}

void SdlBackend::QuietWait(int Ms) {
  // A game wakes a hundred times a second, mostly to find nothing new: on
  // X11 that costs one poll instead of SDL fetching before and after. The
  // poll watches the signal pipe too, so a signal landing after the last
  // fetch ends it at once.
  if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && !X11Wait::Wait(XDisplay, Ms, QuitSignals::WakeFd())) {
    LastDrainNs = MonotonicNs();
    return;
  }
  // Input, or a signal.
  Drain();
}

int64_t SdlBackend::MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Platform::LocalMoment SdlBackend::LocalNow() {
  timespec Now;
  clock_gettime(CLOCK_REALTIME, &Now);
  std::tm T;
  localtime_r(&Now.tv_sec, &T);
  Platform::LocalMoment M;
  M.Year = T.tm_year + 1900;
  M.Month = T.tm_mon + 1;
  M.Day = T.tm_mday;
  M.Hour = T.tm_hour;
  M.Minute = T.tm_min;
  M.Second = std::min(T.tm_sec, 59);  // a leap second shows as :59
  M.Sec100 = static_cast<int>(Now.tv_nsec / Platform::NsPerSec100);
  return M;
}

int64_t SdlBackend::RefreshIntervalNs() { return RefreshNs; }

std::string SdlBackend::TitleFor(const std::string& Text) { return Text.empty() ? "Ringshot" : "Ringshot: " + Text; }

void SdlBackend::ShowNote(Note, const std::string& Text) {
  Title = TitleFor(Text);
  if (Window != nullptr) SDL_SetWindowTitle(Window, Title.c_str());
}

void SdlBackend::UpdateRefreshInterval() {
  RefreshNs = DefaultRefreshNs;
  if (Window == nullptr) return;
  SDL_DisplayMode Mode;
  const int Display = SDL_GetWindowDisplayIndex(Window);
  if (Display >= 0 && SDL_GetCurrentDisplayMode(Display, &Mode) == 0 && Mode.refresh_rate > 0) {
    RefreshNs = 1'000'000'000 / Mode.refresh_rate;
  }
}

void SdlBackend::HandleEvent(const SDL_Event& E) {
  switch (E.type) {
    case SDL_QUIT:
      // The last window closed, or SIGINT / SIGTERM when SDL caught them.
      Platform::Post(Platform::Event::MakeQuit());
      break;
    case SDL_WINDOWEVENT: HandleWindowEvent(E.window); break;
    case SDL_KEYDOWN: HandleKey(E.key); break;
    case SDL_TEXTINPUT:
      SdlKeys::TranslateText(E.text.text, [](uint8_t Ch) { Platform::Post(Platform::Event::MakeKey(Ch)); });
      break;
    case SDL_MOUSEMOTION:
      // Outside the window the pointer is not ours, unless a button held
      // down carries it along. (SDL's capture of the mouse for a held
      // button, two round trips to the X server at each press, is what
      // brings the release from outside the window: SDL 2.26 ends the
      // server's own hold on the pointer while handling the press.)
      if (PointerInside || (E.motion.state & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)) != 0) {
        HoldMotion(E.motion.x, E.motion.y);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int Button = ButtonNumber(E.button.button);
      if (Button < 0) break;
      const bool Down = E.type == SDL_MOUSEBUTTONDOWN;
      // The press lands where the button event says, after any motion
      // before it.
      FlushMotion();
      PostPointer(E.button.x, E.button.y);
      ButtonDown[Button] = Down;
      Platform::Post(Platform::Event::MakeButton(Button, Down));
      break;
    }
    case SDL_RENDER_TARGETS_RESET: Platform::MarkPictureChanged(); break;
    case SDL_RENDER_DEVICE_RESET:
      CreateTexture();
      Platform::MarkPictureChanged();
      break;
    default: break;
  }
}

void SdlBackend::HandleWindowEvent(const SDL_WindowEvent& E) {
  switch (E.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: Platform::MarkPictureChanged(); break;
    case SDL_WINDOWEVENT_MOVED:
      // The window keeps its contents as it moves.
      UpdateRefreshInterval();
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      UpdateRefreshInterval();
      Platform::MarkPictureChanged();
      break;
    case SDL_WINDOWEVENT_ENTER: PointerInside = true; break;
    case SDL_WINDOWEVENT_LEAVE:
      // SDL reports a made-up motion as the pointer goes; drop it.
      PointerInside = false;
      MotionHeld = false;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Focused = true;
      UpdateGrab();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Focused = false;
      UpdateGrab();
      // A release elsewhere never reaches us; do not leave a button held.
      ReleaseButtons();
      break;
    case SDL_WINDOWEVENT_CLOSE: Platform::Post(Platform::Event::MakeQuit()); break;
    default: break;
  }
}

void SdlBackend::HandleKey(const SDL_KeyboardEvent& E) {
  const SdlKeys::KeyAction A = SdlKeys::TranslateKey(E.keysym.sym, E.keysym.mod);
  switch (A.What) {
    case SdlKeys::KeyAction::Char: Platform::Post(Platform::Event::MakeKey(A.Code)); break;
    case SdlKeys::KeyAction::Extended: Platform::Post(Platform::Event::MakeExtendedKey(A.Code)); break;
    case SdlKeys::KeyAction::ToggleFullscreen:
      if (E.repeat == 0) ToggleFullscreen();
      break;
    case SdlKeys::KeyAction::Screenshot:
      if (E.repeat == 0) SaveScreenshot();
      break;
    case SdlKeys::KeyAction::None: break;
  }
}

void SdlBackend::HoldMotion(int X, int Y) {
  FlushMotion();
  MotionHeld = true;
  HeldX = X;
  HeldY = Y;
}

void SdlBackend::FlushMotion() {
  if (!MotionHeld) return;
  MotionHeld = false;
  PostPointer(HeldX, HeldY);
}

void SdlBackend::PostPointer(int X, int Y) {
  int WindowW = 0, WindowH = 0, DrawableW = 0, DrawableH = 0;
  SDL_GetWindowSize(Window, &WindowW, &WindowH);
  DrawableSize(DrawableW, DrawableH);
  int ScreenX = 0, ScreenY = 0;
  SdlView::WindowToScreen(X, Y, WindowW, WindowH, DrawableW, DrawableH, ScreenX, ScreenY);
  Platform::Post(Platform::Event::MakeMove(ScreenX, ScreenY));
}

void SdlBackend::ReleaseButtons() {
  for (int Button = 0; Button < 3; ++Button) {
    if (!ButtonDown[Button]) continue;
    ButtonDown[Button] = false;
    Platform::Post(Platform::Event::MakeButton(Button, false));
  }
}

void SdlBackend::ToggleFullscreen() {
  const bool Want = !Fullscreen;
  if (SDL_SetWindowFullscreen(Window, Want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  Fullscreen = Want;
  UpdateGrab();
  Platform::MarkPictureChanged();
}

void SdlBackend::UpdateGrab() {
  // Confined only in fullscreen, and only while the window has focus.
  SDL_SetWindowMouseGrab(Window, Fullscreen && Focused ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::SaveScreenshot() {
  const std::time_t Now = std::time(nullptr);
  std::tm When;
  localtime_r(&Now, &When);
  std::string Saved, Error;
  if (!Screenshot::SaveInFolder(Platform::Framebuffer(), Platform::BackgroundColour(), "", When, Saved, Error)) {
    std::fprintf(stderr, "Cannot save the screenshot: %s\n", Error.c_str());
  }
}
