// Files the game keeps (the top list): opened by name, read and written at
// offsets, flushed to storage. A store is chosen at run time: POSIX files on
// the desktop, the page's storage in the browser, or files held in memory
// (tests, replays) so that nothing on disk is touched.
//
// Failures come back as the DOS error code of the situation:
//   2 file not found, 3 path not found, 4 too many open files,
//   5 access denied (also: the name is a folder), 6 invalid handle,
//   8 not enough memory, 29 write fault, 30 read fault, 31 general failure,
//   101 the disk or the file cannot take the bytes (a full disk, a size limit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct FileError {
  int Code = 0;           // 0: no failure
  bool IsFolder = false;  // the name is a folder (Code 5)
};

class FileStore {
 public:
  virtual ~FileStore() = default;
  // Opens an existing file for reading and writing: a handle (>= 0), or -1
  // with Err set. Never creates a file.
  virtual int OpenExisting(const std::string& Name, FileError& Err) = 0;
  // Up to Size bytes from Offset: the count read, fewer only at the file's
  // end; -1 with Err set.
  virtual int64_t ReadAt(int Handle, int64_t Offset, uint8_t* Into, size_t Size, FileError& Err) = 0;
  // Size bytes at Offset: the count written, fewer when the disk or the
  // file's size limit stopped it; -1 with Err set when nothing was written.
  virtual int64_t WriteAt(int Handle, int64_t Offset, const uint8_t* From, size_t Size, FileError& Err) = 0;
  // Waits until what was written is in storage; false with Err set.
  virtual bool Flush(int Handle, FileError& Err) = 0;
  // False once the file was deleted or replaced under its name.
  virtual bool StillNamed(int Handle) = 0;
  // False with Err set; the handle is gone either way.
  virtual bool Close(int Handle, FileError& Err) = 0;
};

// The store the game's files go through now. Platform::Reset leaves the
// choice as it is, so a run can be given its store before it starts.
FileStore& Files();
// nullptr: the build's own (POSIX files, or the browser's storage).
void SetFileStore(FileStore* Store);
// The program's main names the build's own store when it is not POSIX files.
void SetBuildFileStore(FileStore* Store);

// POSIX files, relative names from the current folder. A write past the
// size limit (ulimit -f) fails and is reported instead of killing the
// program with SIGXFSZ.
class PosixFileStore : public FileStore {
 public:
  int OpenExisting(const std::string& Name, FileError& Err) override;
  int64_t ReadAt(int Handle, int64_t Offset, uint8_t* Into, size_t Size, FileError& Err) override;
  int64_t WriteAt(int Handle, int64_t Offset, const uint8_t* From, size_t Size, FileError& Err) override;
  bool Flush(int Handle, FileError& Err) override;
  bool StillNamed(int Handle) override;
  bool Close(int Handle, FileError& Err) override;
  // errno to the DOS error code of the same situation, for reading or not.
  static int DosCode(int Errno, bool Reading);
};

// Files held in memory. An open file keeps its bytes when Put or Remove
// replaces or drops its name, as an open POSIX file does.
class MemoryFileStore : public FileStore {
 public:
  void Put(const std::string& Name, std::vector<uint8_t> Bytes);
  void Remove(const std::string& Name);
  bool Has(const std::string& Name) const;
  // The bytes under Name now; an empty list when there is no such file.
  const std::vector<uint8_t>& Get(const std::string& Name) const;
  // Writes stop after this many bytes of file size (a full disk); -1: none.
  void SetSizeLimit(int64_t Bytes) { SizeLimit = Bytes; }
  // Handles open now.
  int OpenCount() const { return static_cast<int>(Open.size()); }

  int OpenExisting(const std::string& Name, FileError& Err) override;
  int64_t ReadAt(int Handle, int64_t Offset, uint8_t* Into, size_t Size, FileError& Err) override;
  int64_t WriteAt(int Handle, int64_t Offset, const uint8_t* From, size_t Size, FileError& Err) override;
  bool Flush(int Handle, FileError& Err) override;
  bool StillNamed(int Handle) override;
  bool Close(int Handle, FileError& Err) override;

 private:
  using Shared = std::shared_ptr<std::vector<uint8_t>>;
  struct OpenFile {
    std::string Name;
    Shared Data;
  };
  std::vector<uint8_t>* Find(int Handle, FileError& Err);
  std::map<std::string, Shared> Named;
  std::map<int, OpenFile> Open;
  int NextHandle = 0;
  int64_t SizeLimit = -1;
};

// What reading a whole file came to.
enum class WholeFile {
  Read,
  NoSuchFile,  // nothing is there to look at (no file, no way to it)
  NotAFile,    // a folder, a FIFO, a device
  TooLarge,
  WrongHead,   // it does not start with the bytes asked for
  CannotOpen,  // it is there but cannot be opened; errno says why
  CannotRead,
};

// The regular file at Path into Out, when it holds at most Limit bytes and
// starts with Head. Nothing is read from what is not a regular file (a FIFO
// or a device could block or never end), nothing past the head of a file too
// large or not starting with Head, and of a file still growing no more than
// it held when looked at: never more than Limit bytes. Out is empty unless
// the file was read.
WholeFile ReadWholeFile(const std::string& Path, size_t Limit, std::vector<uint8_t>& Out,
                        const std::vector<uint8_t>& Head = {});

// Reads exactly Size bytes from the descriptor, again where a signal cut a
// read short; false when it ends sooner or a read fails.
bool ReadAll(int Fd, void* Into, size_t Size);

// Writes all Size bytes to the descriptor, again where a signal cut a write
// short; false with errno set (ENOSPC where the system took nothing).
bool WriteAll(int Fd, const void* Bytes, size_t Size);

}  // namespace Platform
