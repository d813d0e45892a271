#include "platform/Modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace Modules {

namespace fs = std::filesystem;

void* Entry(const char* File, const char* Symbol, std::string& Why) {
  std::error_code Failed;
  const fs::path Self = fs::read_symlink("/proc/self/exe", Failed);
  if (Failed) {
    Why = "cannot find the program's own file: " + Failed.message();
    return nullptr;
  }
  // The build tree has the same layout as an install: bin/ or games/ beside lib/.
  const std::string Path = (Self.parent_path().parent_path() / "lib" / "ringshot" / File).string();
  // Lazy, as the libraries linked at start would be; the module binds its own
  // references at once (linked with -z now), so a missing one fails here.
  void* Module = ::dlopen(Path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (Module == nullptr) {
    const char* Error = ::dlerror();
    Why = std::string("cannot load a part of the program: ") + (Error != nullptr ? Error : Path.c_str());
    return nullptr;
  }
  void* Found = ::dlsym(Module, Symbol);
  if (Found == nullptr) {
    Why = "cannot load a part of the program: " + Path + " has no " + Symbol;
    return nullptr;
  }
  return Found;
}

}  // namespace Modules
