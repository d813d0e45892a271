/*
 * Turns the framebuffer's colour numbers and the current palette into an indexed PNG through
 * libpng. Both public savers go through Write, which reports an errno-like cause: SavePng reduces
 * it to true or false, while SaveInFolder uses it to tell a taken name from a real failure.
 * Whether a name is free is decided by the open itself, so no other program can slip in between a
 * check and the write.
 */
#include "platform/backends/sdl/Screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

namespace Screenshot {

namespace {

// Enough for a burst of presses within one second.
constexpr int MaxTries = 1000;

std::string SystemError(const std::string& Path, int Errno) { return Path + ": " + std::strerror(Errno); }

// Writes the file; 0 on success, else the errno-like cause (EEXIST when the
// name is taken) with the reason in Error.
int Write(const uint8_t* Framebuffer, uint8_t BackgroundColour, const std::string& Path, std::string& Error) {
  png_color Colours[Platform::ColourCount];
  for (int I = 0; I < Platform::ColourCount; ++I) {
    // The remainder keeps the background number inside the palette: with 16 colours, 18 picks
    // entry 2.
    const uint32_t Rgb = Platform::Palette[I == 0 ? BackgroundColour % Platform::ColourCount : I];
    Colours[I] = {static_cast<png_byte>(Rgb >> 16), static_cast<png_byte>(Rgb >> 8), static_cast<png_byte>(Rgb)};
  }
  // O_EXCL: a name taken meanwhile is never overwritten.
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (Fd < 0) {
    // Taken before the message is built, since the calls that build it may change errno.
    const int Cause = errno;
    Error = SystemError(Path, Cause);
    return Cause;
  }
  FILE* File = ::fdopen(Fd, "wb");
  if (File == nullptr) {
    const int Cause = errno;
    Error = SystemError(Path, Cause);
    ::close(Fd);
    ::unlink(Path.c_str());
    return Cause;
  }

  png_image Image;
  std::memset(&Image, 0, sizeof Image);
  Image.version = PNG_IMAGE_VERSION;
  Image.width = Platform::ScreenWidth;
  Image.height = Platform::ScreenHeight;
  Image.format = PNG_FORMAT_RGB_COLORMAP;
  Image.colormap_entries = Platform::ColourCount;
  int Cause = 0;
  // EIO stands in because libpng reports by message; any cause but EEXIST stops SaveInFolder's
  // retries.
  if (png_image_write_to_stdio(&Image, File, 0, Framebuffer, Platform::ScreenWidth, Colours) == 0) {
    Error = Path + ": " + Image.message;
    Cause = EIO;
  }
  png_image_free(&Image);
  if (Cause == 0 && std::fflush(File) != 0) {
    Cause = errno;
    Error = SystemError(Path, Cause);
  }
  // Closes Fd as well, and runs after a failure too; the first cause is the one kept.
  if (std::fclose(File) != 0 && Cause == 0) {
    Cause = errno;
    Error = SystemError(Path, Cause);
  }
  // The exclusive open succeeded to get here, so the partial file removed is our own.
  if (Cause != 0) ::unlink(Path.c_str());
  return Cause;
}

}  // namespace

bool SavePng(const uint8_t* Framebuffer, uint8_t BackgroundColour, const std::string& Path, std::string& Error) {
  return Write(Framebuffer, BackgroundColour, Path, Error) == 0;
}

std::string FileName(const std::tm& When, int Try) {
  char Stamp[64];
  // tm counts years from 1900 and months from 0: 126 and 11 give 2026-12.
  std::snprintf(Stamp, sizeof Stamp, "ringshot-%04d-%02d-%02d-%02d%02d%02d", When.tm_year + 1900, When.tm_mon + 1,
                When.tm_mday, When.tm_hour, When.tm_min, When.tm_sec);
  std::string Name = Stamp;
  if (Try > 1) Name += "-" + std::to_string(Try);
  return Name + ".png";
}

bool SaveInFolder(const uint8_t* Framebuffer, uint8_t BackgroundColour, const std::string& Folder, const std::tm& When,
                  std::string& Saved, std::string& Error) {
  // An empty folder leaves a relative name, so the file lands in the current directory.
  const std::string Prefix = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  for (int Try = 1; Try <= MaxTries; ++Try) {
    const std::string Path = Prefix + FileName(When, Try);
    const int Cause = Write(Framebuffer, BackgroundColour, Path, Error);
    if (Cause == 0) {
      Saved = Path;
      return true;
    }
    // Only a name already taken is worth another try.
    if (Cause != EEXIST) return false;
  }
  // Replaces the last try's "exists" error, which would name only the file numbered 1000.
  Error = Prefix + FileName(When, 1) + ": no free name left";
  return false;
}

}  // namespace Screenshot
