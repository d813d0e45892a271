/*
 * Steps Utf8::Next through short strings, checking the value it returns and how far it moves the
 * pointer passed to it.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesEachLengthAndAdvances) {
  const char* Text = "a\u00e9\u2302\U0001F600";
  const char* P = Text;
  EXPECT_EQ(Utf8::Next(P), 'a');
  EXPECT_EQ(P, Text + 1);
  EXPECT_EQ(Utf8::Next(P), 0xE9);
  EXPECT_EQ(P, Text + 3);
  EXPECT_EQ(Utf8::Next(P), 0x2302);
  EXPECT_EQ(P, Text + 6);
  EXPECT_EQ(Utf8::Next(P), 0x1F600);
  EXPECT_EQ(P, Text + 10);
  EXPECT_EQ(Utf8::Next(P), 0);
  EXPECT_EQ(P, Text + 10);
}

TEST(Utf8, MalformedSequencesSkipOneByte) {
  // Two literals, because a hex escape takes in every hex digit that follows: "\xffa" would be
  // read as a single escape.
  const char* Text =
      "\xff"
      "a\xc3";
  const char* P = Text;
  EXPECT_EQ(Utf8::Next(P), -1);
  EXPECT_EQ(P, Text + 1);
  EXPECT_EQ(Utf8::Next(P), 'a');
  EXPECT_EQ(Utf8::Next(P), -1) << "a lead byte cut off by the end";
  EXPECT_EQ(Utf8::Next(P), 0);
}

}  // namespace
