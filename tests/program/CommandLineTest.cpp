// The program's command line: what each option does, and that without one
// the game plays in the current folder as it always has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "Harness.h"
#include "engine/Engine.h"
#include "program/CommandLine.h"
#include "program/Locations.h"
#include "replay/Replay.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable (nullopt: unsets it) for one scope.
class ScopedEnv {
 public:
  // The old value is copied into a string before the change, since the pointer from getenv may not
  // outlive a setenv. Var itself is kept as a pointer, so it must outlive this object; string
  // literals do.
  ScopedEnv(const char* Var, std::optional<std::string> Value) : Name(Var) {
    if (const char* Old = std::getenv(Var)) Saved = Old;
    // Tests whether there is a value, not whether it is empty: "" sets the variable to an empty
    // string, which DataFolderFollowsTheXdgRules tells apart from unsetting it.
    if (Value)
      ::setenv(Var, Value->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  // Puts back what the constructor found. A variable that was unset is unset again rather than
  // left empty. Several of these in one scope are undone in reverse order of their making.
  ~ScopedEnv() {
    if (Saved)
      ::setenv(Name, Saved->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  // A copy would restore the variable a second time, at the end of its own scope, and could undo a
  // value set in between.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* Name;
  std::optional<std::string> Saved;
};

// Runs the command line inside the test process, with an installed list in a prefix of its own
// under Dir. Tests script the backend first and then call Run, which comes back once the program
// has ended.
class CommandLineTest : public Harness::GameTest {
 protected:
  // What the installed list holds. The tests of --home compare the copy in the data folder with
  // these bytes.
  std::vector<uint8_t> Initial = TestSupport::ToplistBytes({{"Init", 50}, {"B", 40}, {"C", 30}, {"D", 20}, {"E", 10}});
  // Handed to Run as the installed list; a test passes "" instead to play a program that was not
  // installed.
  fs::path InstalledList;
  // What the last Run wrote to its two streams. The next Run replaces both, so a test that
  // compares two runs must keep copies.
  std::string Out, Err;

  // The base comes first because Dir is used right after it. The two engine settings live in state
  // shared by the whole process, so they are noted here, before a run can change them.
  void SetUp() override {
    Harness::GameTest::SetUp();
    fs::create_directories(Dir / "prefix/share/ringshot");
    InstalledList = Dir / "prefix/share/ringshot/Toplist.tpl";
    TestSupport::WriteFile(InstalledList, Initial);
    SavedSource = Engine::State().InitialListSource;
    SavedElsewhere = Engine::State().ListElsewhere;
  }
  // Gives the engine its two settings back, so that the path of this test's list, or a hint that
  // names it, cannot reach the next test.
  void TearDown() override {
    Engine::State().InitialListSource = SavedSource;
    Engine::State().ListElsewhere = SavedElsewhere;
    Harness::GameTest::TearDown();
  }

  // Collects the output in fresh streams and hands it over after the call, so Out and Err belong
  // to this run alone. Arguments of RingshotCommandLine beyond these four keep their defaults; a
  // test that needs others calls it directly.
  int Run(const std::vector<std::string>& Args, const std::string& Installed) {
    std::ostringstream O, E;
    const int Status = RingshotCommandLine(Args, Installed, O, E);
    Out = O.str();
    Err = E.str();
    return Status;
  }

 private:
  std::string SavedSource, SavedElsewhere;
};

// ---- Options that answer and exit, without a game --------------------------

TEST_F(CommandLineTest, AnsweringOptions) {
  // Both patterns are matched with regex_match, which must cover the whole text, so one line too
  // many fails the row and "" means no output. Dots, brackets and parentheses that stand for
  // themselves are escaped; [^]* runs over anything, newlines included.
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Stdout;  // regular expressions for the whole output
    std::string Stderr;
  };
  // Part of a pattern too, hence the escaped dot. It ends the expected error output of each row
  // with status 2.
  const std::string TryHelp = "Try 'ringshot --help' for more information\\.\n";
  // An option may be shortened while one name fits: --he is --help, but --h could also be --home.
  // --help wins over --version before it, yet a mistake beside it still gives status 2. The count
  // for --jobs is tried just outside its range, with 0 and 257, and with twenty digits, more than
  // 64 bits can hold. "Fourteen chars" is one character over the limit of 13, while the name with
  // the snowman is short enough and fails for its character.
  const Case Cases[] = {
      {{"--help"},
       0,
       "Usage: ringshot \\[OPTION\\]\\.\\.\\.\n[^]*--home[^]*--help[^]*--version[^]*ringshot\\(6\\)\\.\n",
       ""},
      {{"--he"}, 0, "Usage: ringshot [^]*", ""},
      {{"--home", "--help"}, 0, "Usage: ringshot [^]*", ""},
      {{"--version"},
       0,
       "ringshot \\(Ringshot\\) [0-9]+\\.[0-9]+\nCopyright \\(C\\) [0-9]{4} the Ringshot authors\\.\n",
       ""},
      {{"--version", "--help"}, 0, "Usage: ringshot [^]*", ""},
      // A mistake: what is wrong and where to look, not the whole help.
      {{"--bogus"}, 2, "", "ringshot: unrecognized option '--bogus'\n" + TryHelp},
      {{"--help", "--bogus"}, 2, "", "ringshot: unrecognized option '--bogus'\n" + TryHelp},
      {{"--h"}, 2, "", "ringshot: option '--h' is ambiguous; possibilities: '--home' '--help'\n" + TryHelp},
      {{"-h"}, 2, "", "ringshot: invalid option -- 'h'\n" + TryHelp},
      {{"Toplist.tpl"}, 2, "", "ringshot: extra operand 'Toplist\\.tpl'\n" + TryHelp},
      {{"--version=2"}, 2, "", "ringshot: option '--version' doesn't allow an argument\n" + TryHelp},
      {{"--replay"}, 2, "", "ringshot: option '--replay' requires an argument\n" + TryHelp},
      {{"--verify", "--home"}, 2, "", "ringshot: option '--verify' requires an argument\n" + TryHelp},
      // Playing for a board: an address and a name the board takes, checked
      // before anything else is done.
      {{"--board", "http://127.0.0.1:8641"}, 2, "", "ringshot: option '--board' needs '--name'\n" + TryHelp},
      {{"--name", "Ann"}, 2, "", "ringshot: option '--name' goes with '--board'\n" + TryHelp},
      {{"--board", "http://h", "--name", "Ann", "--no-replays"},
       2,
       "",
       "ringshot: option '--board' sends the games' replays: it cannot go with '--no-replays'\n" + TryHelp},
      {{"--board", "127.0.0.1:8641", "--name", "Ann"},
       2,
       "",
       "ringshot: --board: the board's address must be [^\n]*\n" + TryHelp},
      {{"--board", "http://h", "--name", "Fourteen chars"},
       2,
       "",
       "ringshot: --name: the name is longer than 13 characters\n" + TryHelp},
      {{"--board", "http://h", "--name", "Snow \xE2\x98\x83"},
       2,
       "",
       "ringshot: --name: the name holds a character the game cannot show\n" + TryHelp},
      {{"--board", "http://h", "--name", " "}, 2, "", "ringshot: --name: the name is empty\n" + TryHelp},
      {{"--help", "--board", "http://h"}, 2, "", "ringshot: option '--board' needs '--name'\n" + TryHelp},
      {{"--exit-at-end"}, 2, "", "ringshot: option '--exit-at-end' goes with '--replay'\n" + TryHelp},
      {{"--exit-at-end", "--help"}, 2, "", "ringshot: option '--exit-at-end' goes with '--replay'\n" + TryHelp},
      // How many games are re-run at once: a count, and only where games are re-run.
      {{"--jobs", "4"}, 2, "", "ringshot: option '--jobs' goes with '--verify' or '--stats'\n" + TryHelp},
      {{"--stats", "--jobs", "0"}, 2, "", "ringshot: --jobs: '0' is not a count from 1 to 256\n" + TryHelp},
      {{"--verify", "a", "--jobs", "257"}, 2, "", "ringshot: --jobs: '257' is not a count from 1 to 256\n" + TryHelp},
      {{"--stats", "--jobs=-3"}, 2, "", "ringshot: --jobs: '-3' is not a count from 1 to 256\n" + TryHelp},
      {{"--stats", "--jobs", "two"}, 2, "", "ringshot: --jobs: 'two' is not a count from 1 to 256\n" + TryHelp},
      {{"--stats", "--jobs", "99999999999999999999"},
       2,
       "",
       "ringshot: --jobs: '99999999999999999999' is not a count from 1 to 256\n" + TryHelp},
      {{"--stats", "--jobs="}, 2, "", "ringshot: --jobs: '' is not a count from 1 to 256\n" + TryHelp},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args.front());
    EXPECT_EQ(Run(C.Args, InstalledList), C.Status);
    EXPECT_TRUE(std::regex_match(Out, std::regex(C.Stdout))) << Out;
    EXPECT_TRUE(std::regex_match(Err, std::regex(C.Stderr))) << Err;
    EXPECT_EQ(Backend.Presents(), 0) << "no game was started";
    EXPECT_FALSE(Platform::GraphicsOpen());
  }
}

TEST_F(CommandLineTest, BoardWithoutItsModuleStopsBeforeTheGame) {
  // Streams of its own and a direct call, because Run has no way to pass a board link.
  std::ostringstream O, E;
  // Acts as a loader that finds no module: it returns null and gives the reason through Why. The
  // program is expected to print that reason after its own name.
  const TBoardLink NoModule = [](std::string& Why) -> std::unique_ptr<BoardClient::Http> {
    Why = "cannot load a part of the program: no ringshot-board.so";
    return nullptr;
  };
  // Should a game start after all, F10 ends it at tick 100 and the count of presents below shows
  // it.
  Backend.FunctionKey(10, 100);
  // Status 1, not the 2 of the table above: the command line was right, but the program could not
  // do what it asked.
  EXPECT_EQ(RingshotCommandLine({{"--board", "http://h", "--name", "Ann"}}, InstalledList, O, E, nullptr, NoModule), 1);
  EXPECT_EQ(E.str(), "ringshot: cannot load a part of the program: no ringshot-board.so\n");
  EXPECT_EQ(Backend.Presents(), 0) << "no game was started";
}

// The keys of a watched replay are found where its option is.
TEST_F(CommandLineTest, HelpNamesTheKeysOfAWatchedReplay) {
  // An assertion, since searching the output is pointless when the help did not come.
  ASSERT_EQ(Run({"--help"}, InstalledList), 0);
  for (const char* Said : {"Space pauses", "1-4 set its speed", "0.5x, 1x, 2x, 4x", "--exit-at-end"})
    EXPECT_NE(Out.find(Said), std::string::npos) << Said << " in\n" << Out;
}

TEST_F(CommandLineTest, HelpFitsATerminal) {
  ASSERT_EQ(Run({"--help"}, InstalledList), 0);
  std::istringstream Lines(Out);
  // The length is counted in bytes and without the newline, which getline drops. A limit of 79
  // keeps a line inside a terminal 80 columns wide.
  for (std::string L; std::getline(Lines, L);) EXPECT_LE(L.size(), 79u) << L;
}

// ---- The game --------------------------------------------------------------

TEST_F(CommandLineTest, WithoutOptionsPlaysInTheCurrentFolder) {
  // Points at a folder that does not exist yet, so that its absence after the run shows nothing
  // was made there.
  const ScopedEnv Xdg("XDG_DATA_HOME", (Dir / "xdg").string());
  // Read before the run, as the list to compare with: starting and leaving without a game must not
  // change a byte of it.
  const std::vector<uint8_t> Mine = TestSupport::ReadFile("Toplist.tpl");
  // Has to be scripted before Run, which returns when the program ends; this key is what ends it.
  Backend.FunctionKey(10, 100);
  EXPECT_EQ(Run({}, InstalledList), 0);
  EXPECT_GT(Backend.Presents(), 0);
  EXPECT_EQ(fs::current_path(), Dir);
  EXPECT_FALSE(fs::exists(Dir / "xdg")) << "no data folder without --home";
  EXPECT_EQ(TestSupport::ReadFile(Dir / "Toplist.tpl"), Mine);
}

TEST_F(CommandLineTest, WithoutAListTheHintSaysWhereToGetOne) {
  // In this style the death test starts the test program afresh and goes through this test again
  // up to the EXPECT_EXIT, so the child sets up a folder and removes the list there as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::remove("Toplist.tpl");
  // Hint is a pattern, with its dots escaped; .* stands for the part of the path that differs
  // between parent and child.
  struct Case {
    const char* What;
    std::string Installed;
    const char* Hint;  // the child runs in a folder of its own: only the end of the path is known here
  } const Cases[] = {
      // A package's user has no source folder: only the installed list, and --home.
      {"installed", InstalledList.string(),
       "Copy the initial list from /.*/prefix/share/ringshot/Toplist\\.tpl into this folder, or start ringshot "
       "--home to play in your data folder\\."},
      // Run from its build tree, --home would have no list to copy either.
      {"not installed", "", "Copy the initial list, the game's data/Toplist\\.tpl, into this folder\\."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // The program leaves through exit here, which would end the tests with it, so the run needs a
    // child process. The anchors let nothing else stand on the error output before the message or
    // after the hint.
    EXPECT_EXIT(Run({}, C.Installed), ::testing::ExitedWithCode(2),
                std::string("^Runtime error 2 at open of Toplist\\.tpl\\.\n") + C.Hint + "\n$");
  }
}

// Games re-run at once say what they say one at a time, in the same order:
// good ones, ones whose recorded result is wrong, and damaged files.
TEST_F(CommandLineTest, JobsChangeNothingInWhatIsSaid) {
  // Recordings from the source tree, whose stored results the program should reach again when it
  // re-runs them.
  const fs::path Golden = fs::path(RINGSHOT_SOURCE_DIR) / "tests/replay/golden";
  fs::create_directories(Dir / "many");
  std::vector<std::string> Files;
  // Runs on through all four recordings: 4 times 12 makes 48 files, game-000 to game-047. The
  // leading zeros keep the order by name the same as the order of making.
  int N = 0;
  // Writes the file and notes its path, so that Files lists for --verify the same files that
  // --stats finds in the folder.
  auto Add = [&](const std::vector<uint8_t>& Bytes) {
    char Name[64];
    std::snprintf(Name, sizeof Name, "game-%03d.replay", N++);
    TestSupport::WriteFile(Dir / "many" / Name, Bytes);
    Files.push_back((Dir / "many" / Name).string());
  };
  for (const char* F :
       {"desktop-full-game.replay", "desktop-short-game.replay", "web-hit-and-quit.replay", "web-whole-game.replay"}) {
    Replay::TGame Game;
    std::string Why;
    ASSERT_TRUE(Replay::Load((Golden / F).string(), Game, Why)) << Why;
    // Of the twelve copies, 0, 4, 7, 8 and 11 keep their seed and their bytes whole, 1 and 5 get
    // another seed, 2, 6 and 10 are cut in half, and 3 and 9 are no replay. Each recording thus
    // brings every kind, mixed closely enough that jobs running side by side meet different ones.
    for (uint32_t K = 0; K < 12; ++K) {
      // A fresh copy each time, or the changed seeds would add up from one K to the next.
      Replay::TGame Copy = Game;
      // Sets the copies of one recording apart from each other, even those that are otherwise left
      // as they were.
      Copy.Start.Minute = static_cast<uint8_t>(K);
      if (K % 4 == 1) Copy.Start.Seed += K;  // another game: it differs from its record
      std::vector<uint8_t> Bytes = Replay::Encode(Copy);
      if (K % 4 == 2) Bytes.resize(Bytes.size() / 2);     // cut short
      // Comes last and replaces the bytes altogether, so K = 9, whose seed was changed as well,
      // ends up here and not among the games that differ.
      if (K % 6 == 3) Bytes = {'n', 'o', 't', ' ', 'a'};  // no replay at all
      Add(Bytes);
    }
  }
  // Holds one run's results, because the next Run overwrites Out and Err.
  struct Said {
    int Status;
    std::string Out, Err;
    bool operator==(const Said&) const = default;
  };
  // Args is taken by value: --jobs and its count go onto a copy, and the caller's list can be used
  // again for the next count.
  auto RunWith = [&](std::vector<std::string> Args, const char* Jobs) {
    Args.push_back("--jobs");
    Args.push_back(Jobs);
    // A cache of its own each time: every file re-run.
    const ScopedEnv Cache("XDG_CACHE_HOME", (Dir / "cache" / Jobs).string());
    // Must happen while Cache is in scope, and before Out and Err are read, since this call fills
    // them.
    const int Status = Run(Args, InstalledList);
    return Said{Status, Out, Err};
  };
  std::vector<std::string> Verify = {"--verify"};
  Verify.insert(Verify.end(), Files.begin(), Files.end());
  // One job at a time gives the reference that the larger counts are held against.
  const Said VerifyOne = RunWith(Verify, "1");
  // Files that differ or cannot be read make the status 1, although others are fine.
  EXPECT_EQ(VerifyOne.Status, 1);
  // These three make sure that the reference really holds each kind of result; equal but empty
  // outputs would otherwise pass the comparisons below. game-002 is copy 2 of the first recording,
  // one of those cut in half.
  EXPECT_NE(VerifyOne.Out.find("ok\n"), std::string::npos) << VerifyOne.Out;
  EXPECT_NE(VerifyOne.Out.find("differs"), std::string::npos) << VerifyOne.Out;
  EXPECT_NE(VerifyOne.Err.find("game-002.replay: "), std::string::npos) << VerifyOne.Err;
  // 256 is the largest count allowed and far more than the 48 files, so there are more jobs than
  // work.
  for (const char* Jobs : {"2", "8", "256"}) {
    SCOPED_TRACE(Jobs);
    const Said Many = RunWith(Verify, Jobs);
    EXPECT_EQ(Many.Status, VerifyOne.Status);
    EXPECT_EQ(Many.Out, VerifyOne.Out);
    EXPECT_EQ(Many.Err, VerifyOne.Err);
  }
  // Here the folder is given instead of the files, so the order must come from the program's own
  // reading of it.
  const Said StatsOne = RunWith({"--stats", (Dir / "many").string()}, "1");
  // Unlike --verify, --stats passes over files it cannot use: it says so on the error output and
  // still ends with 0.
  EXPECT_EQ(StatsOne.Status, 0) << StatsOne.Err;
  EXPECT_NE(StatsOne.Err.find("Skipped "), std::string::npos) << StatsOne.Err;
  for (const char* Jobs : {"3", "8"}) {
    SCOPED_TRACE(Jobs);
    const Said Many = RunWith({"--stats", (Dir / "many").string()}, Jobs);
    EXPECT_EQ(Many.Status, StatsOne.Status);
    EXPECT_EQ(Many.Out, StatsOne.Out);
    EXPECT_EQ(Many.Err, StatsOne.Err);
  }
}

TEST_F(CommandLineTest, HomeMakesAndSeedsTheDataFolderOnce) {
  // Neither xdg nor deeper exists yet, so the program has to make the whole chain of folders and
  // not just the last one.
  const ScopedEnv Xdg("XDG_DATA_HOME", (Dir / "xdg/deeper").string());
  const fs::path Data = Dir / "xdg/deeper/ringshot";
  Backend.FunctionKey(10, 100);
  // An assertion, because the checks that follow read a folder this run must have made.
  ASSERT_EQ(Run({"--home"}, InstalledList), 0) << Err;
  EXPECT_EQ(fs::current_path(), Data) << "the game plays (and saves screenshots) there";
  EXPECT_EQ(TestSupport::ReadFile(Data / "Toplist.tpl"), Initial);
  // The mask drops the set-id and sticky bits. What is left must be exactly 0700: all rights for
  // the owner and none for group or others.
  EXPECT_EQ(fs::status(Data).permissions() & fs::perms::all, fs::perms::owner_all) << "made private";
  std::vector<fs::path> Names;
  // Taken from the folder itself, so that a leftover under whatever name shows up.
  for (const fs::directory_entry& E : fs::directory_iterator(Data)) Names.push_back(E.path().filename());
  EXPECT_EQ(Names, std::vector<fs::path>{"Toplist.tpl"}) << "no temporary file left";

  // A later run keeps the player's list, and a changed initial list does not matter.
  const std::vector<uint8_t> Players =
      TestSupport::ToplistBytes({{"Me", 900}, {"B", 40}, {"C", 30}, {"D", 20}, {"E", 10}});
  // With both files rewritten there are three different lists: Initial, Players and the new
  // installed one. The bytes found at the end therefore tell whose list was kept.
  TestSupport::WriteFile(Data / "Toplist.tpl", Players);
  TestSupport::WriteFile(InstalledList, TestSupport::ToplistBytes({{"New", 1}, {"", 0}, {"", 0}, {"", 0}, {"", 0}}));
  // The first run left the process in the data folder; the second should start from elsewhere, as
  // a player would.
  fs::current_path(Dir);
  // Both runs share one process, so what the first left in the program's state is cleared before
  // the second.
  TestSupport::ResetProgram();
  // Script times count from the backend's start and the clock has moved on, so the key is set
  // relative to now; a plain 100 would lie in the past.
  Backend.FunctionKey(10, Backend.Now() + 100);
  ASSERT_EQ(Run({"--home"}, InstalledList), 0) << Err;
  EXPECT_EQ(TestSupport::ReadFile(Data / "Toplist.tpl"), Players);
}

TEST_F(CommandLineTest, HomeStatsNamesThePicturesByTheirFullPaths) {
  // Both folders are moved under Dir, so neither the replays nor the cache of whoever runs the
  // tests can play a part.
  const ScopedEnv Xdg("XDG_DATA_HOME", (Dir / "xdg").string());
  const ScopedEnv Cache("XDG_CACHE_HOME", (Dir / "cache").string());
  const fs::path Data = Dir / "xdg/ringshot";
  fs::create_directories(Data / "replays");
  fs::copy_file(fs::path(RINGSHOT_SOURCE_DIR) / "tests/replay/golden/desktop-short-game.replay",
                Data / "replays/ringshot-2026-12-22-073427-001.replay");
  // No key is scripted, because --stats answers and returns without a game.
  ASSERT_EQ(Run({"--home", "--stats"}, InstalledList), 0) << Err;
  // The player is elsewhere: a bare name would point into the wrong folder.
  const fs::path Real = fs::canonical(Data);
  // One line names both pictures, the PNG before the SVG, by the folder's canonical path: a link
  // on the way to the temporary folder is already resolved in what the program prints.
  const std::string Picture =
      "Picture: " + (Real / "ringshot-stats.png").string() + " " + (Real / "ringshot-stats.svg").string() + "\n";
  EXPECT_NE(Out.find(Picture), std::string::npos) << Out;
  EXPECT_TRUE(fs::is_regular_file(Data / "ringshot-stats.png"));
  EXPECT_TRUE(fs::is_regular_file(Data / "ringshot-stats.svg"));
}

TEST_F(CommandLineTest, HomeNeverReplacesWhatIsThere) {
  const ScopedEnv Xdg("XDG_DATA_HOME", (Dir / "xdg").string());
  const fs::path Data = Dir / "xdg/ringshot";
  fs::create_directories(Data);
  // A dangling link is the player's too: the game reports it, the copy stays out.
  fs::create_symlink("elsewhere/Toplist.tpl", Data / "Toplist.tpl");
  // PrepareDataFolder is called directly, so the folder can be looked at without the game going on
  // to open the broken link.
  std::string Why;
  // Success, although the link leads nowhere. A test that follows links would find no file here,
  // so the link itself has to count as something that is there.
  EXPECT_TRUE(Locations::PrepareDataFolder(Data.string(), InstalledList.string(), Why)) << Why;
  // is_symlink looks at the link and not at its target. Together with the next check it shows that
  // the link was neither replaced by a file nor pointed elsewhere.
  EXPECT_TRUE(fs::is_symlink(Data / "Toplist.tpl"));
  EXPECT_EQ(fs::read_symlink(Data / "Toplist.tpl"), "elsewhere/Toplist.tpl");
}

TEST_F(CommandLineTest, HomeWithAListThereNeedsNoInstalledOne) {
  const ScopedEnv Xdg("XDG_DATA_HOME", (Dir / "xdg").string());
  const fs::path Data = Dir / "xdg/ringshot";
  fs::create_directories(Data);
  const std::vector<uint8_t> Players =
      TestSupport::ToplistBytes({{"Me", 900}, {"B", 40}, {"C", 30}, {"D", 20}, {"E", 10}});
  TestSupport::WriteFile(Data / "Toplist.tpl", Players);
  Backend.FunctionKey(10, 100);
  // The empty path means that no list was installed. HomeFailuresStopBeforeTheGame shows this to
  // be an error when the data folder has no list; with one in place there is nothing to copy.
  ASSERT_EQ(Run({"--home"}, ""), 0) << Err;
  // No warning either, since the player lacks nothing.
  EXPECT_EQ(Err, "");
  EXPECT_GT(Backend.Presents(), 0) << "the game was played";
  EXPECT_EQ(fs::current_path(), Data);
  EXPECT_EQ(TestSupport::ReadFile(Data / "Toplist.tpl"), Players);
}

TEST_F(CommandLineTest, HomeFailuresStopBeforeTheGame) {
  // A plain file, so that making a folder beneath it must fail with "Not a directory", whatever
  // rights the user has.
  TestSupport::WriteFile(Dir / "a-file", {1, 2, 3});
  struct Case {
    const char* What;
    std::optional<std::string> Xdg;
    std::optional<std::string> Home;
    std::string Installed;
    const char* Stderr;
  } const Cases[] = {
      {"a file in the way", (Dir / "a-file/xdg").string(), std::nullopt, InstalledList.string(),
       "ringshot: cannot make the data folder .*/a-file/xdg/ringshot: Not a directory\n"},
      {"no installed list", (Dir / "xdg").string(), std::nullopt, "",
       "ringshot: no initial top list was installed with the program: copy the game's data/Toplist\\.tpl into "
       ".*/xdg/ringshot\n"},
      {"the installed list unreadable", (Dir / "xdg2").string(), std::nullopt, (Dir / "missing.tpl").string(),
       "ringshot: cannot read the initial list .*/missing\\.tpl: No such file or directory\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const ScopedEnv Xdg("XDG_DATA_HOME", C.Xdg);
    // These are failures of the system or the installation, not mistakes in the options, so the
    // status is 1 and no pointer to --help follows.
    EXPECT_EQ(Run({"--home"}, C.Installed), 1);
    EXPECT_TRUE(std::regex_match(Err, std::regex(C.Stderr))) << Err;
    EXPECT_EQ(Backend.Presents(), 0);
    // The program must not have moved into the data folder before that folder was ready. The next
    // row depends on this too, as all rows start in Dir.
    EXPECT_EQ(fs::current_path(), Dir);
  }
  // The last two rows get as far as making their folder before they fail. is_empty throws if the
  // folder is missing, so these lines check that it was made as well.
  EXPECT_TRUE(fs::is_empty(Dir / "xdg/ringshot")) << "made, but nothing put in it";
  EXPECT_TRUE(fs::is_empty(Dir / "xdg2/ringshot")) << "no half copy left";
}

// ---- Where things are ------------------------------------------------------

TEST_F(CommandLineTest, DataFolderFollowsTheXdgRules) {
  // An absolute XDG_DATA_HOME is used, with or without a slash at its end. Unset, empty or
  // relative, it is passed over for .local/share under HOME: "relative/x" gives
  // /home/p/.local/share/ringshot. The folders named here need not exist, since the path is just
  // put together.
  struct Case {
    std::optional<std::string> Xdg, Home;
    std::string Expected;
  } const Cases[] = {
      {"/data/x", "/home/p", "/data/x/ringshot"},
      {"/data/x/", "/home/p", "/data/x/ringshot"},
      {std::nullopt, "/home/p", "/home/p/.local/share/ringshot"},
      {"", "/home/p", "/home/p/.local/share/ringshot"},
      {"relative/x", "/home/p", "/home/p/.local/share/ringshot"},
  };
  for (const Case& C : Cases) {
    // Both variables are set for each row, so the environment of whoever runs the tests has no say
    // in the answer.
    const ScopedEnv Xdg("XDG_DATA_HOME", C.Xdg);
    const ScopedEnv Home("HOME", C.Home);
    std::string Why;
    EXPECT_EQ(Locations::DataFolder(Why), C.Expected) << C.Xdg.value_or("(unset)");
  }
}

TEST_F(CommandLineTest, InstalledListIsFoundBesideTheProgram) {
  // Program and List are relative to a tree made for the row. A List that ends in a slash is made
  // as a folder instead of a file, and an empty Found means that no list may be found.
  struct Case {
    const char* What;
    const char* Program;
    const char* List;  // made beside it; nullptr: none
    const char* Found;
  } const Cases[] = {
      {"Debian's games", "usr/games/ringshot", "usr/share/games/ringshot/Toplist.tpl",
       "usr/share/games/ringshot/Toplist.tpl"},
      {"any other prefix", "opt/r/bin/ringshot", "opt/r/share/ringshot/Toplist.tpl",
       "opt/r/share/ringshot/Toplist.tpl"},
      {"not installed", "build/src/program/ringshot", nullptr, ""},
      {"a folder by that name", "x/bin/ringshot", "x/share/ringshot/Toplist.tpl/", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // A tree for each row, named after it, so that a list made for one row cannot be found by
    // another.
    const fs::path Root = Dir / "trees" / C.What;
    fs::create_directories((Root / C.Program).parent_path());
    // An empty file is enough: its path is what gets looked at, and it is not run.
    TestSupport::WriteFile(Root / C.Program, {});
    if (C.List != nullptr) {
      const std::string List = C.List;
      // A folder called Toplist.tpl must not pass for the list, so existence alone is not enough
      // for the search.
      if (List.ends_with('/')) {
        fs::create_directories(Root / List);
      } else {
        fs::create_directories((Root / List).parent_path());
        TestSupport::WriteFile(Root / List, Initial);
      }
    }
    const std::string Found = Locations::InstalledInitialList((Root / C.Program).string());
    // Looks at the first character to tell "" apart: joining Root with an empty path would give
    // the root with a slash at its end, not an empty string.
    EXPECT_EQ(Found, *C.Found ? (Root / C.Found).string() : "");
  }
  // With no known place for the program there is nowhere to look, and the answer is the same as
  // for a program that was not installed.
  EXPECT_EQ(Locations::InstalledInitialList(""), "");
}

// The hint is the middle of a sentence, between "Copy" and "into this folder". The second form
// therefore ends in a comma, which closes the insertion about the game's own file.
TEST_F(CommandLineTest, HintNamesTheInstalledListOrElseTheSource) {
  EXPECT_EQ(Engine::InitialListHint("/usr/share/games/ringshot/Toplist.tpl"),
            "the initial list from /usr/share/games/ringshot/Toplist.tpl");
  EXPECT_EQ(Engine::InitialListHint(""), "the initial list, the game's data/Toplist.tpl,");
}

}  // namespace
