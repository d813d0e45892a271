// The file stores: POSIX files and files in memory answer alike.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "TestFiles.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;
using Platform::FileError;
using Platform::FileStore;
using Bytes = std::vector<uint8_t>;

// One store under test with a way to put a file in and see what it holds.
struct Kind {
  // Becomes the last part of the test's name, so it may hold only characters GoogleTest accepts
  // there.
  const char* Name;
  // A function and not a store, so that each test gets a new, empty one.
  std::unique_ptr<FileStore> (*Make)();
};

// Runs the same tests against either kind of store. Putting, reading and deleting files goes
// around the FileStore interface, since that can only open what exists: the helpers ask by
// dynamic_cast whether the store is the one in memory and otherwise work on real files.
class Stores : public ::testing::TestWithParam<Kind> {
 protected:
  std::unique_ptr<FileStore> Store = GetParam().Make();
  TestSupport::TempFolder Folder;

  void Put(const std::string& Name, const Bytes& Data) {
    if (auto* M = dynamic_cast<Platform::MemoryFileStore*>(Store.get()))
      M->Put(Name, Data);
    else
      TestSupport::WriteFile(Name, Data);
  }
  // Needs no handle, so a write is checked without relying on the store's own ReadAt.
  Bytes Held(const std::string& Name) {
    if (auto* M = dynamic_cast<Platform::MemoryFileStore*>(Store.get())) return M->Get(Name);
    return TestSupport::ReadFile(Name);
  }
  void Drop(const std::string& Name) {
    if (auto* M = dynamic_cast<Platform::MemoryFileStore*>(Store.get()))
      M->Remove(Name);
    else
      fs::remove(Name);
  }
};

TEST_P(Stores, MissingFileIsNotFoundAndNeverCreated) {
  FileError Err;
  EXPECT_EQ(Store->OpenExisting("absent", Err), -1);
  EXPECT_EQ(Err.Code, 2);
  // A name that does not exist reads as empty, so this would notice a file created with contents
  // by the failed open.
  EXPECT_TRUE(Held("absent").empty());
}

TEST_P(Stores, ReadsAndWritesAtOffsets) {
  Put("f", {1, 2, 3, 4, 5});
  FileError Err;
  const int H = Store->OpenExisting("f", Err);
  ASSERT_GE(H, 0);
  uint8_t Got[8] = {};
  // Eight bytes are asked for from offset 1 of a five-byte file. The four that remain are a valid
  // short read, not an error.
  EXPECT_EQ(Store->ReadAt(H, 1, Got, 8, Err), 4) << "fewer only at the end";
  EXPECT_EQ(Bytes(Got, Got + 4), (Bytes{2, 3, 4, 5}));
  const uint8_t New[] = {9, 9};
  // Offset 4 is the last byte, so the first 9 replaces the 5 and the second makes the file one
  // byte longer.
  EXPECT_EQ(Store->WriteAt(H, 4, New, 2, Err), 2);
  EXPECT_TRUE(Store->Flush(H, Err));
  EXPECT_EQ(Held("f"), (Bytes{1, 2, 3, 4, 9, 9}));
  EXPECT_TRUE(Store->StillNamed(H));
  EXPECT_TRUE(Store->Close(H, Err));
  EXPECT_EQ(Err.Code, 0);
}

// This is how POSIX treats a file removed while open: the name goes at once, the contents stay
// until the last handle is closed. The store in memory has to behave the same.
TEST_P(Stores, AFileDeletedUnderItsNameKeepsItsBytesButLosesTheName) {
  Put("f", {7, 7});
  FileError Err;
  const int H = Store->OpenExisting("f", Err);
  ASSERT_GE(H, 0);
  Drop("f");
  EXPECT_FALSE(Store->StillNamed(H));
  uint8_t Got[2] = {};
  EXPECT_EQ(Store->ReadAt(H, 0, Got, 2, Err), 2);
  EXPECT_EQ(Got[1], 7);
  Store->Close(H, Err);
}

const Kind Kinds[] = {
    {"Posix", [] { return std::unique_ptr<FileStore>(new Platform::PosixFileStore); }},
    {"Memory", [] { return std::unique_ptr<FileStore>(new Platform::MemoryFileStore); }},
};
// Each TEST_P above runs once per entry, under names such as
// Both/Stores.ReadsAndWritesAtOffsets/Memory.
INSTANTIATE_TEST_SUITE_P(Both, Stores, ::testing::ValuesIn(Kinds),
                         [](const ::testing::TestParamInfo<Kind>& I) { return std::string(I.param.Name); });

TEST(MemoryFiles, APutUnderAnOpenFilesNameReplacesIt) {
  Platform::MemoryFileStore M;
  M.Put("f", {1});
  FileError Err;
  const int H = M.OpenExisting("f", Err);
  // Makes a new file under the name instead of changing the old one's bytes, so H still leads to
  // the file holding 1.
  M.Put("f", {2});
  EXPECT_FALSE(M.StillNamed(H));
  const uint8_t New[] = {3};
  // Lands in the replaced file, which no longer has a name; Get must therefore still find the 2.
  M.WriteAt(H, 0, New, 1, Err);
  EXPECT_EQ(M.Get("f"), Bytes{2}) << "the open file is the old one";
}

TEST(MemoryFiles, SizeLimitCutsAWriteShortThenRefusesIt) {
  Platform::MemoryFileStore M;
  M.Put("f", {});
  M.SetSizeLimit(3);
  FileError Err;
  const int H = M.OpenExisting("f", Err);
  const uint8_t New[] = {1, 2, 3, 4, 5};
  // With a limit of 3, a write of five bytes at offset 0 stores three and reports that number. The
  // next one starts at the limit, has no room for even one byte and fails.
  EXPECT_EQ(M.WriteAt(H, 0, New, 5, Err), 3);
  EXPECT_EQ(M.WriteAt(H, 3, New, 1, Err), -1);
  EXPECT_EQ(Err.Code, 101);
  EXPECT_EQ(M.Get("f"), (Bytes{1, 2, 3}));
}

TEST(MemoryFiles, ClosedOrUnknownHandleIsInvalid) {
  Platform::MemoryFileStore M;
  M.Put("f", {1});
  FileError Err;
  const int H = M.OpenExisting("f", Err);
  EXPECT_TRUE(M.Close(H, Err));
  EXPECT_EQ(M.OpenCount(), 0);
  uint8_t B = 0;
  // The number was valid a moment ago, so the store must notice that it is closed; closing it a
  // second time is refused likewise.
  EXPECT_EQ(M.ReadAt(H, 0, &B, 1, Err), -1);
  EXPECT_EQ(Err.Code, 6);
  EXPECT_FALSE(M.Close(H, Err));
}

TEST(FileStoreChoice, SetFileStoreChoosesAndNullGoesBack) {
  TestSupport::BindOwnCore();
  FileStore* Own = &Platform::Files();
  Platform::MemoryFileStore M;
  Platform::SetFileStore(&M);
  EXPECT_EQ(&Platform::Files(), &M);
  // Also needed for cleaning up: M is a local, and the core must not go on pointing to it.
  Platform::SetFileStore(nullptr);
  EXPECT_EQ(&Platform::Files(), Own);
  EXPECT_NE(dynamic_cast<Platform::PosixFileStore*>(Own), nullptr) << "a desktop build's own store is POSIX files";
}

}  // namespace

namespace {

TEST(WholeFile, ReadsOnlyARegularFileWithinTheLimitThatStartsWithTheHead) {
  TestSupport::TempFolder Here;
  const std::vector<uint8_t> Ten{'R', 'S', 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_TRUE(TestSupport::WriteFile("ten", Ten));
  fs::create_directory("folder");
  // No one ever writes to this fifo, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);  // opened for reading it would block
  using Platform::WholeFile;
  // LongHead is one byte longer than the file, so it must be refused without comparing past the
  // file's end.
  const std::vector<uint8_t> Head{'R', 'S'}, OtherHead{'R', 'X'}, LongHead(11, 'R');
  struct Case {
    const char* Path;
    // The limit is inclusive: the ten-byte file is read with a limit of 10 and too large with 9.
    size_t Limit;
    std::vector<uint8_t> Head;
    WholeFile Outcome;
  } const Cases[] = {
      {"ten", 10, {}, WholeFile::Read},
      {"ten", 10, Head, WholeFile::Read},
      {"ten", 9, {}, WholeFile::TooLarge},
      {"ten", 10, OtherHead, WholeFile::WrongHead},
      {"ten", 20, LongHead, WholeFile::WrongHead},
      {"folder", 10, {}, WholeFile::NotAFile},
      {"fifo", 10, {}, WholeFile::NotAFile},
      {"missing", 10, {}, WholeFile::NoSuchFile},
      {"ten/inside", 10, {}, WholeFile::NoSuchFile},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Path) + " limit " + std::to_string(C.Limit));
    // Starts with three old bytes, so the check below shows that success replaces them and any
    // failure empties the vector.
    std::vector<uint8_t> Out{1, 2, 3};
    EXPECT_EQ(Platform::ReadWholeFile(C.Path, C.Limit, Out, C.Head), C.Outcome);
    EXPECT_EQ(Out, C.Outcome == WholeFile::Read ? Ten : std::vector<uint8_t>{});
  }
}

}  // namespace

namespace {

// Each message comes back from its own read, so a read loop is needed to
// get past the first.
TEST(ReadAll, ReadsAcrossShortReadsAndFailsWhenTheDescriptorEndsSooner) {
  struct Case {
    const char* Name;
    std::vector<std::string> Messages;
    size_t Size;
    bool Whole;
  } const Cases[] = {
      {"two messages, all asked for", {"abc", "def"}, 6, true},
      {"one message, more asked for", {"abc"}, 6, false},
      {"nothing there, nothing asked for", {}, 0, true},
      {"nothing there, a byte asked for", {}, 1, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Ends[2];
    // SOCK_SEQPACKET keeps message borders, so one read never returns more than one message. A
    // stream socket could hand over both at once and leave the loop untested.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, Ends), 0);
    std::string Sent;
    for (const std::string& M : C.Messages) {
      ASSERT_EQ(::write(Ends[1], M.data(), M.size()), static_cast<ssize_t>(M.size()));
      Sent += M;
    }
    ::close(Ends[1]);
    std::string Got(C.Size, '\0');
    // The writing end is closed by now, so a read after the last message reports the end instead
    // of waiting. With "abc" sent and six bytes asked for, that end comes after three and the call
    // must fail.
    EXPECT_EQ(Platform::ReadAll(Ends[0], Got.data(), C.Size), C.Whole);
    // After a failure the buffer may be partly filled, and its contents are not checked.
    if (C.Whole) {
      EXPECT_EQ(Got, Sent.substr(0, C.Size));
    }
    ::close(Ends[0]);
  }
  char Byte = 0;
  EXPECT_FALSE(Platform::ReadAll(-1, &Byte, 1)) << "a descriptor that is not open";
}

}  // namespace
