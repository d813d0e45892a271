// The --stats command on folders of files a stand-in reader knows: what it
// reads, skips and refuses, and that a picture it cannot write whole leaves
// the old one alone. (Real replays: ReplayStatsTest.)
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "stats/Chart.h"
#include "stats/Stats.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the replay reader: a file holding a key of Known() is that
// game, anything else is refused.
std::map<std::string, Stats::TGameFacts>& Known() {
  // Built on first use and shared by the tests in this process, so a test that depends on its
  // content clears it first.
  static std::map<std::string, Stats::TGameFacts> Games;
  return Games;
}

// The whole content of the file is the key, so one extra newline makes it unknown. On refusal only
// Why is set and Facts stays as it was.
bool ReadKnown(const std::string& Path, Stats::TGameFacts& Facts, std::string& Why) {
  std::ifstream In(Path);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const auto It = Known().find(Text);
  if (It == Known().end()) {
    Why = "not a recorded game";
    return false;
  }
  Facts = It->second;
  return true;
}

class CommandTest : public Harness::GameTest {
 protected:
  std::ostringstream Out, Err;
  Stats::TCharts Drawn;

  // Out and Err are appended to, so a test that runs the command twice must empty them between. No
  // paths means the folder replays under the current directory.
  int Run(const std::vector<std::string>& Paths) { return Stats::Main(Paths, Out, Err, ReadKnown, &Drawn); }

  // The unnamed stream closes at the end of its statement, so the text is in the file before a
  // later Run reads it.
  static void Write(const fs::path& Path, const std::string& Text) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path) << Text;
  }
};

TEST_F(CommandTest, FilesAndFoldersNamedTogether) {
  Known().clear();
  Known()["one"] = Stats::TGameFacts{};
  Known()["one"].Score = 7;
  Write(Dir / "x" / "one", "one");
  Write(Dir / "y" / "one", "one");
  Write(Dir / "y" / "junk", "junk");
  EXPECT_EQ(Run({"x/one", "y"}), 0);
  EXPECT_EQ(Err.str(), "Skipped y/junk: not a recorded game\n");
  // Two files with the same name and content in different folders count as two games: 7 + 7 = 14.
  EXPECT_NE(Out.str().find("  All  2 games                 14 "), std::string::npos) << Out.str();
}

TEST_F(CommandTest, HiddenFilesAreLeftOutAndSameSecondGamesKeepTheirOrder) {
  Known().clear();
  for (int Score : {1, 2, 10}) {
    Known()[std::to_string(Score)] = Stats::TGameFacts{};
    Known()[std::to_string(Score)].Score = static_cast<uint16_t>(Score);
  }
  // Plain byte order would give 10, 2, 1, since '-' sorts before '.' and '1' before '2'. The
  // expected 1, 2, 10 needs the suffix compared as a number.
  Write(Dir / "replays" / "ringshot-2026-12-22-080000.replay", "1");
  Write(Dir / "replays" / "ringshot-2026-12-22-080000-2.replay", "2");
  Write(Dir / "replays" / "ringshot-2026-12-22-080000-10.replay", "10");
  // Its text is no known game, so reading it would add a Skipped line; the empty Err below shows
  // it was passed over.
  Write(Dir / "replays" / ".ringshot-2026-12-22-080001.part", "being written");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Err.str(), "");
  EXPECT_EQ(Drawn.Scores, (std::vector<uint32_t>{1, 2, 10}));
}

TEST_F(CommandTest, EmptyFolderSaysSoAndSucceeds) {
  fs::create_directories(Dir / "replays");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Out.str(), "No recorded games in replays.\n");
  EXPECT_EQ(Err.str(), "");
  EXPECT_FALSE(fs::exists(Dir / "ringshot-stats.png"));
}

TEST_F(CommandTest, RefusedWithoutOutput) {
  Known().clear();
  Write(Dir / "replays" / "junk", "junk");
  const struct {
    std::vector<std::string> Paths;
    std::string Err;
  } Cases[] = {
      {{"nowhere"}, "No such file or folder: nowhere\n"},
      {{"replays", "gone.rsr"}, "No such file or folder: gone.rsr\n"},
      {{"replays"}, "Skipped replays/junk: not a recorded game\nNone of the 1 file is a recorded game.\n"},
  };
  for (const auto& C : Cases) {
    Out.str("");
    Err.str("");
    EXPECT_EQ(Run(C.Paths), 1) << C.Err;
    EXPECT_EQ(Err.str(), C.Err);
    EXPECT_EQ(Out.str(), "");
  }
  EXPECT_FALSE(fs::exists(Dir / "ringshot-stats.png"));
}

// A picture cut short, by a file size limit or a full disk: exit 1 after
// the table, one line naming the cause, the old picture as it was and no
// temporary file left.
class PictureCutShortTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Known().clear();
    Known()["one"] = Stats::TGameFacts{};
  }

  // Place must be the current directory, where the picture goes; the replays are therefore named
  // by their full path.
  void ExpectRefusedAndOldKept(const fs::path& Place, const std::string& Cause) {
    EXPECT_EQ(Run({(Dir / "replays").string()}), 1);
    EXPECT_NE(Out.str().find("  All  1 game "), std::string::npos) << Out.str();
    EXPECT_EQ(Err.str(), "No picture: cannot write ringshot-stats.png: " + Cause + "\n");
    std::ifstream Old(Place / "ringshot-stats.png");
    const std::string Text((std::istreambuf_iterator<char>(Old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Text, "the old picture");
    std::set<std::string> Names;
    for (const fs::directory_entry& E : fs::directory_iterator(Place)) Names.insert(E.path().filename().string());
    // Only the full disk test leaves this file; otherwise erasing it does nothing.
    Names.erase("filler");
    EXPECT_EQ(Names, (std::set<std::string>{"ringshot-stats.png"}));
  }
};

TEST_F(PictureCutShortTest, ByAFileSizeLimit) {
  Write(Dir / "replays" / "one", "one");
  const fs::path Pictures = Dir / "pictures";
  Write(Pictures / "ringshot-stats.png", "the old picture");
  fs::current_path(Pictures);
  rlimit Before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Before), 0);
  rlimit Small = Before;
  // Only the soft limit drops, so it can be raised again without privileges. A write past it also
  // raises SIGXFSZ, which kills the process by default; the error text is reached only if that
  // signal does not.
  Small.rlim_cur = 4096;  // far below any picture
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  ExpectRefusedAndOldKept(Pictures, "File too large");
  // Reached even when a check in the helper fails, since those are EXPECTs and do not leave the
  // test.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Before), 0);
  fs::current_path(Dir);
}

TEST_F(PictureCutShortTest, ByAFullDisk) {
  Write(Dir / "replays" / "one", "one");
  const fs::path Disk = Dir / "disk";
  fs::create_directories(Disk);
  if (::mount("ringshot-test", Disk.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs (needs root): " << std::strerror(errno);
  // Let go of even when a check below fails.
  const std::unique_ptr<const char, void (*)(const char*)> Mounted(
      Disk.c_str(), [](const char* Path) { ::umount2(Path, MNT_DETACH); });
  // Written before the filler, while there is still room.
  Write(Disk / "ringshot-stats.png", "the old picture");
  {
    std::ofstream Filler(Disk / "filler", std::ios::binary);
    const std::string Block(4096, 'x');
    // Flushing each block makes a full disk show at once instead of staying in the buffer. 256k
    // holds at most 64 blocks of 4096 bytes, so the loop ends soon.
    while (Filler.write(Block.data(), static_cast<std::streamsize>(Block.size())) && Filler.flush()) {
    }
  }
  fs::current_path(Disk);
  ExpectRefusedAndOldKept(Disk, "No space left on device");
  // Leaves the disk before Mounted detaches it at the end of the test.
  fs::current_path(Dir);
}

}  // namespace
