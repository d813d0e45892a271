// The key codes every backend and the game share are the PC's: characters
// as their byte, the other keys as 0 and the scan code.
#include "platform/Keys.h"

#include <gtest/gtest.h>

namespace {

TEST(Keys, AreThePcCodes) {
  EXPECT_EQ(Keys::Backspace, 8);
  EXPECT_EQ(Keys::Tab, 9);
  EXPECT_EQ(Keys::Enter, 13);
  EXPECT_EQ(Keys::Esc, 27);
  EXPECT_EQ(Keys::ScanPrefix, 0);
  const uint8_t Function[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68};
  for (int N = 1; N <= 10; ++N) {
    EXPECT_EQ(Keys::Function(N), Function[N - 1]) << "F" << N;
    EXPECT_EQ(Keys::FunctionNumber(Function[N - 1]), N);
  }
  EXPECT_EQ(Keys::F12, 134);
  EXPECT_EQ(Keys::FunctionNumber(58), 0);
  EXPECT_EQ(Keys::FunctionNumber(69), 0);
  EXPECT_EQ(Keys::FunctionNumber(Keys::F12), 0);
  const uint8_t Cursor[] = {Keys::Home, Keys::Up,   Keys::PageUp,   Keys::Left,   Keys::Right,
                            Keys::End,  Keys::Down, Keys::PageDown, Keys::Insert, Keys::Delete};
  const uint8_t Want[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
  for (int I = 0; I < 10; ++I) EXPECT_EQ(Cursor[I], Want[I]) << I;
}

}  // namespace
