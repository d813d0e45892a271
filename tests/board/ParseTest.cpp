// What the board client takes from outside: the board's answers, the name
// and the address given on the command line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "board/BoardClient.h"
#include "board/BoardJson.h"

namespace {

struct JsonCase {
  const char* Text;
  bool Taken;
  const char* Key;    // a member to look at, when taken
  const char* Value;  // its text
};

void PrintTo(const JsonCase& C, std::ostream* Os) { *Os << C.Text; }

class BoardJsonTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(BoardJsonTest, ReadsFlatObjectsAndRefusesTheRest) {
  const JsonCase& C = GetParam();
  const auto Object = BoardClient::ReadObject(C.Text);
  ASSERT_EQ(Object.has_value(), C.Taken) << C.Text;
  if (!C.Taken) return;
  const auto It = Object->find(C.Key);
  ASSERT_NE(It, Object->end()) << C.Key;
  // A number keeps its spelling, so -1.5e3 is compared as that text and not as -1500. A string has
  // its escapes resolved, and the array of "quick" and "still" reads "quick, still".
  EXPECT_EQ(It->second.Text, C.Value);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BoardJsonTest,
    ::testing::Values(
        JsonCase{R"({"id": "ab12", "seed": 4021, "expires": "2026-12-25T04:00:00Z"})", true, "seed", "4021"},
        JsonCase{R"( {"error":"too \"many\"\n\u00e9\ud83d\ude00"} )", true, "error",
                 "too \"many\"\n\xC3\xA9\xF0\x9F\x98\x80"},
        JsonCase{R"({"flags": ["quick", "still"], "ok": true, "none": null})", true, "flags", "quick, still"},
        JsonCase{R"({"score": -1.5e3})", true, "score", "-1.5e3"}, JsonCase{R"({"a" 1})", false, "", ""},
        JsonCase{R"({"a": 1, "a": 2})", false, "", ""},                                          // a key twice
        JsonCase{R"({"a": 1} x)", false, "", ""},                                                // more after it
        JsonCase{R"({"a": 1,})", false, "", ""}, JsonCase{R"({"a": {"b": 1}})", false, "", ""},  // not flat
        JsonCase{R"({"a": [[1]]})", false, "", ""},
        JsonCase{R"({"a": "\ud83d"})", false, "", ""},  // half a surrogate pair
        JsonCase{R"({"a": "\x"})", false, "", ""}, JsonCase{R"({"a": "\u0000"})", false, "", ""},  // a NUL
        JsonCase{"{\"a\": \"\x01\"}", false, "", ""},  // a raw control character
        JsonCase{R"({"a": "cut)", false, "", ""}, JsonCase{R"({"a": -})", false, "", ""},
        JsonCase{R"(<html>)", false, "", ""}, JsonCase{"", false, "", ""}),
    [](const ::testing::TestParamInfo<JsonCase>& I) { return std::to_string(I.index); });

TEST(BoardJsonTest, WholeNumbersInRangeOnly) {
  const auto Object =
      BoardClient::ReadObject(R"({"seed": 4294967295, "big": 4294967296, "half": 1.5, "text": "7", "neg": -3,)"
                              R"( "long": 1234567890123456789012})");
  ASSERT_TRUE(Object);
  // The upper bound itself, 4294967295, is taken; the number one above it is not.
  EXPECT_EQ(BoardClient::WholeNumber(*Object, "seed", 0, UINT32_MAX), 4294967295);
  EXPECT_EQ(BoardClient::WholeNumber(*Object, "big", 0, UINT32_MAX), std::nullopt);
  EXPECT_EQ(BoardClient::WholeNumber(*Object, "half", 0, 10), std::nullopt);
  // A string is no number, even when it spells one. Text draws the same line from the other side
  // and gives nothing for the number in seed.
  EXPECT_EQ(BoardClient::WholeNumber(*Object, "text", 0, 10), std::nullopt);
  EXPECT_EQ(BoardClient::WholeNumber(*Object, "neg", -5, 0), -3);
  // The number has 22 digits and the largest int64_t has 19, so this must come out as nothing and
  // not as a wrapped value.
  EXPECT_EQ(BoardClient::WholeNumber(*Object, "long", 0, INT64_MAX), std::nullopt);
  EXPECT_EQ(BoardClient::WholeNumber(*Object, "missing", 0, 10), std::nullopt);
  EXPECT_EQ(BoardClient::Text(*Object, "text"), "7");
  EXPECT_EQ(BoardClient::Text(*Object, "seed"), std::nullopt);
}

struct NameCase {
  const char* Name;
  bool Taken;
};

void PrintTo(const NameCase& C, std::ostream* Os) { *Os << C.Name; }

class BoardNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BoardNameTest, TakesWhatTheListCouldHold) {
  std::string Why;
  EXPECT_EQ(BoardClient::CheckName(GetParam().Name, Why), GetParam().Taken) << GetParam().Name << ": " << Why;
  // A reason is given exactly when the name is refused.
  EXPECT_EQ(Why.empty(), GetParam().Taken);
}

// The limit counts characters, not bytes: "Thirteen char" has 13 and is taken, "Fourteen chars"
// has 14 and is refused, while "Zoë Æon ½ ß" is taken with 11 characters in 15 bytes of UTF-8. Œ,
// like the snowman, has no place in code page 437.
INSTANTIATE_TEST_SUITE_P(Names, BoardNameTest,
                         ::testing::Values(NameCase{"A", true}, NameCase{"Thirteen char", true},
                                           NameCase{"Zoë Æon ½ ß", true}, NameCase{"Fourteen chars", false},
                                           NameCase{"", false}, NameCase{"   ", false}, NameCase{"Tab\there", false},
                                           NameCase{"Ann\xff", false},  // not UTF-8
                                           NameCase{"Snow ☃", false},   // not in code page 437
                                           NameCase{"ŒŒŒŒŒŒŒŒŒŒŒŒ", false}),
                         [](const ::testing::TestParamInfo<NameCase>& I) { return std::to_string(I.index); });

struct AddressCase {
  const char* Url;
  const char* Base;  // nullptr: refused
};

void PrintTo(const AddressCase& C, std::ostream* Os) { *Os << C.Url; }

class BoardAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(BoardAddressTest, TakesHttpAddresses) {
  std::string Base, Why;
  const bool Taken = BoardClient::CheckAddress(GetParam().Url, Base, Why);
  ASSERT_EQ(Taken, GetParam().Base != nullptr) << GetParam().Url << ": " << Why;
  // A refused case has nullptr as its expected Base, which a std::string must not be compared
  // with.
  if (Taken) {
    EXPECT_EQ(Base, GetParam().Base);
  }
}

// Trailing slashes are dropped, two as well as one, so that a path such as /api/challenges can be
// appended; the path /ringshot before them stays. Refused are another scheme, a missing scheme or
// host, a space, a query and a line break.
INSTANTIATE_TEST_SUITE_P(Addresses, BoardAddressTest,
                         ::testing::Values(AddressCase{"http://127.0.0.1:8641/", "http://127.0.0.1:8641"},
                                           AddressCase{"https://board.example/ringshot//",
                                                       "https://board.example/ringshot"},
                                           AddressCase{"http://h", "http://h"}, AddressCase{"ftp://h/", nullptr},
                                           AddressCase{"http://", nullptr}, AddressCase{"http:///x", nullptr},
                                           AddressCase{"board.example", nullptr}, AddressCase{"http://h/a b", nullptr},
                                           AddressCase{"http://h/?x=1", nullptr}, AddressCase{"http://h/\n", nullptr}),
                         [](const ::testing::TestParamInfo<AddressCase>& I) { return std::to_string(I.index); });

}  // namespace
