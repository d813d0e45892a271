/*
 * Turns the text set for each measuring switch into a flag of TChoice. One table serves both
 * reading and name lookup, so a row added there reaches both. Apply hands two of the flags to the
 * platform; WholePresents stays with the caller.
 */
#include "program/Switches.h"

#include <cstring>

#include "platform/Platform.h"

namespace Switches {
namespace {

struct TSwitch {
  const char* Variable;   // in the environment
  const char* Parameter;  // in the page's address
  const char* Off;        // the default
  const char* On;
  // A pointer to member, so that one loop can set a different flag for each row.
  bool TChoice::*Field;
};

constexpr TSwitch Table[] = {
    {"RINGSHOT_WAKE", "wake", "hint", "every-hundredth", &TChoice::WakeEveryHundredth},
    {"RINGSHOT_PRESENT", "present", "damage", "full", &TChoice::WholePresents},
    {"RINGSHOT_PACE", "pace", "input-first", "every-present", &TChoice::PaceEveryPresent},
};

const char* NameIn(TSource Source, const TSwitch& S) {
  return Source == TSource::Environment ? S.Variable : S.Parameter;
}

}  // namespace

bool Read(TSource Source, const TLookup& Lookup, TChoice& Out, std::string& Why) {
  // Filled apart from Out, so a bad value in a later row leaves the caller's choice untouched.
  TChoice Chosen;
  for (const TSwitch& S : Table) {
    const char* Value = Lookup(NameIn(Source, S));
    // The null test must come first, as the other two read the text.
    if (Value == nullptr || *Value == '\0' || std::strcmp(Value, S.Off) == 0) {
      Chosen.*S.Field = false;
    } else if (std::strcmp(Value, S.On) == 0) {
      Chosen.*S.Field = true;
    } else {
      Why = std::string(NameIn(Source, S)) + " must be \"" + S.Off + "\" or \"" + S.On + "\", not \"" + Value + "\"";
      return false;
    }
  }
  Out = Chosen;
  return true;
}

bool Knows(TSource Source, std::string_view Name) {
  for (const TSwitch& S : Table)
    if (Name == NameIn(Source, S)) return true;
  return false;
}

void Apply(const TChoice& Choice) {
  Platform::SetWakeEveryHundredth(Choice.WakeEveryHundredth);
  Platform::SetPaceEveryPresent(Choice.PaceEveryPresent);
}

}  // namespace Switches
