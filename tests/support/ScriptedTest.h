// The platform on the scripted backend, fresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "FreshProgram.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace Harness {

class ScriptedTest : public ::testing::Test {
 protected:
  Scripted::ScriptedBackend Backend;

  void SetUp() override {
    TestSupport::BindOwnCore();
    Platform::SetBackend(&Backend);
    Platform::Reset();
  }
  void TearDown() override { Platform::SetBackend(nullptr); }

  // Graphics open on an empty screen, as after InitGraph.
  static void OpenGraphics() { ASSERT_TRUE(TestSupport::OpenGraphics()); }
};

}  // namespace Harness
