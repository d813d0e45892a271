#include "server/Site.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Files.h"

namespace Board {

struct Site::TEntry {
  std::shared_ptr<const std::string> Bytes;
  std::string Tag, Modified;
  int64_t Time = 0;  // ns since the epoch
  dev_t Device = 0;
  ino_t Inode = 0;
};

namespace {

// The site holds the page, its scripts and WebAssembly, and a few pictures.
constexpr std::uintmax_t MaxFile = 64 << 20;
// Beyond this, files are read again for each request.
constexpr uint64_t MaxHeld = 256 << 20;

// Best first.
constexpr std::array<std::pair<const char*, const char*>, 2> Encodings{{{"br", ".br"}, {"gzip", ".gz"}}};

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

std::string Trim(const std::string& S) {
  const size_t B = S.find_first_not_of(" \t");
  if (B == std::string::npos) return "";
  return S.substr(B, S.find_last_not_of(" \t") - B + 1);
}

std::vector<std::string> Split(const std::string& S, char By) {
  std::vector<std::string> Parts;
  size_t From = 0;
  for (;;) {
    const size_t At = S.find(By, From);
    Parts.push_back(Trim(S.substr(From, At == std::string::npos ? std::string::npos : At - From)));
    if (At == std::string::npos) return Parts;
    From = At + 1;
  }
}

// "0", "0.", "0.000": a weight that refuses.
bool IsZero(const std::string& Q) {
  return !Q.empty() && Q.find_first_not_of("0.") == std::string::npos && Q.find('0') != std::string::npos &&
         Q.find('.') == Q.rfind('.');
}

// The encodings a request accepts: each one it names, but not with q=0.
std::set<std::string> Accepted(const std::string& Header) {
  std::set<std::string> Names;
  for (std::string Part : Split(Header, ',')) {
    for (char& C : Part)
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    const std::vector<std::string> Bits = Split(Part, ';');
    if (Bits[0].empty()) continue;
    bool Refused = false;
    for (size_t I = 1; I < Bits.size(); ++I) {
      if (Bits[I].rfind("q=", 0) != 0) continue;
      Refused = IsZero(Bits[I].substr(2));
      break;
    }
    if (!Refused) Names.insert(Bits[0]);
  }
  return Names;
}

// IMF-fixdate, whatever the locale.
std::string HttpDate(time_t T) {
  static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm U{};
  if (!gmtime_r(&T, &U)) return "";
  char S[40];
  std::snprintf(S, sizeof S, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[U.tm_wday], U.tm_mday, Months[U.tm_mon],
                U.tm_year + 1900, U.tm_hour, U.tm_min, U.tm_sec);
  return S;
}

class Fd {
 public:
  explicit Fd(int F) : N(F) {}
  ~Fd() {
    if (N >= 0) close(N);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int N;
};

}  // namespace

Site::Site(const std::string& Dir) {
  if (Dir.empty()) return;
  std::error_code Ec;
  const std::filesystem::path P = std::filesystem::canonical(Dir, Ec);
  if (!Ec && std::filesystem::is_directory(P, Ec)) Root = P.string();
}

// The regular file at Rel (checked: it climbs nowhere), where it really is
// inside the folder; null otherwise.
std::shared_ptr<const Site::TEntry> Site::Load(const std::string& Rel) const {
  std::error_code Ec;
  // Links resolved: what they lead to must still be inside.
  const std::filesystem::path Real = std::filesystem::canonical(std::filesystem::path(Root) / Rel, Ec);
  if (Ec) return nullptr;
  const std::string R = Real.string();
  if (R.size() <= Root.size() || R.compare(0, Root.size(), Root) != 0 || R[Root.size()] != '/') return nullptr;
  // Not following a link put there since, nor waiting on a pipe.
  const Fd F(open(R.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat St {};
  if (F.N < 0 || fstat(F.N, &St) != 0 || !S_ISREG(St.st_mode) || static_cast<std::uintmax_t>(St.st_size) > MaxFile)
    return nullptr;
  const int64_t Time = static_cast<int64_t>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  const size_t Size = static_cast<size_t>(St.st_size);
  {
    const std::lock_guard<std::mutex> Hold(Lock);
    const auto It = Known.find(R);
    if (It != Known.end() && It->second->Time == Time && It->second->Bytes->size() == Size &&
        It->second->Device == St.st_dev && It->second->Inode == St.st_ino)
      return It->second;
  }
  std::string Bytes(Size, '\0');
  if (!Platform::ReadAll(F.N, Bytes.data(), Size)) return nullptr;
  auto E = std::make_shared<TEntry>();
  char Tag[48];
  std::snprintf(Tag, sizeof Tag, "\"%016llx-%zx\"",
                static_cast<unsigned long long>(Platform::Fnv1a(reinterpret_cast<const uint8_t*>(Bytes.data()), Size)),
                Size);
  E->Tag = Tag;
  E->Modified = HttpDate(St.st_mtim.tv_sec);
  E->Time = Time;
  E->Device = St.st_dev;
  E->Inode = St.st_ino;
  E->Bytes = std::make_shared<const std::string>(std::move(Bytes));
  const std::lock_guard<std::mutex> Hold(Lock);
  auto& Slot = Known[R];
  const uint64_t Before = Slot ? Slot->Bytes->size() : 0;
  if (Held - Before + Size <= MaxHeld) {
    Held = Held - Before + Size;
    Slot = E;
  } else {
    // The old contents are no use now and must not keep their room.
    Held -= Before;
    Known.erase(R);
  }
  return E;
}

std::optional<TFile> Site::Find(const std::string& Path, const std::string& AcceptEncoding) const {
  if (Root.empty() || Path.empty() || Path[0] != '/') return std::nullopt;
  std::string Rel = Path.substr(1);
  if (Rel.empty() || Rel.back() == '/') Rel += "index.html";
  // No part may climb, and nothing odd may reach the file system.
  for (const char C : Rel)
    if (C == '\0' || C == '\\') return std::nullopt;
  for (const auto& Part : std::filesystem::path(Rel))
    if (Part == ".." || Part == ".") return std::nullopt;
  const std::shared_ptr<const TEntry> Plain = Load(Rel);
  if (!Plain) return std::nullopt;
  TFile F;
  F.Type = TypeOf(Rel);
  F.Modified = Plain->Modified;
  std::shared_ptr<const TEntry> Sent = Plain;
  const std::set<std::string> Wanted = Accepted(AcceptEncoding);
  for (const auto& [Name, Suffix] : Encodings) {
    std::shared_ptr<const TEntry> Copy = Load(Rel + Suffix);
    // A copy older than its file is left over from an earlier build.
    if (!Copy || Copy->Time < Plain->Time) continue;
    F.Varies = true;
    // The best one wanted; worse copies need not be read.
    if (Wanted.count(Name)) {
      Sent = std::move(Copy);
      F.Encoding = Name;
      break;
    }
  }
  F.Bytes = Sent->Bytes;
  F.Tag = Sent->Tag;
  return F;
}

bool Unchanged(const TFile& F, const std::optional<std::string>& IfNoneMatch, const std::string& IfModifiedSince) {
  if (!IfNoneMatch) return !F.Modified.empty() && IfModifiedSince == F.Modified;
  for (std::string Tag : Split(*IfNoneMatch, ',')) {
    if (Tag == "*") return true;
    if (Tag.rfind("W/", 0) == 0) Tag = Tag.substr(2);
    if (Tag == F.Tag) return true;
  }
  return false;
}

}  // namespace Board
