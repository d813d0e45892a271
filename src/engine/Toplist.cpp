// The top list in memory and in "Toplist.tpl": five 16-byte records, the
// file layout of Toplist.tpl, through the platform's file store.
//
// Record k (0-based) sits at byte 16*k:
//   byte 0        name length (0..13)
//   bytes 1..13   name, code page 437; bytes past the length mean nothing
//   bytes 14..15  score, unsigned 16-bit little-endian
// Only the first 80 bytes are ever read or written; anything after the fifth
// record is left as it is. The file is never created here.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/Engine.h"
#include "engine/EngineInternal.h"
#include "platform/Files.h"

namespace Engine {

std::string InitialListHint(const std::string& InstalledList) {
  const std::string Shipped = std::string("the game's data/") + TopFileName;
  if (InstalledList.empty()) return "the initial list, " + Shipped + ",";
  return "the initial list from " + InstalledList;
}

namespace {

constexpr int ListSize = TopCount * RecordSize;  // 80

// Exit codes of a read or write cut short. A full disk shows up as a short
// write too.
constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;

enum class TOp { Open, Read, Write, Flush, Close };

const char* OpName(TOp Op) {
  switch (Op) {
    case TOp::Open: return "open of ";
    case TOp::Read: return "read of ";
    case TOp::Write: return "write of ";
    case TOp::Flush: return "flush of ";
    case TOp::Close: return "close of ";
  }
  return "use of ";
}

std::string Name() { return TopFileName; }
std::string CopyIt() { return State().InitialListSource + " into this folder."; }

std::string HintFor(int Code, bool IsFolder) {
  const std::string File = Name();
  const std::string CopyTheList = CopyIt();
  if (IsFolder) return File + " here is a folder, not a file: move it away and copy " + CopyTheList;
  switch (Code) {
    case 2: return "Copy " + State().InitialListSource + " into this folder" + State().ListElsewhere + ".";
    case 3: return "Start the game in a folder that holds " + File + ".";
    case 4: return "Too many files are open: close other programs or raise the limit (ulimit -n), then start again.";
    case 5: return "Make " + File + " writable (chmod u+rw " + File + ") and start the game as the file's owner.";
    case DiskReadError: return File + " is shorter than its five 16-byte records (80 bytes): copy " + CopyTheList;
    case DiskWriteError:
      return "The disk is full or the file may not grow: free some space; if the list is damaged, copy " + CopyTheList;
    default:
      return "The system could not use " + File + ": check the disk and the file; if need be, copy " + CopyTheList;
  }
}

[[noreturn]] void FileFailed(TOp Op, const Platform::FileError& Err) {
  RunError(Err.Code, std::string(OpName(Op)) + TopFileName, HintFor(Err.Code, Err.IsFolder));
}

[[noreturn]] void ShortTransfer(TOp Op) {
  const int Code = Op == TOp::Read ? DiskReadError : DiskWriteError;
  RunError(Code, std::string(OpName(Op)) + TopFileName, HintFor(Code, false));
}

uint8_t ClampedLen(const TTop& Top) { return std::min<uint8_t>(Top.NameLen, NameMax); }

}  // namespace

void RunError(int Code, const std::string& Location, const std::string& Hint) {
  std::fprintf(stderr, "Runtime error %d at %s.\n%s\n", Code, Location.c_str(), Hint.c_str());
  std::fflush(stderr);
  TState& S = State();
  if (void (*Tell)() = S.LeavingAtOnce) {
    S.LeavingAtOnce = nullptr;  // told once, even if it fails in turn
    Tell();
  }
  std::exit(Code);
}

TTop RecordFromBytes(const uint8_t* R) {
  TTop Top;
  Top.NameLen = R[0];
  std::memcpy(Top.Name, R + 1, NameMax);
  Top.Score = static_cast<uint16_t>(R[14] | (R[15] << 8));
  return Top;
}

void RecordToBytes(const TTop& Top, uint8_t* R) {
  R[0] = Top.NameLen;
  std::memcpy(R + 1, Top.Name, NameMax);
  R[14] = static_cast<uint8_t>(Top.Score & 0xFF);
  R[15] = static_cast<uint8_t>(Top.Score >> 8);
}

std::string TopName(const TTop& Top) { return std::string(Top.Name, ClampedLen(Top)); }

bool Qualifies(uint16_t Score) { return Score > State().Toplist[TopCount - 1].Score; }

void InsertTop(const TTop& NewTop) {
  TTop* Toplist = State().Toplist;
  Toplist[TopCount - 1] = NewTop;
  for (int i = TopCount - 1; i >= 1; --i) {
    if (Toplist[i].Score <= Toplist[i - 1].Score) break;
    std::swap(Toplist[i], Toplist[i - 1]);
  }
}

void OpenToplist() {
  TState& S = State();
  Platform::FileError Err;
  S.TopFile = Platform::Files().OpenExisting(TopFileName, Err);
  if (S.TopFile < 0) FileFailed(TOp::Open, Err);
  LoadToplist();
}

void LoadToplist() {
  TState& S = State();
  unsigned char Bytes[ListSize];
  Platform::FileError Err;
  const int64_t Got = Platform::Files().ReadAt(S.TopFile, 0, Bytes, ListSize, Err);
  if (Got < 0) FileFailed(TOp::Read, Err);
  if (Got < ListSize) ShortTransfer(TOp::Read);
  for (int k = 0; k < TopCount; ++k) S.Toplist[k] = RecordFromBytes(Bytes + k * RecordSize);
  std::memcpy(S.OnDisk, Bytes, ListSize);
}

void SaveToplist() {
  TState& S = State();
  unsigned char Bytes[ListSize] = {};
  for (int k = 0; k < TopCount; ++k) {
    unsigned char* R = Bytes + k * RecordSize;
    const TTop& Top = S.Toplist[k];
    const uint8_t Len = ClampedLen(Top);
    R[0] = Len;
    std::memcpy(R + 1, Top.Name, Len);  // the rest stays zero
    R[14] = static_cast<unsigned char>(Top.Score & 0xFF);
    R[15] = static_cast<unsigned char>(Top.Score >> 8);
  }
  Platform::FileStore& Files = Platform::Files();
  Platform::FileError Err;
  // One write, so the list on disk is never a mix of old and new records
  // unless the disk itself gives out.
  const int64_t N = Files.WriteAt(S.TopFile, 0, Bytes, ListSize, Err);
  if (N < 0) FileFailed(TOp::Write, Err);
  if (N != ListSize) {
    // Cut short: the old bytes fit where the new ones went, so the file
    // keeps the old list whole rather than a mix of both.
    Platform::FileError Ignored;
    Files.WriteAt(S.TopFile, 0, S.OnDisk, static_cast<size_t>(N), Ignored);
    Files.Flush(S.TopFile, Ignored);
    ShortTransfer(TOp::Write);
  }
  // A new entry the player has just seen saved must survive a crash.
  if (!Files.Flush(S.TopFile, Err)) FileFailed(TOp::Flush, Err);
  std::memcpy(S.OnDisk, Bytes, ListSize);
  // Deleted or replaced while the game ran, the file took the new entry with
  // it: say so rather than let it pass as saved.
  if (!Files.StillNamed(S.TopFile))
    RunError(2, std::string(OpName(TOp::Write)) + TopFileName,
             Name() + " was deleted or replaced while the game ran, so the new entry is lost. Copy " + CopyIt());
}

void CloseToplist() {
  TState& S = State();
  if (S.TopFile < 0) return;
  const int Handle = S.TopFile;
  S.TopFile = -1;
  Platform::FileError Err;
  if (!Platform::Files().Close(Handle, Err)) FileFailed(TOp::Close, Err);
}

}  // namespace Engine
