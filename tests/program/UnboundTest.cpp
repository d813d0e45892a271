// Each layer's state asked for on a thread with no game bound: the program
// ends at once, with a line that names the layer, as that layer always has.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Machine.h"
#include "platform/Core.h"

namespace {

struct TCase {
  const char* Layer;
  std::function<void()> Ask;  // unbinds the layer, then asks for its state
  bool Aborts;                // else exits with status 1
  const char* Line;
};

const TCase Cases[] = {
    {"core",
     [] {
       Platform::BindCore(nullptr);
       Platform::BoundCore();
     },
     false, "No platform core is bound to this thread."},
    {"mouse",
     [] {
       F_Mouse::Bind(nullptr);
       F_Mouse::State();
     },
     true, "ringshot: the mouse unit was used on a thread with no game bound to it"},
    {"engine",
     [] {
       Engine::Bind(nullptr);
       Engine::State();
     },
     true, "ringshot: the engine was used on a thread with no game bound to it"},
    {"program block",
     [] {
       Machine::Bind(nullptr);
       Machine::Block();
     },
     false, "No program block is bound to this thread."},
};

TEST(UnboundDeath, EachLayerEndsTheProgramWithItsOwnLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Layer);
    const std::string Said = std::string("^") + C.Line + "\n$";
    if (C.Aborts)
      EXPECT_EXIT(C.Ask(), ::testing::KilledBySignal(SIGABRT), Said);
    else
      EXPECT_EXIT(C.Ask(), ::testing::ExitedWithCode(1), Said);
  }
}

}  // namespace
