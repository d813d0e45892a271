#include "server/Site.h"

#include <filesystem>
#include <fstream>

namespace Board {
namespace {

// The site holds the page, its scripts and WebAssembly, and a few pictures.
constexpr std::uintmax_t MaxFile = 64 << 20;

std::string TypeOf(const std::filesystem::path& P) {
  const std::string E = P.extension().string();
  if (E == ".html") return "text/html; charset=utf-8";
  if (E == ".js" || E == ".mjs") return "text/javascript";
  if (E == ".wasm") return "application/wasm";
  if (E == ".css") return "text/css";
  if (E == ".json") return "application/json";
  if (E == ".png") return "image/png";
  if (E == ".svg") return "image/svg+xml";
  if (E == ".ico") return "image/x-icon";
  if (E == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

Site::Site(const std::string& Dir) {
  if (Dir.empty()) return;
  std::error_code Ec;
  const std::filesystem::path P = std::filesystem::canonical(Dir, Ec);
  if (!Ec && std::filesystem::is_directory(P, Ec)) Root = P.string();
}

std::optional<TFile> Site::Find(const std::string& Path) const {
  if (Root.empty() || Path.empty() || Path[0] != '/') return std::nullopt;
  std::string Rel = Path.substr(1);
  if (Rel.empty() || Rel.back() == '/') Rel += "index.html";
  // No part may climb, and nothing odd may reach the file system.
  for (const char C : Rel)
    if (C == '\0' || C == '\\') return std::nullopt;
  for (const auto& Part : std::filesystem::path(Rel))
    if (Part == ".." || Part == ".") return std::nullopt;
  std::error_code Ec;
  // Links resolved: what they lead to must still be inside.
  const std::filesystem::path Real = std::filesystem::canonical(std::filesystem::path(Root) / Rel, Ec);
  if (Ec) return std::nullopt;
  const std::string R = Real.string();
  if (R.size() <= Root.size() || R.compare(0, Root.size(), Root) != 0 || R[Root.size()] != '/') return std::nullopt;
  if (!std::filesystem::is_regular_file(Real, Ec)) return std::nullopt;
  const std::uintmax_t Size = std::filesystem::file_size(Real, Ec);
  if (Ec || Size > MaxFile) return std::nullopt;
  std::ifstream In(Real, std::ios::binary);
  TFile F;
  F.Bytes.resize(static_cast<size_t>(Size));
  if (!In.read(reinterpret_cast<char*>(F.Bytes.data()), static_cast<std::streamsize>(Size))) return std::nullopt;
  F.Type = TypeOf(Real);
  return F;
}

}  // namespace Board
