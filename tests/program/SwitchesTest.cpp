// The measuring switches, from the environment and from the page's address:
// each takes its two values (the first also when set empty) under the name
// of where it is set, and nothing else.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "program/Switches.h"

namespace {

using Switches::TSource;

// The rows of the table below fill this by position: ok, wake, whole, pace, why. Reordering the
// fields would silently change what the rows mean, since the four flags are all bool.
struct Outcome {
  bool Ok = false;
  bool Wake = false, Whole = false, Pace = false;
  std::string Why;
  // Defaulted, so a field added later is compared as well.
  bool operator==(const Outcome&) const = default;
};

// Lets a failed comparison print readable values. The quotes around the reason make stray spaces
// visible.
std::ostream& operator<<(std::ostream& Out, const Outcome& O) {
  return Out << (O.Ok ? "ok" : "refused") << " wake " << O.Wake << " whole " << O.Whole << " pace " << O.Pace << " \""
             << O.Why << "\"";
}

Outcome Read(TSource Source, const std::map<std::string, std::string>& Set) {
  // Whole presents start out switched on, against the default, so that both results show: a
  // successful read with nothing set must turn them off, and a refused one must leave them on.
  Switches::TChoice Chosen;
  // What a refused read leaves alone.
  Chosen.WholePresents = true;
  Outcome O;
  O.Ok = Switches::Read(
      Source,
      [&Set](const char* Name) -> const char* {
        // An unset name gives null and one set empty gives "", so the reader can tell them apart.
        // The pointer goes into the caller's map, which stays unchanged during the read.
        const auto It = Set.find(Name);
        return It == Set.end() ? nullptr : It->second.c_str();
      },
      Chosen, O.Why);
  // Copied after a refusal too, since the refused rows check that the choice was not touched.
  O.Wake = Chosen.WakeEveryHundredth;
  O.Whole = Chosen.WholePresents;
  O.Pace = Chosen.PaceEveryPresent;
  return O;
}

// A refusal is all or nothing: with a good "wake" and a bad "pace", wake still comes out false.
// Values must match exactly, so "Hint" and "full " with its trailing space are refused, and the
// reason repeats them as given.
TEST(Switches, TakeTheirValuesUnderTheirNamesInEachSource) {
  struct Case {
    TSource Source;
    std::map<std::string, std::string> Set;
    Outcome Want;
  };
  const TSource Env = TSource::Environment, Page = TSource::Address;
  const Case Cases[] = {
      {Env, {}, {true, false, false, false, ""}},
      {Page, {}, {true, false, false, false, ""}},
      {Env, {{"RINGSHOT_WAKE", "every-hundredth"}}, {true, true, false, false, ""}},
      {Env, {{"RINGSHOT_PRESENT", "full"}}, {true, false, true, false, ""}},
      {Env, {{"RINGSHOT_PACE", "every-present"}}, {true, false, false, true, ""}},
      {Page,
       {{"wake", "every-hundredth"}, {"present", "full"}, {"pace", "every-present"}},
       {true, true, true, true, ""}},
      {Env,
       {{"RINGSHOT_WAKE", "hint"}, {"RINGSHOT_PRESENT", "damage"}, {"RINGSHOT_PACE", "input-first"}},
       {true, false, false, false, ""}},
      {Page, {{"wake", ""}, {"present", ""}, {"pace", ""}}, {true, false, false, false, ""}},
      // Each source's names only.
      {Env, {{"wake", "every-hundredth"}, {"present", "full"}}, {true, false, false, false, ""}},
      {Page,
       {{"RINGSHOT_WAKE", "every-hundredth"}, {"RINGSHOT_PACE", "every-present"}},
       {true, false, false, false, ""}},
      // A value not allowed, named as its source names it; nothing chosen.
      {Env,
       {{"RINGSHOT_WAKE", "Hint"}},
       {false, false, true, false, "RINGSHOT_WAKE must be \"hint\" or \"every-hundredth\", not \"Hint\""}},
      {Env,
       {{"RINGSHOT_PRESENT", "full "}},
       {false, false, true, false, "RINGSHOT_PRESENT must be \"damage\" or \"full\", not \"full \""}},
      {Env,
       {{"RINGSHOT_PACE", "every-hundredth"}},
       {false, false, true, false,
        "RINGSHOT_PACE must be \"input-first\" or \"every-present\", not \"every-hundredth\""}},
      {Page, {{"present", "1"}}, {false, false, true, false, "present must be \"damage\" or \"full\", not \"1\""}},
      {Page,
       {{"wake", "every-hundredth"}, {"pace", "x"}},
       {false, false, true, false, "pace must be \"input-first\" or \"every-present\", not \"x\""}},
  };
  for (const Case& C : Cases) {
    // The map is sorted, so the name shown is the first alphabetically, not necessarily the one
    // refused: with "wake" and "pace" set it is "pace". An empty map has no first entry, hence the
    // separate text.
    EXPECT_EQ(Read(C.Source, C.Set), C.Want) << (C.Source == Env ? "environment" : "address") << ", "
                                             << (C.Set.empty() ? "nothing set" : C.Set.begin()->first);
  }
}

TEST(Switches, KnowTheirNamesInEachSource) {
  // Each name is asked for in both sources, since knowing it in one must not make it known in the
  // other.
  for (const char* Name : {"wake", "present", "pace"}) {
    EXPECT_TRUE(Switches::Knows(TSource::Address, Name)) << Name;
    EXPECT_FALSE(Switches::Knows(TSource::Environment, Name)) << Name;
  }
  for (const char* Name : {"RINGSHOT_WAKE", "RINGSHOT_PRESENT", "RINGSHOT_PACE"}) {
    EXPECT_TRUE(Switches::Knows(TSource::Environment, Name)) << Name;
    EXPECT_FALSE(Switches::Knows(TSource::Address, Name)) << Name;
  }
  // Near misses: "wak" shows that a shortened name is not enough, unlike with the command line's
  // options, and "RINGSHOT_HOME" that the shared prefix alone is not enough either.
  for (const char* Name : {"", "no-replays", "wak", "RINGSHOT_HOME"}) {
    EXPECT_FALSE(Switches::Knows(TSource::Address, Name)) << Name;
    EXPECT_FALSE(Switches::Knows(TSource::Environment, Name)) << Name;
  }
}

}  // namespace
