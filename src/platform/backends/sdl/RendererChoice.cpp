#include "platform/backends/sdl/RendererChoice.h"

#include <cctype>
#include <string>

namespace SdlView {

bool IsSoftwareRasterizer(const char* GlRenderer) {
  if (GlRenderer == nullptr) return false;
  std::string Name(GlRenderer);
  for (char& C : Name) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  // Mesa's llvmpipe, softpipe and swrast (whose string reads "Software
  // Rasterizer"), Apple's and Microsoft's fallbacks. A GPU driver built with
  // LLVM ("AMD Radeon ... LLVM 15") is no rasterizer of that kind.
  for (const char* Soft :
       {"llvmpipe", "softpipe", "swrast", "software rasterizer", "software renderer", "gdi generic"}) {
    if (Name.find(Soft) != std::string::npos) return true;
  }
  return false;
}

}  // namespace SdlView
