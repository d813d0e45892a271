// What the fuzz targets share: a failed check that libFuzzer
// reports as a crash (with the input saved), and a private working folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define FUZZ_CHECK(Cond)                                \
  do {                                                  \
    if (!(Cond)) Fuzz::Fail(__FILE__, __LINE__, #Cond); \
  } while (false)

namespace Fuzz {

[[noreturn]] inline void Fail(const char* File, int Line, const char* What) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", File, Line, What);
  std::fflush(stderr);
  std::abort();
}

inline std::filesystem::path& TempDir() {
  static std::filesystem::path Dir;
  return Dir;
}

// Makes a fresh folder under the system's temporary folder the current one
// for the whole run (the game opens its list in the current folder), and
// removes it when the run ends. Paths on the command line (corpus folders,
// inputs, where crashing inputs go) are made absolute first, so they still
// mean what the caller meant; crashing inputs go to the caller's folder
// unless -artifact_prefix says otherwise.
inline void EnterTempDir(const char* Prefix, int* Argc, char*** Argv) {
  static std::vector<std::string> Args;
  static std::vector<char*> Pointers;
  const std::filesystem::path Caller = std::filesystem::current_path();
  auto Absolute = [&](const std::string& P) {
    std::string A = (Caller / P).string();
    if (!P.empty() && P.back() == '/' && A.back() != '/') A += '/';
    return A;
  };
  bool HasPrefix = false;
  for (int I = 0; I < *Argc; ++I) {
    std::string A = (*Argv)[I];
    if (I > 0 && A.rfind('-', 0) != 0) {
      A = Absolute(A);
    } else {
      for (const char* Flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
        const std::string F = Flag;
        if (A.rfind(F, 0) == 0) {
          A = F + Absolute(A.substr(F.size()));
          HasPrefix = HasPrefix || F == "-artifact_prefix=";
        }
      }
    }
    Args.push_back(A);
  }
  if (!HasPrefix) Args.push_back("-artifact_prefix=" + Caller.string() + "/");
  for (std::string& A : Args) Pointers.push_back(A.data());
  Pointers.push_back(nullptr);
  *Argc = static_cast<int>(Args.size());
  *Argv = Pointers.data();

  std::string Template = (std::filesystem::temp_directory_path() / (std::string(Prefix) + "XXXXXX")).string();
  if (!mkdtemp(Template.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  TempDir() = Template;
  std::filesystem::current_path(TempDir());
  std::atexit([] {
    std::error_code Ignored;
    std::filesystem::current_path(TempDir().parent_path(), Ignored);
    std::filesystem::remove_all(TempDir(), Ignored);
  });
}

}  // namespace Fuzz
