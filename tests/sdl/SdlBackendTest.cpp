// The desktop backend on SDL's dummy video driver: SDL events pushed into
// its queue must reach the platform as keys, pointer moves, button presses
// and quit requests, and window keys must stay away from the game.
#include "ScopedEnv.h"
#include "platform/backends/sdl/SdlBackend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FreshProgram.h"
#include "platform/Crt.h"
#include "platform/Dos.h"
#include "platform/Keys.h"
#include "platform/Platform.h"

namespace {

namespace fs = std::filesystem;

using TestSupport::ScopedEnv;

class SdlBackendTest : public testing::Test {
 protected:
  // Hands over everything queued now. (Plain polls are spaced out, so a
  // wait whose deadline has passed is the way to fetch at once.)
  void Deliver() { Backend.WaitEvents(0); }

  void SetUp() override {
    TestSupport::BindOwnCore();
    Platform::Reset();
    Platform::SetBackend(&Backend);
    std::string Why;
    ASSERT_TRUE(Backend.OpenDisplay(Why)) << Why;
    Window = Backend.GetWindow();
    ASSERT_NE(Window, nullptr);
    // Whatever SDL queued on opening is not part of the tests.
    Deliver();
    Platform::Reset();
    // The pointer may go anywhere on the 640 x 480 screen.
    Dos::Registers R{};
    R.AX = 7;
    R.CX = 0;
    R.DX = 639;
    Dos::Intr(0x33, R);
    R.AX = 8;
    R.CX = 0;
    R.DX = 479;
    Dos::Intr(0x33, R);
  }
  void TearDown() override {
    Backend.CloseDisplay();
    Platform::SetBackend(nullptr);
  }

  void Push(SDL_Event E) {
    E.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&E), 1) << SDL_GetError();
  }
  void PushWindow(SDL_WindowEventID What) {
    SDL_Event E{};
    E.type = SDL_WINDOWEVENT;
    E.window.windowID = SDL_GetWindowID(Window);
    E.window.event = static_cast<uint8_t>(What);
    Push(E);
  }
  void PushKey(SDL_Keycode Key, uint16_t Modifiers = KMOD_NONE, bool Repeat = false) {
    SDL_Event E{};
    E.type = SDL_KEYDOWN;
    E.key.windowID = SDL_GetWindowID(Window);
    E.key.state = SDL_PRESSED;
    E.key.repeat = Repeat ? 1 : 0;
    E.key.keysym.sym = Key;
    E.key.keysym.scancode = SDL_GetScancodeFromKey(Key);
    E.key.keysym.mod = Modifiers;
    Push(E);
  }
  void PushText(const char* Utf8) {
    SDL_Event E{};
    E.type = SDL_TEXTINPUT;
    E.text.windowID = SDL_GetWindowID(Window);
    std::strncpy(E.text.text, Utf8, sizeof E.text.text - 1);
    Push(E);
  }
  void PushMotion(int X, int Y, uint32_t Buttons = 0) {
    SDL_Event E{};
    E.type = SDL_MOUSEMOTION;
    E.motion.windowID = SDL_GetWindowID(Window);
    E.motion.x = X;
    E.motion.y = Y;
    E.motion.state = Buttons;
    Push(E);
  }
  void PushButton(uint8_t Button, bool Down, int X, int Y) {
    SDL_Event E{};
    E.type = Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    E.button.windowID = SDL_GetWindowID(Window);
    E.button.button = Button;
    E.button.state = Down ? SDL_PRESSED : SDL_RELEASED;
    E.button.clicks = 1;
    E.button.x = X;
    E.button.y = Y;
    Push(E);
  }

  // Every key the game would read, up to and including the Esc that each
  // test sends last (reading on would wait for input forever).
  std::vector<int> KeysUpToEscape() {
    PushKey(SDLK_ESCAPE);
    Deliver();
    std::vector<int> Keys;
    while (Crt::KeyPressed()) {
      const int Ch = Crt::ReadKey();
      if (Ch == 27) return Keys;
      Keys.push_back(Ch);
    }
    ADD_FAILURE() << "the Esc never arrived";
    return Keys;
  }

  std::pair<int, int> Pointer() {
    int X = 0, Y = 0;
    Platform::PointerPosition(X, Y);
    return {X, Y};
  }

  // Mouse driver function 5 or 6: count and position, the count cleared.
  struct Count {
    int N, X, Y;
    bool operator==(const Count&) const = default;
  };
  Count ButtonCount(uint16_t Function, uint16_t Button) {
    Dos::Registers R{};
    R.AX = Function;
    R.BX = Button;
    Dos::Intr(0x33, R);
    return {R.BX, R.CX, R.DX};
  }

  bool Fullscreen() const {
    return (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  }

  ScopedEnv Driver{"SDL_VIDEODRIVER", "dummy"};
  ScopedEnv Renderer{"SDL_RENDER_DRIVER", "software"};
  SdlBackend Backend;
  SDL_Window* Window = nullptr;
};

TEST_F(SdlBackendTest, KeysReachTheGameAsPcKeys) {
  PushText("a\u00e9\u20ac");  // the euro sign is not in code page 437
  PushKey(SDLK_a);            // its text came above; the key itself says nothing
  PushKey(SDLK_F1);
  PushKey(SDLK_F10, KMOD_NONE, true);  // held keys repeat
  PushKey(SDLK_RETURN);
  PushKey(SDLK_c, KMOD_LCTRL);
  PushKey(SDLK_LEFT);
  PushKey(SDLK_F12);
  EXPECT_EQ(KeysUpToEscape(),
            (std::vector<int>{'a', 130, 0, Keys::F1, 0, Keys::F10, Keys::Enter, 3, 0, Keys::Left, 0, Keys::F12}));
}

TEST_F(SdlBackendTest, FullscreenKeysToggleTheWindowAndNeverReachTheGame) {
  ASSERT_FALSE(Fullscreen());
  PushKey(SDLK_F11);
  EXPECT_EQ(KeysUpToEscape(), std::vector<int>{});
  EXPECT_TRUE(Fullscreen());
  // A held F11 does not flicker between the two.
  PushKey(SDLK_F11, KMOD_NONE, true);
  EXPECT_EQ(KeysUpToEscape(), std::vector<int>{});
  EXPECT_TRUE(Fullscreen());
  PushKey(SDLK_RETURN, KMOD_LALT);
  EXPECT_EQ(KeysUpToEscape(), std::vector<int>{});
  EXPECT_FALSE(Fullscreen());
}

TEST_F(SdlBackendTest, PrintScreenSavesInTheCurrentFolderAndNeverReachesTheGame) {
  std::string Dir = (fs::path(testing::TempDir()) / "ringshot-print-XXXXXX").string();
  ASSERT_NE(mkdtemp(Dir.data()), nullptr);
  const fs::path Before = fs::current_path();
  fs::current_path(Dir);
  PushKey(SDLK_PRINTSCREEN);
  const std::vector<int> Keys = KeysUpToEscape();
  fs::current_path(Before);

  EXPECT_EQ(Keys, std::vector<int>{});
  std::vector<std::string> Saved;
  for (const auto& Entry : fs::directory_iterator(Dir)) Saved.push_back(Entry.path().filename());
  fs::remove_all(Dir);
  ASSERT_EQ(Saved.size(), 1u);
  EXPECT_EQ(Saved[0].rfind("ringshot-", 0), 0u) << Saved[0];
  EXPECT_EQ(Saved[0].size(), std::strlen("ringshot-2026-12-21-231500.png")) << Saved[0];
}

TEST_F(SdlBackendTest, PointerFollowsMotionInScreenCoordinates) {
  int W = 0, H = 0;
  SDL_GetWindowSize(Window, &W, &H);
  ASSERT_EQ(W % 640, 0);  // the first size is a whole multiple
  const int Scale = W / 640;
  PushWindow(SDL_WINDOWEVENT_ENTER);
  PushMotion(100 * Scale, 50 * Scale);
  PushMotion(321 * Scale, 123 * Scale + Scale - 1);
  Deliver();
  EXPECT_EQ(Pointer(), std::pair(321, 123));
}

TEST_F(SdlBackendTest, TheMotionSdlMakesUpOnLeavingIsIgnored) {
  PushWindow(SDL_WINDOWEVENT_ENTER);
  PushMotion(200, 150);
  Deliver();
  ASSERT_EQ(Pointer(), std::pair(200, 150));
  PushMotion(0, 0);
  PushWindow(SDL_WINDOWEVENT_LEAVE);
  Deliver();
  EXPECT_EQ(Pointer(), std::pair(200, 150));
  // Outside the window with no button held the pointer is not ours.
  PushMotion(10, 10);
  Deliver();
  EXPECT_EQ(Pointer(), std::pair(200, 150));
  // A button held down carries it along (SDL captures the mouse then).
  PushMotion(30, 40, SDL_BUTTON_LMASK);
  Deliver();
  EXPECT_EQ(Pointer(), std::pair(30, 40));
}

TEST_F(SdlBackendTest, PressesLandWhereTheButtonWent) {
  PushWindow(SDL_WINDOWEVENT_ENTER);
  PushMotion(50, 60);
  PushButton(SDL_BUTTON_LEFT, true, 70, 80);
  PushButton(SDL_BUTTON_LEFT, false, 71, 81);
  PushButton(SDL_BUTTON_RIGHT, true, 90, 100);
  PushButton(SDL_BUTTON_RIGHT, false, 90, 100);
  Deliver();
  EXPECT_EQ(ButtonCount(5, 0), (Count{1, 70, 80}));
  EXPECT_EQ(ButtonCount(6, 0), (Count{1, 71, 81}));
  EXPECT_EQ(ButtonCount(5, 1), (Count{1, 90, 100}));
  EXPECT_EQ(ButtonCount(6, 1), (Count{1, 90, 100}));
}

TEST_F(SdlBackendTest, LosingFocusLetsGoOfHeldButtons) {
  PushWindow(SDL_WINDOWEVENT_ENTER);
  PushButton(SDL_BUTTON_LEFT, true, 20, 30);
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  Deliver();
  EXPECT_EQ(ButtonCount(5, 0), (Count{1, 20, 30}));
  EXPECT_EQ(ButtonCount(6, 0), (Count{1, 20, 30}));
}

TEST_F(SdlBackendTest, BarsMapOutsideTheScreenAndClamp) {
  SDL_SetWindowSize(Window, 1500, 1000);
  int W = 0, H = 0;
  SDL_GetWindowSize(Window, &W, &H);
  ASSERT_EQ(W, 1500);
  ASSERT_EQ(H, 1000);
  // Scale 2, the picture at (110, 20).
  PushWindow(SDL_WINDOWEVENT_ENTER);
  PushMotion(110 + 2 * 300 + 1, 20 + 2 * 200);
  Deliver();
  EXPECT_EQ(Pointer(), std::pair(300, 200));
  PushMotion(20, 500);
  Deliver();
  EXPECT_EQ(Pointer(), std::pair(0, 240));
  PushMotion(1490, 995);
  Deliver();
  EXPECT_EQ(Pointer(), std::pair(639, 479));
  Platform::Damage All;
  All.Full = true;
  Backend.Present(All);  // the bigger picture draws without trouble
}

TEST_F(SdlBackendTest, QuittingReachesThePlatform) {
  ASSERT_FALSE(Platform::QuitRequested());
  SDL_Event E{};
  E.type = SDL_QUIT;
  Push(E);
  Deliver();
  EXPECT_TRUE(Platform::QuitRequested());
}

TEST_F(SdlBackendTest, ClosingTheWindowQuits) {
  PushWindow(SDL_WINDOWEVENT_CLOSE);
  Deliver();
  EXPECT_TRUE(Platform::QuitRequested());
}

TEST_F(SdlBackendTest, WaitingHandsOverTheEventThatEndedTheWait) {
  PushKey(SDLK_F4);
  Backend.WaitEvents(-1);
  PushKey(SDLK_F5);
  Backend.WaitEvents(Backend.MonotonicNs() + 1'000'000'000);
  EXPECT_EQ(KeysUpToEscape(), (std::vector<int>{0, Keys::Function(4), 0, Keys::Function(5)}));
}

// What the window's opening brings is fetched after the first picture, and
// what opening leaves to that picture (the minimum size, the hidden
// cursor) is in place once it is shown.
TEST(SdlBackendOpen, TheFirstPictureComesBeforeInputAndFinishesTheOpening) {
  TestSupport::BindOwnCore();
  ScopedEnv Driver{"SDL_VIDEODRIVER", "dummy"};
  struct KeysSeen : Platform::EventTap {
    std::vector<Platform::Event> Keys;
    void Delivered(uint64_t, const Platform::Event& E) override {
      if (E.What == Platform::Event::Kind::Key) Keys.push_back(E);
    }
  } Tap;
  SdlBackend Backend;
  Platform::Reset();
  Platform::SetBackend(&Backend);
  Platform::SetEventTap(&Tap);
  std::string Why;
  ASSERT_TRUE(Backend.OpenDisplay(Why)) << Why;
  SDL_Event E{};
  E.type = SDL_TEXTINPUT;
  E.text.windowID = SDL_GetWindowID(Backend.GetWindow());
  std::strncpy(E.text.text, "a", sizeof E.text.text - 1);
  ASSERT_EQ(SDL_PushEvent(&E), 1) << SDL_GetError();

  Backend.PollEvents();
  EXPECT_TRUE(Tap.Keys.empty()) << "input was fetched before the first picture";
  Platform::Damage All;
  All.Full = true;
  Backend.Present(All);
  Backend.PollEvents();
  EXPECT_EQ(Tap.Keys, (std::vector<Platform::Event>{Platform::Event::MakeKey('a')}));
  int MinW = 0, MinH = 0;
  SDL_GetWindowMinimumSize(Backend.GetWindow(), &MinW, &MinH);
  EXPECT_EQ(std::make_pair(MinW, MinH), std::make_pair(640, 480));
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  Backend.CloseDisplay();
  Platform::SetEventTap(nullptr);
  Platform::SetBackend(nullptr);
}

// What the program notes beside the picture is the window's title, also
// when noted before the window opened.
TEST_F(SdlBackendTest, NotesGoInTheWindowsTitle) {
  EXPECT_STREQ(SDL_GetWindowTitle(Window), "Ringshot");
  Backend.ShowNote(Platform::Backend::Note::LastGame, "last game 530 points");
  EXPECT_STREQ(SDL_GetWindowTitle(Window), "Ringshot: last game 530 points");
  Backend.ShowNote(Platform::Backend::Note::ReplayEnded, "Replay ended: Esc to close");
  EXPECT_STREQ(SDL_GetWindowTitle(Window), "Ringshot: Replay ended: Esc to close");
  Backend.CloseDisplay();
  Backend.ShowNote(Platform::Backend::Note::LastGame, "last game 1 point");
  std::string Why;
  ASSERT_TRUE(Backend.OpenDisplay(Why)) << Why;
  Window = Backend.GetWindow();
  EXPECT_STREQ(SDL_GetWindowTitle(Window), "Ringshot: last game 1 point");
}

TEST(SdlBackendOpen, NoDisplayGivesTheReason) {
  ScopedEnv Driver("SDL_VIDEODRIVER", "no-such-driver");
  SdlBackend Backend;
  std::string Why;
  ASSERT_FALSE(Backend.OpenDisplay(Why));
  EXPECT_EQ(Why.rfind("Cannot open a window: ", 0), 0u) << Why;
  EXPECT_GT(Why.size(), std::strlen("Cannot open a window: ")) << Why;
}

TEST(SdlBackendOpen, NeverRunsInvisiblyUnlessAskedTo) {
  ScopedEnv Driver("SDL_VIDEODRIVER", nullptr);
  ScopedEnv X11("DISPLAY", nullptr);
  ScopedEnv Wayland("WAYLAND_DISPLAY", nullptr);
  SdlBackend Backend;
  std::string Why;
  if (Backend.OpenDisplay(Why)) {
    // A console with a display SDL can drive directly.
    const std::string Chosen = SDL_GetCurrentVideoDriver();
    Backend.CloseDisplay();
    EXPECT_NE(Chosen, "offscreen");
    EXPECT_NE(Chosen, "dummy");
  } else {
    EXPECT_EQ(Why.rfind("Cannot open a window: ", 0), 0u) << Why;
  }
}

}  // namespace
