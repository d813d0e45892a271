// An environment variable set for one test, the old value put back after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport {

class ScopedEnv {
 public:
  ScopedEnv(const char* Variable, const char* Value) : Name(Variable) {
    if (const char* Old = std::getenv(Name)) Saved = Old;
    if (Value != nullptr) {
      setenv(Name, Value, 1);
    } else {
      unsetenv(Name);
    }
  }
  ~ScopedEnv() {
    if (Saved) {
      setenv(Name, Saved->c_str(), 1);
    } else {
      unsetenv(Name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* Name;
  std::optional<std::string> Saved;
};

}  // namespace TestSupport
