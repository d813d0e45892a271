// The top list in memory and in "Toplist.tpl": five 16-byte records, the
// layout the DOS version wrote, so old list files keep working.
//
// Record k (0-based) sits at byte 16*k:
//   byte 0        name length (0..13)
//   bytes 1..13   name, code page 437; bytes past the length mean nothing
//   bytes 14..15  score, unsigned 16-bit little-endian
// Only the first 80 bytes are ever read or written; anything after the fifth
// record is left as it is. The file is never created here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "Engine.h"

namespace Engine {

const char* const TopFileName = "Toplist.tpl";
TTop Toplist[TopCount];
int TopFile = -1;
std::string InitialListSource = "the initial list, the game's data/Toplist.tpl,";

namespace {

constexpr int RecordSize = 16;
constexpr int ListSize = TopCount * RecordSize;  // 80

// The list as the file holds it, to put back what a cut-off save overwrote.
unsigned char OnDisk[ListSize];

// Exit codes. A failed read or write that DOS itself did not refuse is the
// Pascal run-time's 100 or 101; a full disk shows up there as a short write.
constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;

// errno to the DOS error code the program would have stopped with. DOS knows
// far fewer reasons than POSIX, so each errno goes to the DOS answer for the
// same situation:
//   ENOENT                     2  file not found
//   ENOTDIR ENAMETOOLONG ELOOP 3  path not found (a part of the path is wrong)
//   EMFILE ENFILE              4  too many open files
//   EACCES EPERM EROFS EISDIR
//   ETXTBSY                    5  access denied: DOS refuses a read-only file
//                                 and a directory alike with this code
//   EBADF                      6  invalid handle
//   ENOMEM                     8  not enough memory
//   ENOSPC EFBIG EDQUOT      101  (writes) the disk or the file cannot take
//                                 the bytes: the run-time sees a short write
//   EIO                    29/30  write fault / read fault
//   anything else             31  general failure
enum class TOp { Open, Seek, Read, Write, Flush, Close };

int DosCode(int Err, TOp Op) {
  switch (Err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return DiskWriteError;
    case EIO: return Op == TOp::Read ? 30 : 29;
    default: return 31;
  }
}

const char* OpName(TOp Op) {
  switch (Op) {
    case TOp::Open: return "open of ";
    case TOp::Seek: return "seek in ";
    case TOp::Read: return "read of ";
    case TOp::Write: return "write of ";
    case TOp::Flush: return "flush of ";
    case TOp::Close: return "close of ";
  }
  return "use of ";
}

std::string Name() { return TopFileName; }
std::string CopyIt() { return InitialListSource + " into this folder."; }

std::string HintFor(int Code, int Err) {
  const std::string File = Name();
  const std::string CopyTheList = CopyIt();
  if (Err == EISDIR) return File + " here is a folder, not a file: move it away and copy " + CopyTheList;
  switch (Code) {
    case 2: return "Copy " + CopyTheList;
    case 3: return "Start the game in a folder that holds " + File + ".";
    case 4: return "Too many files are open: close other programs or raise the limit (ulimit -n), then start again.";
    case 5: return "Make " + File + " writable (chmod u+rw " + File + ") and start the game as the file's owner.";
    case DiskReadError: return File + " is shorter than its five 16-byte records (80 bytes): copy " + CopyTheList;
    case DiskWriteError:
      return "The disk is full or the file may not grow: free some space; if the list is damaged, copy " + CopyTheList;
    default: return "The system could not use " + File + ": check the disk and the file; if need be, copy " + CopyTheList;
  }
}

[[noreturn]] void FileFailed(TOp Op, int Err) {
  const int Code = DosCode(Err, Op);
  RunError(Code, std::string(OpName(Op)) + TopFileName, HintFor(Code, Err));
}

[[noreturn]] void ShortTransfer(TOp Op) {
  const int Code = Op == TOp::Read ? DiskReadError : DiskWriteError;
  RunError(Code, std::string(OpName(Op)) + TopFileName, HintFor(Code, 0));
}

void SeekToStart() {
  if (::lseek(TopFile, 0, SEEK_SET) != 0) FileFailed(TOp::Seek, errno);
}

uint8_t ClampedLen(const TTop& Top) { return std::min<uint8_t>(Top.NameLen, NameMax); }

}  // namespace

void RunError(int Code, const std::string& Location, const std::string& Hint) {
  std::fprintf(stderr, "Runtime error %d at %s.\n%s\n", Code, Location.c_str(), Hint.c_str());
  std::fflush(stderr);
  std::exit(Code);
}

std::string TopName(const TTop& Top) { return std::string(Top.Name, ClampedLen(Top)); }

bool Qualifies(uint16_t Score) { return Score > Toplist[TopCount - 1].Score; }

void InsertTop(const TTop& NewTop) {
  Toplist[TopCount - 1] = NewTop;
  for (int i = TopCount - 1; i >= 1; --i) {
    if (Toplist[i].Score <= Toplist[i - 1].Score) break;
    std::swap(Toplist[i], Toplist[i - 1]);
  }
}

void OpenToplist() {
  // Past a file size limit (ulimit -f) a write must fail and be reported,
  // not kill the program halfway through a save.
  std::signal(SIGXFSZ, SIG_IGN);
  do TopFile = ::open(TopFileName, O_RDWR | O_CLOEXEC);
  while (TopFile < 0 && errno == EINTR);
  if (TopFile < 0) FileFailed(TOp::Open, errno);
  LoadToplist();
}

void LoadToplist() {
  SeekToStart();
  unsigned char Bytes[ListSize];
  int Got = 0;
  while (Got < ListSize) {
    const ssize_t N = ::read(TopFile, Bytes + Got, static_cast<size_t>(ListSize - Got));
    if (N < 0) {
      if (errno == EINTR) continue;
      FileFailed(TOp::Read, errno);
    }
    if (N == 0) ShortTransfer(TOp::Read);
    Got += static_cast<int>(N);
  }
  for (int k = 0; k < TopCount; ++k) {
    const unsigned char* R = Bytes + k * RecordSize;
    TTop& Top = Toplist[k];
    Top.NameLen = R[0];
    std::memcpy(Top.Name, R + 1, NameMax);
    Top.Score = static_cast<uint16_t>(R[14] | (R[15] << 8));
  }
  std::memcpy(OnDisk, Bytes, ListSize);
}

void SaveToplist() {
  unsigned char Bytes[ListSize] = {};
  for (int k = 0; k < TopCount; ++k) {
    unsigned char* R = Bytes + k * RecordSize;
    const TTop& Top = Toplist[k];
    const uint8_t Len = ClampedLen(Top);
    R[0] = Len;
    std::memcpy(R + 1, Top.Name, Len);  // the rest stays zero
    R[14] = static_cast<unsigned char>(Top.Score & 0xFF);
    R[15] = static_cast<unsigned char>(Top.Score >> 8);
  }
  SeekToStart();
  // One write, so the list on disk is never a mix of old and new records
  // unless the disk itself gives out.
  ssize_t N;
  do N = ::write(TopFile, Bytes, ListSize);
  while (N < 0 && errno == EINTR);
  if (N < 0) FileFailed(TOp::Write, errno);
  if (N != ListSize) {
    // Cut short: the old bytes fit where the new ones went, so the file
    // keeps the old list whole rather than a mix of both.
    ssize_t Back;
    do Back = ::pwrite(TopFile, OnDisk, static_cast<size_t>(N), 0);
    while (Back < 0 && errno == EINTR);
    ::fsync(TopFile);
    ShortTransfer(TOp::Write);
  }
  // A new entry the player has just seen saved must survive a crash.
  int R;
  do R = ::fsync(TopFile);
  while (R != 0 && errno == EINTR);
  if (R != 0) FileFailed(TOp::Flush, errno);
  std::memcpy(OnDisk, Bytes, ListSize);
  // Deleted or replaced while the game ran, the file took the new entry with
  // it: say so rather than let it pass as saved.
  struct stat St;
  if (::fstat(TopFile, &St) == 0 && St.st_nlink == 0)
    RunError(2, std::string(OpName(TOp::Write)) + TopFileName,
             Name() + " was deleted or replaced while the game ran, so the new entry is lost. Copy " + CopyIt());
}

void CloseToplist() {
  if (TopFile < 0) return;
  const int Fd = TopFile;
  TopFile = -1;
  // EINTR still closes the descriptor on Linux; retrying could close another.
  if (::close(Fd) != 0 && errno != EINTR) FileFailed(TOp::Close, errno);
}

}  // namespace Engine
