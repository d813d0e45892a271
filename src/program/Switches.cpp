#include "Switches.h"

#include <cstring>

#include "Platform.h"

bool ChooseWakeRule(const char* Value, std::string& Why) {
  if (Value == nullptr || *Value == '\0' || std::strcmp(Value, "hint") == 0) {
    Platform::SetWakeEveryHundredth(false);
    return true;
  }
  if (std::strcmp(Value, "every-hundredth") == 0) {
    Platform::SetWakeEveryHundredth(true);
    return true;
  }
  Why = std::string("RINGSHOT_WAKE must be \"hint\" or \"every-hundredth\", not \"") + Value + "\"";
  return false;
}

bool ChoosePacing(const char* Value, std::string& Why) {
  if (Value == nullptr || *Value == '\0' || std::strcmp(Value, "input-first") == 0) {
    Platform::SetPaceEveryPresent(false);
    return true;
  }
  if (std::strcmp(Value, "every-present") == 0) {
    Platform::SetPaceEveryPresent(true);
    return true;
  }
  Why = std::string("RINGSHOT_PACE must be \"input-first\" or \"every-present\", not \"") + Value + "\"";
  return false;
}
