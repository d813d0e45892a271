// SIGTERM and SIGINT on a real X server, landing just as the desktop
// backend goes to sleep: after its last look for input, before it blocks.
// The wait must end at once with a quit; the game may be on its idle main
// screen, where no other input may ever come to wake it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <ostream>
#include <string>

#include "FreshProgram.h"
#include "ScopedEnv.h"
#include "platform/Platform.h"
#include "platform/backends/sdl/SdlBackend.h"
#include "platform/backends/sdl/X11Wait.h"

// Last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

using TestSupport::ScopedEnv;

// The stand-in for the wait's poll: the signal comes first, and then the
// poll only looks, never sleeps. What it finds ready is what would end a
// real sleep at once; with nothing ready, the real one would sleep on.
int SignalToRaise = 0;
int Sleeps = 0;
bool FoundReady = false;

int SignalThenLook(pollfd* Fds, nfds_t Count, int) {
  if (Sleeps++ == 0) std::raise(SignalToRaise);
  const int Ready = ::poll(Fds, Count, 0);
  FoundReady = FoundReady || Ready != 0;
  return Ready;
}

struct Case {
  const char* Name;
  int Signal;
  bool Deadline;  // a wait with a deadline (a game running), or none (a menu)
};
void PrintTo(const Case& C, std::ostream* Out) { *Out << C.Name; }

class QuitSignalTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // As a game started from a terminal has them, whatever the test runner
    // was started with (a shell's background job ignores SIGINT).
    for (int I = 0; I < 2; ++I) {
      struct sigaction Default {};
      Default.sa_handler = SIG_DFL;
      sigemptyset(&Default.sa_mask);
      sigaction(Quits[I], &Default, &Before[I]);
    }
    TestSupport::BindOwnCore();
    Platform::Reset();
    Platform::SetBackend(&Backend);
    std::string Why;
    ASSERT_TRUE(Backend.OpenDisplay(Why)) << Why;
    Connection = static_cast<Display*>(X11Wait::ConnectionOf(Backend.GetWindow()));
    ASSERT_NE(Connection, nullptr) << "SDL runs on " << SDL_GetCurrentVideoDriver() << ", not X11";
    // All the server has to say about the new window, handed over: the wait
    // below finds nothing but what the signal leaves.
    XSync(Connection, False);
    Backend.WaitEvents(0);
    Platform::Reset();
    SignalToRaise = GetParam().Signal;
    Sleeps = 0;
    FoundReady = false;
    X11Wait::SetPoll(SignalThenLook);
  }
  void TearDown() override {
    X11Wait::SetPoll(nullptr);
    Backend.CloseDisplay();
    Platform::SetBackend(nullptr);
    for (int I = 0; I < 2; ++I) sigaction(Quits[I], &Before[I], nullptr);
  }

  static constexpr int Quits[2] = {SIGINT, SIGTERM};
  struct sigaction Before[2]{};
  ScopedEnv Driver{"SDL_VIDEODRIVER", "x11"};
  SdlBackend Backend;
  Display* Connection = nullptr;
};

TEST_P(QuitSignalTest, EndsTheWaitItLandsJustBefore) {
  Backend.WaitEvents(GetParam().Deadline ? Backend.MonotonicNs() + 60'000'000'000 : -1);
  ASSERT_EQ(Sleeps, 1) << "the wait did not go to sleep once (input was pending, or it slept again)";
  EXPECT_TRUE(FoundReady) << "the signal came, and the wait would have slept on";
  EXPECT_TRUE(Platform::QuitRequested());
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest,
                         testing::Values(Case{"SigtermInAGame", SIGTERM, true}, Case{"SigintInAGame", SIGINT, true},
                                         Case{"SigtermOnAMenu", SIGTERM, false}, Case{"SigintOnAMenu", SIGINT, false}),
                         [](const testing::TestParamInfo<Case>& Info) { return std::string(Info.param.Name); });

}  // namespace
