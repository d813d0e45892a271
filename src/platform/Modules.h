// The program's own modules: shared objects installed in
// PROGRAM/../lib/ringshot, loaded by the commands that need them, so that
// a command which draws nothing loads no graphics libraries.
#pragma once

#include <string>

namespace Modules {

// The entry Symbol of the module File (such as "ringshot-sdl.so") in that
// folder, the module loaded for good; nullptr with a one-line reason in Why.
void* Entry(const char* File, const char* Symbol, std::string& Why);

}  // namespace Modules
