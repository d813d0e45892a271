// The option parser on a table with every kind of option.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program/Options.h"

namespace {

using Options::TTakes;

// "home" and "help" share their first letters so that shortened names can be tried: "--ho" fits
// only "home", while "--h" fits both. The error for "--h" lists its possibilities in the order of
// these rows, so swapping them changes the expected text.
const Options::TOption Table[] = {
    {"home", TTakes::Nothing, "", "play at home"},
    {"help", TTakes::Nothing, "", "show the help"},
    {"one", TTakes::OneValue, "FILE", "one file"},
    {"many", TTakes::Values, "FILE", "one file or more"},
    {"any", TTakes::AnyValues, "FILE", "any number of files"},
};

// The uses as "name" or "name(value,value)", in order; or the error.
std::string Outcome(const std::vector<std::string>& Args) {
  Options::TCommandLine Line;
  std::string Error;
  // On failure nothing is read from Line; the error text alone becomes the outcome.
  if (!Options::Parse(Table, Args, Line, Error)) return "error: " + Error;
  std::string Text;
  for (const Options::TUse& U : Line.Uses) {
    if (!Text.empty()) Text += ' ';
    Text += U.Option->Name;
    // An option that takes nothing is shown bare, so "home" stays distinct from "any()", which may
    // take values and was given none.
    if (U.Option->Takes == TTakes::Nothing) continue;
    Text += '(';
    // The comma goes before each value but the first: a and b give "a,b". An empty value adds no
    // text, so "--one=" shows as "one()", just as an empty list would.
    for (size_t K = 0; K < U.Values.size(); ++K) Text += (K ? "," : "") + U.Values[K];
    Text += ')';
  }
  return Text;
}

// The rows also pin down where values end. "--one" takes the next argument even when it looks like
// an option, so "--one --home" gives "one(--home)", while "--many" stops at "--home" and fails if
// it has no value by then. After "--any --", the rest are values, dashes and all.
TEST(Options, ArgumentsToUsesOrError) {
  struct Case {
    std::vector<std::string> Args;
    const char* Expected;
  } const Cases[] = {
      {{}, ""},
      {{"--home"}, "home"},
      {{"--home", "--help"}, "home help"},
      {{"--ho"}, "home"},
      {{"--hel"}, "help"},
      {{"--h"}, "error: option '--h' is ambiguous; possibilities: '--home' '--help'"},
      {{"--"}, ""},
      {{"--bogus"}, "error: unrecognized option '--bogus'"},
      {{"--homes"}, "error: unrecognized option '--homes'"},
      {{"--=x"}, "error: unrecognized option '--=x'"},
      {{"--bogus=1"}, "error: unrecognized option '--bogus=1'"},
      {{"--home", "--bogus"}, "error: unrecognized option '--bogus'"},
      {{"-x"}, "error: invalid option -- 'x'"},
      {{"-home"}, "error: invalid option -- 'h'"},
      {{"stray"}, "error: extra operand 'stray'"},
      {{"-"}, "error: extra operand '-'"},
      {{"--", "--home"}, "error: extra operand '--home'"},
      {{"--home=yes"}, "error: option '--home' doesn't allow an argument"},
      {{"--one"}, "error: option '--one' requires an argument"},
      {{"--one", "a"}, "one(a)"},
      {{"--one=a"}, "one(a)"},
      {{"--one="}, "one()"},
      {{"--one", "--home"}, "one(--home)"},
      {{"--one", "a", "b"}, "error: extra operand 'b'"},
      {{"--many"}, "error: option '--many' requires an argument"},
      {{"--many", "--home"}, "error: option '--many' requires an argument"},
      {{"--many", "a", "b", "--home"}, "many(a,b) home"},
      {{"--many=a", "b"}, "many(a,b)"},
      {{"--many", "a", "--home", "b"}, "error: extra operand 'b'"},
      {{"--any"}, "any()"},
      {{"--any", "a", "b"}, "any(a,b)"},
      {{"--any", "--", "-x", "--home"}, "any(-x,--home)"},
      {{"--any", "a", "--any", "b"}, "any(a) any(b)"},
  };
  for (const Case& C : Cases) {
    std::string Shown;
    // Each argument brings its own leading space, so the failure message needs none after its
    // colon.
    for (const std::string& A : C.Args) Shown += " " + A;
    EXPECT_EQ(Outcome(C.Args), C.Expected) << "arguments:" << Shown;
  }
}

TEST(Options, FindGivesTheLastUse) {
  Options::TCommandLine Line;
  std::string Error;
  ASSERT_TRUE(Options::Parse(Table, std::vector<std::string>{"--one", "a", "--home", "--one=b"}, Line, Error));
  // The assertion ends the test on null, before the next line dereferences the result.
  ASSERT_NE(Line.Find("one"), nullptr);
  EXPECT_EQ(Line.Find("one")->Values, std::vector<std::string>{"b"});
  EXPECT_NE(Line.Find("home"), nullptr);
  EXPECT_EQ(Line.Find("help"), nullptr);
}

TEST(Options, HelpLinesWrapInAColumn) {
  const std::string Long =
      "a long help text that cannot fit on one line of seventy-nine columns and so goes on to a second line "
      "and even a third one";
  const Options::TOption Rows[] = {
      {"short", TTakes::Nothing, "", "brief"},
      {"longer", TTakes::AnyValues, "FILE", Long.c_str()},
  };
  std::istringstream Text(Options::OptionLines(Rows));
  std::vector<std::string> Lines;
  for (std::string L; std::getline(Text, L);) Lines.push_back(L);
  // Guards the indexing below: one line for the short row and at least two for the wrapped one.
  ASSERT_GE(Lines.size(), 3u);
  EXPECT_EQ(Lines[0], "      --short             brief");
  EXPECT_EQ(Lines[1].substr(0, 26), "      --longer [FILE...]  ");
  std::string Words;
  for (size_t K = 1; K < Lines.size(); ++K) {
    EXPECT_LE(Lines[K].size(), 79u) << Lines[K];
    if (K > 1) {
      EXPECT_EQ(Lines[K].substr(0, 26), std::string(26, ' ')) << Lines[K];
    }
    // Putting one space back at each break must rebuild the text exactly, so a lost, doubled or
    // split word fails the comparison after the loop.
    Words += (K > 1 ? " " : "") + Lines[K].substr(26);
  }
  EXPECT_EQ(Words, Long);
}

}  // namespace
