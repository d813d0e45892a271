// What the server reads from a request's target and writes into its answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "server/Text.h"

namespace {

struct NameCase {
  const char* Given;
  const char* Stored;  // nullptr: refused
};

TEST(NameTest, OneToThirteenCharactersTheGameCanShow) {
  const NameCase Cases[] = {
      {"Ann", "Ann"},
      {"a", "a"},
      {"Zo\xc3\xab \xc3\x85se", "Zo\xc3\xab \xc3\x85se"},  // code page 437 holds both
      {"1234567890123", "1234567890123"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
      {"<script>", "<script>"},
      {"", nullptr},
      {"   ", nullptr},
      {"12345678901234", nullptr},
      // Fourteen characters of two bytes each: counted as characters.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
       "\xa9",
       nullptr},
      {"\xe4\xb8\xad", nullptr},  // not in code page 437
      {"a\tb", nullptr},          // a control character
      {"a\x7f", nullptr},
      {"\xff", nullptr},        // not UTF-8
      {"\xc3", nullptr},        // cut short
      {"a\xc0\xafz", nullptr},  // an overlong '/'
  };
  for (const NameCase& C : Cases) {
    std::string Why;
    const std::optional<std::string> Got = Board::ParseName(C.Given, Why);
    if (C.Stored == nullptr) {
      EXPECT_FALSE(Got) << C.Given;
      EXPECT_FALSE(Why.empty()) << C.Given;
    } else {
      ASSERT_TRUE(Got) << C.Given << ": " << Why;
      EXPECT_EQ(*Got, C.Stored);
    }
  }
}

TEST(TargetTest, PathAndParametersAreDecoded) {
  const std::optional<Board::TTarget> T = Board::ParseTarget("/api/x%2Fy/game?name=Ann+Zo%C3%AB&name=Bob&&limit");
  ASSERT_TRUE(T);
  EXPECT_EQ(T->Path, "/api/x/y/game");
  EXPECT_EQ(T->Params.at("name"), "Ann Zo\xc3\xab");  // the first one counts
  EXPECT_EQ(T->Params.at("limit"), "");
  EXPECT_EQ(Board::ParseTarget("/a+b")->Path, "/a+b");  // '+' is a space in a query only
  for (const char* Bad : {"/%", "/%4", "/%zz", "/?a=%g0", "/?%=1"}) EXPECT_FALSE(Board::ParseTarget(Bad)) << Bad;
}

TEST(EscapeTest, JsonAndHtmlHoldAnyNameAsText) {
  EXPECT_EQ(Board::JsonString("a\"b\\c\n\x01<x>&"), "\"a\\\"b\\\\c\\u000a\\u0001\\u003cx\\u003e\\u0026\"");
  EXPECT_EQ(Board::JsonString("Zo\xc3\xab"), "\"Zo\xc3\xab\"");
  EXPECT_EQ(Board::HtmlText("<script>\"a\" & 'b'"), "&lt;script&gt;&quot;a&quot; &amp; &#39;b&#39;");
}

}  // namespace
