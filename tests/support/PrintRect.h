// How test failures show a rectangle of the picture.
#pragma once

#include <ostream>

#include "Platform.h"

namespace Platform {

inline std::ostream& operator<<(std::ostream& Out, const Rect& R) {
  return Out << "{" << R.X << ", " << R.Y << ", " << R.W << ", " << R.H << "}";
}

}  // namespace Platform
