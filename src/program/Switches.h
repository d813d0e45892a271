// The programs' measuring switches, from their environment (the desktop) or
// their page's address (the browser).
#pragma once

#include <string>

// RINGSHOT_WAKE: "hint" (or empty) sleeps until the next change is due,
// "every-hundredth" wakes a game every hundredth. False with the reason
// for any other value.
bool ChooseWakeRule(const char* Value, std::string& Why);

// RINGSHOT_PACE: "input-first" (or empty) presents the answer to a key or
// button at once, "every-present" holds every present to the refresh spacing.
// False with the reason for any other value.
bool ChoosePacing(const char* Value, std::string& Why);
