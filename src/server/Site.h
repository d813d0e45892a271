// The browser build, served from one folder: nothing outside it, by ".."
// or by a link, is ever read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Board {

struct TFile {
  std::vector<uint8_t> Bytes;
  std::string Type;  // its Content-Type
};

class Site {
 public:
  // Root: the folder; empty serves nothing.
  explicit Site(const std::string& Root);
  bool Valid() const { return !Root.empty(); }
  // The file for a decoded request path ("/" is index.html); nullopt when it
  // does not exist or lies outside the folder.
  std::optional<TFile> Find(const std::string& Path) const;

 private:
  std::string Root;  // canonical, no trailing slash
};

}  // namespace Board
