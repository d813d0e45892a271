// Finding the installed files from the program's own place, so one build
// works under any install prefix, and the player's data folder by the XDG
// base directory rules.
#include "program/Locations.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/Engine.h"
#include "platform/Files.h"

namespace Locations {

namespace fs = std::filesystem;

namespace {

constexpr const char* ListName = Engine::TopFileName;

std::string Reason(const std::string& What, int Err) { return What + ": " + std::strerror(Err); }

// A variable of the XDG rules: set, not empty and absolute, else ignored.
std::string AbsoluteEnv(const char* Name) {
  const char* Value = std::getenv(Name);
  if (Value == nullptr || Value[0] != '/') return {};
  return Value;
}

bool MakeFolders(const std::string& Folder, std::string& Why) {
  std::string Path;
  for (const fs::path& Part : fs::path(Folder)) {
    Path = (fs::path(Path) / Part).string();
    if (Part == "/" || Part.empty()) continue;
    // Private, as the XDG rules ask of the folders they make.
    if (::mkdir(Path.c_str(), 0700) == 0) continue;
    const int Err = errno;
    struct stat St;
    if (Err == EEXIST && ::stat(Path.c_str(), &St) == 0) {
      if (S_ISDIR(St.st_mode)) continue;
      Why = Reason("cannot make the data folder " + Folder, ENOTDIR);
      return false;
    }
    Why = Reason("cannot make the data folder " + Folder, Err);
    return false;
  }
  return true;
}

// Copies From to a private temporary file in Folder, then gives it the name
// Toplist.tpl only if that name is still free.
bool CopyList(const std::string& From, const std::string& Folder, std::string& Why) {
  int In;
  do In = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
  while (In < 0 && errno == EINTR);
  if (In < 0) {
    Why = Reason("cannot read the initial list " + From, errno);
    return false;
  }
  std::string Temp = Folder + "/.Toplist.tpl.XXXXXX";
  const int Out = ::mkostemp(Temp.data(), O_CLOEXEC);
  if (Out < 0) {
    Why = Reason("cannot write in the data folder " + Folder, errno);
    ::close(In);
    return false;
  }
  bool Ok = true;
  int Err = 0;
  std::string What = "cannot copy the initial list into " + Folder;
  char Buffer[4096];
  while (Ok) {
    const ssize_t N = ::read(In, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) {
      Err = errno;
      What = "cannot read the initial list " + From;
      Ok = false;
    } else if (N == 0) {
      break;
    } else if (!Platform::WriteAll(Out, Buffer, static_cast<size_t>(N))) {
      Err = errno != 0 ? errno : ENOSPC;
      Ok = false;
    }
  }
  if (Ok && ::fsync(Out) != 0) {
    Err = errno;
    Ok = false;
  }
  ::close(In);
  if (::close(Out) != 0 && Ok && errno != EINTR) {
    Err = errno;
    Ok = false;
  }
  // A link never replaces: a list that appeared meanwhile stays as it is.
  if (Ok && ::link(Temp.c_str(), (Folder + "/" + ListName).c_str()) != 0 && errno != EEXIST) {
    Err = errno;
    Ok = false;
  }
  ::unlink(Temp.c_str());
  if (!Ok) Why = Reason(What, Err);
  return Ok;
}

}  // namespace

std::string ProgramPath() {
  std::error_code Failed;
  const fs::path Self = fs::read_symlink("/proc/self/exe", Failed);
  return Failed ? std::string() : Self.string();
}

std::string InstalledInitialList(const std::string& ProgramPath) {
  if (ProgramPath.empty()) return {};
  const fs::path Prefix = fs::path(ProgramPath).parent_path().parent_path();
  for (const char* Data : {"share/games/ringshot", "share/ringshot"}) {
    const fs::path List = Prefix / Data / ListName;
    std::error_code Failed;
    if (fs::is_regular_file(List, Failed)) return List.lexically_normal().string();
  }
  return {};
}

std::string ListElsewhere(const std::string& InstalledList) {
  if (InstalledList.empty()) return {};
  return ", or start ringshot --home to play in your data folder";
}

std::string DataFolder(std::string& Why) {
  std::string Base = AbsoluteEnv("XDG_DATA_HOME");
  if (Base.empty()) {
    std::string Home = AbsoluteEnv("HOME");
    if (Home.empty()) {
      const passwd* Pw = ::getpwuid(::getuid());
      if (Pw != nullptr && Pw->pw_dir != nullptr && Pw->pw_dir[0] == '/') Home = Pw->pw_dir;
    }
    if (Home.empty()) {
      Why = "no home folder for the data folder: set HOME or XDG_DATA_HOME";
      return {};
    }
    Base = Home + "/.local/share";
  }
  return (fs::path(Base) / "ringshot").lexically_normal().string();
}

bool PrepareDataFolder(const std::string& Folder, const std::string& InitialList, std::string& Why) {
  if (!MakeFolders(Folder, Why)) return false;
  struct stat St;
  // Anything of that name, even a dangling link, is the player's: the game
  // reports what is wrong with it rather than replace it.
  if (::lstat((Folder + "/" + ListName).c_str(), &St) == 0 || errno != ENOENT) return true;
  if (InitialList.empty()) {
    Why = std::string("no initial top list was installed with the program: copy the game's data/") + ListName +
          " into " + Folder;
    return false;
  }
  return CopyList(InitialList, Folder, Why);
}

}  // namespace Locations
