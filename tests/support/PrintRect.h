// How test failures show a rectangle of the picture.
#pragma once

#include <ostream>

#include "platform/Platform.h"

namespace Platform {

inline std::ostream& operator<<(std::ostream& Out, const Rect& R) {
  return Out << "{" << R.X << ", " << R.Y << ", " << R.W << ", " << R.H << "}";
}

}  // namespace Platform
