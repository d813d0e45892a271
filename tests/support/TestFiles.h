// Files for tests, fuzz targets and benchmarks: whole-file reads and writes,
// and a private temporary folder that is the current one while it lives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

// Writes the whole file; false when it could not be written.
bool WriteFile(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes);
// The whole file; empty when there is none.
std::vector<uint8_t> ReadFile(const std::filesystem::path& Path);

// Tests of permissions run in a child as an unprivileged user (nobody), since
// root may write anything. True when this process could start such a child.
bool CanDropRootInChild();
// In that child: from root to nobody; a child that is not root stays as it
// is. Ends the child with exit code 77 when it fails.
void DropRoot();

// A fresh folder under the system's temporary folder, made the current one;
// the previous current folder comes back and the folder goes when it ends.
class TempFolder {
 public:
  explicit TempFolder(const std::string& Prefix = "ringshot-test-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return Dir; }

 private:
  std::filesystem::path Dir;
  std::filesystem::path Before;
};

}  // namespace TestSupport
