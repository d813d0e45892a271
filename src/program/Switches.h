// The programs' measuring switches, one table for both: the desktop reads
// them from its environment (RINGSHOT_WAKE=every-hundredth), the browser
// from its page's address (?wake=every-hundredth).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Switches {

// What the switches chose. Each switch has two values, the first its
// default (also when set empty).
struct TChoice {
  // RINGSHOT_WAKE, wake: "hint" sleeps until the next change is due,
  // "every-hundredth" wakes a game every hundredth.
  bool WakeEveryHundredth = false;
  // RINGSHOT_PRESENT, present: "damage" presents the changed rectangles,
  // "full" the whole picture every time.
  bool WholePresents = false;
  // RINGSHOT_PACE, pace: "input-first" presents the answer to a key or
  // button at once, "every-present" holds every present to the refresh
  // spacing.
  bool PaceEveryPresent = false;
};

// Either program stops with this status on a value not allowed, as on a
// mistake in its options.
constexpr int BadValue = 2;

// Where a switch is set, and so the name it goes by there.
enum class TSource {
  Environment,  // RINGSHOT_WAKE
  Address,      // wake
};

// The value set under a name, or nullptr when there is none.
using TLookup = std::function<const char*(const char* Name)>;

// Reads every switch from Source through Lookup. False with a one-line
// reason for a value not allowed, naming the switch as Source does.
bool Read(TSource Source, const TLookup& Lookup, TChoice& Out, std::string& Why);

// Whether Name is a switch's name in Source.
bool Knows(TSource Source, std::string_view Name);

// The wake rule and the pacing, for the game's platform core; the
// presents are the backend's to make.
void Apply(const TChoice& Choice);

}  // namespace Switches
