// The file stores: which one is in use, POSIX files, files in memory.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/Core.h"

namespace Platform {

namespace {

// The build's own store is one for the whole process; which store a game
// uses is its core's.
PosixFileStore Posix;
FileStore* Build = &Posix;

FileError Failed(int Code) {
  FileError E;
  E.Code = Code;
  return E;
}

}  // namespace

FileStore& Files() {
  FileStore* Chosen = BoundCore().ChosenStore;
  return Chosen != nullptr ? *Chosen : *Build;
}
void SetFileStore(FileStore* Store) { BoundCore().ChosenStore = Store; }
void SetBuildFileStore(FileStore* Store) { Build = Store != nullptr ? Store : &Posix; }

// ---- POSIX ------------------------------------------------------------------

// DOS knows far fewer reasons than POSIX, so each errno goes to the DOS
// answer for the same situation:
//   ENOENT                     2  file not found
//   ENOTDIR ENAMETOOLONG ELOOP 3  path not found (a part of the path is wrong)
//   EMFILE ENFILE              4  too many open files
//   EACCES EPERM EROFS EISDIR
//   ETXTBSY                    5  access denied: DOS refuses a read-only file
//                                 and a directory alike with this code
//   EBADF                      6  invalid handle
//   ENOMEM                     8  not enough memory
//   ENOSPC EFBIG EDQUOT      101  the disk or the file cannot take the bytes:
//                                 the run-time sees a short write
//   EIO                    29/30  write fault / read fault
//   anything else             31  general failure
int PosixFileStore::DosCode(int Errno, bool Reading) {
  switch (Errno) {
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
    case EDQUOT: return 101;
    case EIO: return Reading ? 30 : 29;
    default: return 31;
  }
}

namespace {

FileError FromErrno(int Errno, bool Reading) {
  FileError E = Failed(PosixFileStore::DosCode(Errno, Reading));
  E.IsFolder = Errno == EISDIR;
  return E;
}

}  // namespace

int PosixFileStore::OpenExisting(const std::string& Name, FileError& Err) {
#ifdef SIGXFSZ
  // Past a file size limit (ulimit -f) a write must fail and be reported,
  // not kill the program halfway through a save.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  int Fd;
  do Fd = ::open(Name.c_str(), O_RDWR | O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) Err = FromErrno(errno, false);
  return Fd;
}

int64_t PosixFileStore::ReadAt(int Handle, int64_t Offset, uint8_t* Into, size_t Size, FileError& Err) {
  size_t Got = 0;
  while (Got < Size) {
    const ssize_t N = ::pread(Handle, Into + Got, Size - Got, static_cast<off_t>(Offset + static_cast<int64_t>(Got)));
    if (N < 0) {
      if (errno == EINTR) continue;
      Err = FromErrno(errno, true);
      return -1;
    }
    if (N == 0) break;
    Got += static_cast<size_t>(N);
  }
  return static_cast<int64_t>(Got);
}

int64_t PosixFileStore::WriteAt(int Handle, int64_t Offset, const uint8_t* From, size_t Size, FileError& Err) {
  // One write, so the file is never a mix of old and new bytes unless the
  // disk itself gives out.
  ssize_t N;
  do N = ::pwrite(Handle, From, Size, static_cast<off_t>(Offset));
  while (N < 0 && errno == EINTR);
  if (N < 0) {
    Err = FromErrno(errno, false);
    return -1;
  }
  return N;
}

bool PosixFileStore::Flush(int Handle, FileError& Err) {
  int R;
  do R = ::fsync(Handle);
  while (R != 0 && errno == EINTR);
  if (R != 0) Err = FromErrno(errno, false);
  return R == 0;
}

bool PosixFileStore::StillNamed(int Handle) {
  struct stat St;
  return !(::fstat(Handle, &St) == 0 && St.st_nlink == 0);
}

bool PosixFileStore::Close(int Handle, FileError& Err) {
  // EINTR still closes the descriptor on Linux; retrying could close another.
  if (::close(Handle) != 0 && errno != EINTR) {
    Err = FromErrno(errno, false);
    return false;
  }
  return true;
}

// ---- In memory ----------------------------------------------------------------

void MemoryFileStore::Put(const std::string& Name, std::vector<uint8_t> Bytes) {
  Named[Name] = std::make_shared<std::vector<uint8_t>>(std::move(Bytes));
}

void MemoryFileStore::Remove(const std::string& Name) { Named.erase(Name); }

bool MemoryFileStore::Has(const std::string& Name) const { return Named.count(Name) != 0; }

const std::vector<uint8_t>& MemoryFileStore::Get(const std::string& Name) const {
  static const std::vector<uint8_t> None;
  const auto It = Named.find(Name);
  return It == Named.end() ? None : *It->second;
}

std::vector<uint8_t>* MemoryFileStore::Find(int Handle, FileError& Err) {
  const auto It = Open.find(Handle);
  if (It == Open.end()) {
    Err = Failed(6);
    return nullptr;
  }
  return It->second.Data.get();
}

int MemoryFileStore::OpenExisting(const std::string& Name, FileError& Err) {
  const auto It = Named.find(Name);
  if (It == Named.end()) {
    Err = Failed(2);
    return -1;
  }
  const int Handle = NextHandle++;
  Open[Handle] = OpenFile{Name, It->second};
  return Handle;
}

int64_t MemoryFileStore::ReadAt(int Handle, int64_t Offset, uint8_t* Into, size_t Size, FileError& Err) {
  const std::vector<uint8_t>* Data = Find(Handle, Err);
  if (Data == nullptr) return -1;
  if (Offset < 0) {
    Err = Failed(31);
    return -1;
  }
  const size_t From = std::min(static_cast<size_t>(Offset), Data->size());
  const size_t N = std::min(Size, Data->size() - From);
  if (N > 0) std::memcpy(Into, Data->data() + From, N);
  return static_cast<int64_t>(N);
}

int64_t MemoryFileStore::WriteAt(int Handle, int64_t Offset, const uint8_t* From, size_t Size, FileError& Err) {
  std::vector<uint8_t>* Data = Find(Handle, Err);
  if (Data == nullptr) return -1;
  if (Offset < 0) {
    Err = Failed(31);
    return -1;
  }
  size_t N = Size;
  if (SizeLimit >= 0) {
    const int64_t Room = SizeLimit - Offset;
    if (Room <= 0 && Size > 0) {
      Err = Failed(101);
      return -1;
    }
    N = std::min(N, static_cast<size_t>(std::max<int64_t>(Room, 0)));
  }
  const size_t At = static_cast<size_t>(Offset);
  if (Data->size() < At + N) Data->resize(At + N, 0);
  if (N > 0) std::memcpy(Data->data() + At, From, N);
  return static_cast<int64_t>(N);
}

bool MemoryFileStore::Flush(int Handle, FileError& Err) { return Find(Handle, Err) != nullptr; }

bool MemoryFileStore::StillNamed(int Handle) {
  const auto It = Open.find(Handle);
  if (It == Open.end()) return true;
  const auto N = Named.find(It->second.Name);
  return N != Named.end() && N->second == It->second.Data;
}

bool MemoryFileStore::Close(int Handle, FileError& Err) {
  if (Open.erase(Handle) == 0) {
    Err = Failed(6);
    return false;
  }
  return true;
}

bool ReadAll(int Fd, void* Into, size_t Size) {
  auto* At = static_cast<uint8_t*>(Into);
  while (Size > 0) {
    const ssize_t N = ::read(Fd, At, Size);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    At += N;
    Size -= static_cast<size_t>(N);
  }
  return true;
}

WholeFile ReadWholeFile(const std::string& Path, size_t Limit, std::vector<uint8_t>& Bytes,
                        const std::vector<uint8_t>& Head) {
  Bytes.clear();
  int Fd;
  do Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    const int Err = errno;
    struct stat There;
    if (::stat(Path.c_str(), &There) != 0) return WholeFile::NoSuchFile;
    errno = Err;
    return WholeFile::CannotOpen;
  }
  WholeFile Result = WholeFile::Read;
  struct stat St;
  if (::fstat(Fd, &St) != 0) {
    Result = WholeFile::CannotRead;
  } else if (!S_ISREG(St.st_mode)) {
    Result = WholeFile::NotAFile;
  } else if (St.st_size < 0 || static_cast<uint64_t>(St.st_size) > Limit) {
    Result = WholeFile::TooLarge;
  } else {
    const size_t Size = static_cast<size_t>(St.st_size);
    if (Size < Head.size()) {
      Result = WholeFile::WrongHead;
    } else {
      Bytes.resize(Head.size());
      if (!ReadAll(Fd, Bytes.data(), Head.size())) {
        Result = WholeFile::CannotRead;
      } else if (Bytes != Head) {
        Result = WholeFile::WrongHead;
      } else {
        // The size it had when looked at; a file still growing is read no further.
        Bytes.resize(Size);
        if (!ReadAll(Fd, Bytes.data() + Head.size(), Size - Head.size())) Result = WholeFile::CannotRead;
      }
    }
  }
  ::close(Fd);
  if (Result != WholeFile::Read) Bytes.clear();
  return Result;
}

bool WriteAll(int Fd, const void* Bytes, size_t Size) {
  const auto* At = static_cast<const uint8_t*>(Bytes);
  while (Size > 0) {
    const ssize_t N = ::write(Fd, At, Size);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return false;
    if (N == 0) {
      errno = ENOSPC;
      return false;
    }
    At += N;
    Size -= static_cast<size_t>(N);
  }
  return true;
}

}  // namespace Platform
