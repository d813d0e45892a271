// The top-list file against real files in a temporary folder, and the rules
// that decide who enters the list.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Harness.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Five records spelled out byte by byte. Scores above 255 show the byte
// order; bytes after a name's length are junk that must not count.
const Bytes Fixture = {
    12, 'A', 'n',  'n', 'i', 'e', ' ', 'O', 'a', 'k', 'l', 'e', 'y', 0,   0x34, 0x12,  // 4660
    6,  'J', 0x81, 'r', 'g', 'e', 'n', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 0x2C, 0x01,  // 300
    13, 'C', 'a',  'l', 'a', 'm', 'i', 't', 'y', ' ', 'J', 'a', 'n', 'e', 0xFF, 0x00,  // 255
    0,  'g', 'h',  'o', 's', 't', 0,   0,   0,   0,   0,   0,   0,   0,   0x00, 0x01,  // 256, no name
    3,  'B', 'o',  'b', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0x07, 0x00,  // 7
};

Bytes ReadAll(const char* Path) { return TestSupport::ReadFile(Path); }
void WriteAll(const char* Path, const Bytes& Data) { TestSupport::WriteFile(Path, Data); }

Engine::TTop Entry(const std::string& Name, uint16_t Score) {
  Engine::TTop T{};
  T.NameLen = static_cast<uint8_t>(Name.size());
  std::memcpy(T.Name, Name.data(), Name.size());
  T.Score = Score;
  return T;
}

class ToplistFile : public Harness::GameTest {
 protected:
  // Whatever "Toplist.tpl" is now (file, folder, link) goes.
  static void Clear() { fs::remove_all(Engine::TopFileName); }
};

TEST_F(ToplistFile, LoadsRecordsWrittenByteByByte) {
  WriteAll("Toplist.tpl", Fixture);
  Engine::OpenToplist();
  ASSERT_GE(Engine::State().TopFile, 0);
  struct {
    std::string Name;
    uint16_t Score;
  } const Want[] = {{"Annie Oakley", 4660}, {"J\x81rgen", 300}, {"Calamity Jane", 255}, {"", 256}, {"Bob", 7}};
  for (int K = 0; K < Engine::TopCount; ++K) {
    SCOPED_TRACE(K);
    EXPECT_EQ(Engine::TopName(Engine::State().Toplist[K]), Want[K].Name);
    EXPECT_EQ(Engine::State().Toplist[K].Score, Want[K].Score);
  }
}

TEST_F(ToplistFile, SaveWritesTheSameLayoutWithZerosAfterNames) {
  WriteAll("Toplist.tpl", Fixture);
  Engine::OpenToplist();
  Engine::State().Toplist[4] = Entry("Zo\xEB", 0xABCD);
  Engine::SaveToplist();

  Bytes Want = Fixture;
  // Record 2's junk after "Jürgen" and record 4's after its empty name are not kept.
  std::fill(Want.begin() + 16 + 7, Want.begin() + 16 + 14, 0);
  std::fill(Want.begin() + 48 + 1, Want.begin() + 48 + 14, 0);
  const Bytes Last = {3, 'Z', 'o', 0xEB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xAB};
  std::copy(Last.begin(), Last.end(), Want.begin() + 64);
  EXPECT_EQ(ReadAll("Toplist.tpl"), Want);

  // And the file reads back as what was in memory.
  Engine::TTop Before[Engine::TopCount];
  std::memcpy(Before, Engine::State().Toplist, sizeof Before);
  std::memset(Engine::State().Toplist, 0, sizeof Engine::State().Toplist);
  Engine::LoadToplist();
  for (int K = 0; K < Engine::TopCount; ++K) {
    SCOPED_TRACE(K);
    EXPECT_EQ(Engine::TopName(Engine::State().Toplist[K]), Engine::TopName(Before[K]));
    EXPECT_EQ(Engine::State().Toplist[K].Score, Before[K].Score);
  }
}

TEST_F(ToplistFile, BytesAfterTheFifthRecordAreLeftAlone) {
  Bytes Data = Fixture;
  const Bytes Tail = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Data.insert(Data.end(), Tail.begin(), Tail.end());
  WriteAll("Toplist.tpl", Data);
  Engine::OpenToplist();
  Engine::InsertTop(Entry("New", 5000));
  Engine::SaveToplist();
  const Bytes After = ReadAll("Toplist.tpl");
  ASSERT_EQ(After.size(), 96u);
  EXPECT_EQ(Bytes(After.begin() + 80, After.end()), Tail);
  EXPECT_EQ(After[0], 3);  // the new best entry is on disk
}

TEST_F(ToplistFile, NameLengthAboveThirteenStaysInsideItsRecord) {
  Bytes Data = Fixture;
  Data[0] = 200;  // damaged length byte of record 1
  WriteAll("Toplist.tpl", Data);
  Engine::OpenToplist();
  EXPECT_EQ(Engine::TopName(Engine::State().Toplist[0]), std::string("Annie Oakley\0", 13));
  EXPECT_EQ(Engine::TopName(Engine::State().Toplist[1]), "J\x81rgen");
  Engine::SaveToplist();
  const Bytes After = ReadAll("Toplist.tpl");
  EXPECT_EQ(After[0], 13);  // written back as a valid record
  EXPECT_EQ(Bytes(After.begin() + 1, After.begin() + 16), Bytes(Fixture.begin() + 1, Fixture.begin() + 16));
}

// Who enters, and where, from a list with two equal scores in it.
TEST_F(ToplistFile, QualificationAndInsertion) {
  struct Case {
    const char* What;
    uint16_t Score;
    bool Enters;
    const char* Order;  // names of ranks 1..5 afterwards
  } const Cases[] = {
      {"equal to the fifth", 100, false, "ABCDE"},
      {"one above the fifth", 101, true, "ABCDN"},
      {"equal to the best", 500, true, "ANBCD"},
      {"above all", 501, true, "NABCD"},
      {"in the middle", 350, true, "ABNCD"},
      {"equal to two in the middle", 300, true, "ABCDN"},
      {"zero", 0, false, "ABCDE"},
  };
  const Bytes List = {
      1, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0x01,  // 500
      1, 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x01,  // 400
      1, 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01,  // 300
      1, 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01,  // 300
      1, 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0x00,  // 100
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteAll("Toplist.tpl", List);
    Engine::CloseToplist();
    Engine::OpenToplist();
    EXPECT_EQ(Engine::Qualifies(C.Score), C.Enters);
    if (Engine::Qualifies(C.Score)) {
      Engine::InsertTop(Entry("N", C.Score));
      Engine::SaveToplist();
    }
    // Memory and file agree, and the dropped fifth is gone from both.
    for (int Pass = 0; Pass < 2; ++Pass) {
      std::string Names;
      for (const Engine::TTop& T : Engine::State().Toplist) Names += Engine::TopName(T);
      EXPECT_EQ(Names, C.Order) << (Pass == 0 ? "in memory" : "in the file");
      for (int K = 1; K < Engine::TopCount; ++K)
        EXPECT_GE(Engine::State().Toplist[K - 1].Score, Engine::State().Toplist[K].Score);
      Engine::LoadToplist();
    }
  }
}

// ---- Failures: each ends the program with its code and tells how to fix it.

// Reported by the dying child: had graphics been opened?
void ReportGraphics() { std::fprintf(stderr, "[graphics %s]\n", Platform::GraphicsOpen() ? "opened" : "never opened"); }

TEST_F(ToplistFile, FailuresEndTheProgramWithTheirCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Bytes Short(Fixture.begin(), Fixture.begin() + 79);
  struct Case {
    const char* What;
    std::function<void()> Arrange;  // runs in the test, before the child starts
    std::function<void()> Act;      // runs in the child
    int Code;
    const char* Stderr;
  } const Cases[] = {
      {"missing file: stops before graphics", [] {},
       [] {
         std::atexit(ReportGraphics);
         Engine::InitProgram();
       },
       2,
       "^Runtime error 2 at open of Toplist\\.tpl\\.\n"
       "Copy the initial list, the game's data/Toplist\\.tpl, into this folder\\.\n"
       "\\[graphics never opened\\]\n$"},
      // The program block names the installed list.
      {"missing file, the list's place known", [] {},
       [] {
         Engine::State().InitialListSource = "the list from /opt/x/Toplist.tpl";
         Engine::OpenToplist();
       },
       2,
       "^Runtime error 2 at open of Toplist\\.tpl\\.\nCopy the list from /opt/x/Toplist\\.tpl into this folder\\.\n$"},
      {"dangling link", [] { fs::create_symlink("nowhere/Toplist.tpl", "Toplist.tpl"); }, [] { Engine::OpenToplist(); },
       2, "^Runtime error 2 at open of Toplist\\.tpl\\.\nCopy the initial list"},
      {"79 bytes", [&] { WriteAll("Toplist.tpl", Short); }, [] { Engine::OpenToplist(); }, 100,
       "^Runtime error 100 at read of Toplist\\.tpl\\.\nToplist\\.tpl is shorter than its five 16-byte records"},
      {"empty file", [] { WriteAll("Toplist.tpl", {}); }, [] { Engine::OpenToplist(); }, 100,
       "^Runtime error 100 at read of Toplist\\.tpl\\."},
      {"a folder named Toplist.tpl", [] { fs::create_directory("Toplist.tpl"); }, [] { Engine::OpenToplist(); }, 5,
       "^Runtime error 5 at open of Toplist\\.tpl\\.\nToplist\\.tpl here is a folder, not a file"},
      {"full disk", [] { fs::create_symlink("/dev/full", "Toplist.tpl"); },
       [] {
         Engine::OpenToplist();  // reads zeros
         Engine::InsertTop(Entry("Ann", 10));
         Engine::SaveToplist();
       },
       101, "^Runtime error 101 at write of Toplist\\.tpl\\.\nThe disk is full"},
      // The size limit also cuts the captured stderr after 79 bytes: enough
      // for the first line and the start of the hint.
      {"file may not grow past 79 bytes: a short write", [] { WriteAll("Toplist.tpl", Fixture); },
       [] {
         Engine::OpenToplist();
         signal(SIGXFSZ, SIG_IGN);
         const rlimit Limit{79, 79};
         if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) _exit(77);
         Engine::SaveToplist();
       },
       101, "^Runtime error 101 at write of Toplist\\.tpl\\.\nThe disk is full"},
      {"the list deleted while the game ran", [] { WriteAll("Toplist.tpl", Fixture); },
       [] {
         Engine::OpenToplist();
         fs::remove("Toplist.tpl");
         Engine::InsertTop(Entry("Ann", 5000));
         Engine::SaveToplist();
       },
       2, "^Runtime error 2 at write of Toplist\\.tpl\\.\nToplist\\.tpl was deleted or replaced while the game ran"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Clear();
    C.Arrange();
    EXPECT_EXIT(C.Act(), ::testing::ExitedWithCode(C.Code), C.Stderr);
  }
}

TEST_F(ToplistFile, SaveCutShortLeavesTheOldListWhole) {
  WriteAll("Toplist.tpl", Fixture);
  EXPECT_EXIT(
      {
        Engine::OpenToplist();
        Engine::InsertTop(Entry("Ann", 5000));
        rlimit Limit;
        Limit.rlim_cur = Limit.rlim_max = 60;  // the write stops after 60 of 80 bytes
        if (setrlimit(RLIMIT_FSIZE, &Limit) != 0) _exit(77);
        Engine::SaveToplist();
      },
      ::testing::ExitedWithCode(101), "^Runtime error 101 at write");
  EXPECT_EQ(TestSupport::ReadFile("Toplist.tpl"), Fixture) << "never a mix of old and new records";
}

TEST_F(ToplistFile, ReadOnlyFileIsAccessDenied) {
  if (!TestSupport::CanDropRootInChild()) GTEST_SKIP() << "running as root, and root may write a read-only file";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteAll("Toplist.tpl", Fixture);
  fs::permissions("Toplist.tpl", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(Dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EXIT(
      {
        TestSupport::DropRoot();
        Engine::OpenToplist();
      },
      ::testing::ExitedWithCode(5), "^Runtime error 5 at open of Toplist\\.tpl\\.\nMake Toplist\\.tpl writable");
}

TEST_F(ToplistFile, CloseLeavesNoDescriptorAndMayBeRepeated) {
  WriteAll("Toplist.tpl", Fixture);
  Engine::OpenToplist();
  const int Fd = Engine::State().TopFile;
  ASSERT_GE(Fd, 0);
  Engine::CloseToplist();
  EXPECT_EQ(Engine::State().TopFile, -1);
  EXPECT_EQ(fcntl(Fd, F_GETFD), -1);  // really closed
  Engine::CloseToplist();
  EXPECT_EQ(Engine::State().TopFile, -1);
}

// The same rules on files held in memory: nothing on disk is read or
// written, and a save's failures end the program with the same codes.
class ToplistInMemory : public Harness::GameTest {
 protected:
  Platform::MemoryFileStore Memory;
  void SetUp() override {
    Harness::GameTest::SetUp();
    Memory.Put(Engine::TopFileName, Fixture);
    Platform::SetFileStore(&Memory);
  }
  void TearDown() override {
    Engine::CloseToplist();
    Platform::SetFileStore(nullptr);
    Harness::GameTest::TearDown();
  }
};

TEST_F(ToplistInMemory, LoadsAndSavesWithoutTouchingTheDisk) {
  const Bytes OnDisk = ReadAll("Toplist.tpl");
  Engine::OpenToplist();
  EXPECT_EQ(Engine::TopName(Engine::State().Toplist[0]), "Annie Oakley");
  Engine::InsertTop(TestSupport::Entry("New", 5000));
  Engine::SaveToplist();
  const Bytes& Saved = Memory.Get(Engine::TopFileName);
  ASSERT_EQ(Saved.size(), 80u);
  EXPECT_EQ(Bytes(Saved.begin(), Saved.begin() + 16),
            (Bytes{3, 'N', 'e', 'w', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x13}));
  EXPECT_EQ(ReadAll("Toplist.tpl"), OnDisk);
  Engine::CloseToplist();
  EXPECT_EQ(Memory.OpenCount(), 0);
}

TEST_F(ToplistInMemory, FailuresEndTheProgramWithTheirCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Memory.Remove(Engine::TopFileName);
        Engine::OpenToplist();
      },
      ::testing::ExitedWithCode(2), "^Runtime error 2 at open of Toplist\\.tpl\\.\nCopy the initial list");
  EXPECT_EXIT(
      {
        Memory.Put(Engine::TopFileName, Bytes(Fixture.begin(), Fixture.begin() + 79));
        Engine::OpenToplist();
      },
      ::testing::ExitedWithCode(100), "^Runtime error 100 at read of Toplist\\.tpl\\.");
  EXPECT_EXIT(
      {
        Engine::OpenToplist();
        Memory.Remove(Engine::TopFileName);
        Engine::InsertTop(TestSupport::Entry("Ann", 5000));
        Engine::SaveToplist();
      },
      ::testing::ExitedWithCode(2), "^Runtime error 2 at write of Toplist\\.tpl\\.\nToplist\\.tpl was deleted");
}

// Set while a child saves into memory: its exit checks what the list holds.
const Platform::MemoryFileStore* Watched = nullptr;

TEST_F(ToplistInMemory, SaveCutShortLeavesTheOldListWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Engine::OpenToplist();
  Memory.SetSizeLimit(60);  // the write stops after 60 of 80 bytes
  Engine::InsertTop(TestSupport::Entry("Ann", 5000));
  Watched = &Memory;
  // The child's memory is its own: a list that is not the old one changes
  // its exit code.
  EXPECT_EXIT(
      {
        std::atexit([] {
          if (Watched->Get(Engine::TopFileName) != Fixture) _exit(99);
        });
        Engine::SaveToplist();
      },
      ::testing::ExitedWithCode(101), "^Runtime error 101 at write of Toplist\\.tpl\\.\nThe disk is full");
  Watched = nullptr;
}

}  // namespace
