// The browser build, served from one folder: nothing outside it, by ".."
// or by a link, is ever read. A file's brotli (FILE.br) or gzip (FILE.gz)
// copy beside it goes to a browser that accepts that encoding.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Board {

struct TFile {
  std::shared_ptr<const std::string> Bytes;
  std::string Type;      // the file's Content-Type
  std::string Encoding;  // "br" or "gzip" when Bytes are a copy; else empty
  std::string Tag;       // a strong ETag of Bytes, quoted
  std::string Modified;  // the file's time, as an HTTP date
  bool Varies = false;   // it has a copy: the answer depends on Accept-Encoding
};

class Site {
 public:
  // Root: the folder; empty serves nothing.
  explicit Site(const std::string& Root);
  bool Valid() const { return !Root.empty(); }
  // The file for a decoded request path ("/" is index.html), or the best
  // copy of it that AcceptEncoding allows; nullopt when it does not exist
  // or lies outside the folder.
  std::optional<TFile> Find(const std::string& Path, const std::string& AcceptEncoding = "") const;

  struct TEntry;

 private:
  std::shared_ptr<const TEntry> Load(const std::string& Rel) const;

  std::string Root;  // canonical, no trailing slash
  // What was read, while its size and time hold.
  mutable std::mutex Lock;
  mutable std::map<std::string, std::shared_ptr<const TEntry>> Known;
  mutable uint64_t Held = 0;
};

// Whether a browser's copy is still F: If-None-Match, when sent, decides;
// else If-Modified-Since must be F's time.
bool Unchanged(const TFile& F, const std::optional<std::string>& IfNoneMatch, const std::string& IfModifiedSince);

}  // namespace Board
