/*
 * Does the file, privilege and folder work of tests through the standard library and POSIX calls.
 * A permission test asks CanDropRootInChild first and then calls DropRoot in a forked child,
 * because the process cannot become root again afterwards.
 */
#include "TestFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace TestSupport {

bool WriteFile(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still makes the result false.
  Out.close();
  return static_cast<bool>(Out);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

bool CanDropRootInChild() {
  if (geteuid() != 0) return true;
  const pid_t Pid = fork();
  // The group goes first, since a process that is no longer root may not change it. _exit keeps
  // the child from running the parent's exit handlers.
  if (Pid == 0) _exit(setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0 ? 0 : 1);
  int Status = 0;
  return Pid > 0 && waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

void DropRoot() {
  if (geteuid() != 0) return;
  if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(77);
}

TempFolder::TempFolder(const std::string& Prefix) {
  Before = std::filesystem::current_path();
  std::string Template = (std::filesystem::temp_directory_path() / (Prefix + "XXXXXX")).string();
  if (mkdtemp(Template.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  Dir = Template;
  std::filesystem::current_path(Dir);
}

TempFolder::~TempFolder() {
  std::error_code Ignored;
  // Steps out of the folder before deleting it; the error codes keep the destructor from throwing.
  std::filesystem::current_path(Before, Ignored);
  std::filesystem::remove_all(Dir, Ignored);
}

}  // namespace TestSupport
