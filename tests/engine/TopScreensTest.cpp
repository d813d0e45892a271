// The top-list screen, the new-high-score screen and the line editor, on the
// scripted backend.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Harness.h"
#include "platform/Crt.h"

using namespace std::string_literals;

namespace {

using Graph::Black;
using Graph::Blue;
using Graph::DarkGray;
using Graph::LightBlue;
using Graph::LightGray;
using Graph::LightGreen;
using Graph::Red;

// Glyph rows are bytes with the leftmost pixel in bit 7, so column 0 is shifted down by 7 and
// column 7 by 0.
bool Ink(uint8_t Code, int Col, int Row) { return (Font8x8::Glyphs[Code][Row] >> (7 - Col)) & 1; }

// Counts the pixels a text sets when drawn on an empty background. The sum for several texts
// equals NonZeroPixels only if they don't overlap. Each char goes through uint8_t because a letter
// such as \x81 is negative where char is signed and would index before the glyph table.
int InkCount(const std::string& Text) {
  int N = 0;
  for (const char C : Text)
    for (int Row = 0; Row < Font8x8::Height; ++Row)
      for (int Col = 0; Col < Font8x8::Width; ++Col) N += Ink(static_cast<uint8_t>(C), Col, Row);
  return N;
}

// Scans the whole framebuffer and takes index 0 as empty. Compared with a sum of InkCount values,
// it shows that nothing besides the expected texts was drawn.
int NonZeroPixels() {
  int N = 0;
  for (int I = 0; I < Platform::ScreenWidth * Platform::ScreenHeight; ++I) N += Platform::Framebuffer()[I] != 0;
  return N;
}

// Returns a copy, so later drawing can't change the picture held for comparison.
std::vector<uint8_t> Snapshot() {
  const uint8_t* Fb = Platform::Framebuffer();
  return {Fb, Fb + Platform::ScreenWidth * Platform::ScreenHeight};
}

class TopScreens : public Harness::GameTest {
 protected:
  // Keys as the keyboard delivers them: "\0" followed by a scan code is an
  // extended key, every other byte an ordinary character.
  void Keys(const std::string& Bytes, int64_t At) {
    // All bytes of one call get the same time, so the tests rely on the backend delivering them in
    // the order they were queued.
    for (size_t I = 0; I < Bytes.size(); ++I) {
      // The scan code is consumed together with its 0. A 0 at the very end has no partner and goes
      // out as an ordinary character.
      if (Bytes[I] == '\0' && I + 1 < Bytes.size())
        Backend.ExtendedKey(static_cast<uint8_t>(Bytes[++I]), At);
      else
        Backend.Key(static_cast<uint8_t>(Bytes[I]), At);
    }
  }
  // Turns a delay into an absolute backend time. The clock moves on while a screen waits for keys,
  // so each loop pass has to compute its times anew.
  int64_t Soon(int64_t Sec100) const { return Backend.Now() + Sec100; }

  // Must run before InitProgram or OpenToplist, which read the list into memory.
  static void WriteList(const std::vector<uint8_t>& Bytes) { TestSupport::WriteFile("Toplist.tpl", Bytes); }

  // The empty main screen, as after FullRedraw.
  static void ExpectEmptyMainScreen() {
    // The background colour is a setting of its own. The pixels of an empty area are still index
    // 0, which is why the areas below are compared with 0 and not with DarkGray.
    EXPECT_EQ(Platform::BackgroundColour(), DarkGray);
    EXPECT_TRUE(TextAt(Engine::LabelInset, Engine::LabelRow, "StartF1", LightGreen));
    // Cells count from 0, so F4 sits in cell 3, the same number that PushButton takes to open the
    // top list.
    EXPECT_TRUE(TextAt(3 * Engine::ButtonCellWidth + Engine::LabelInset, Engine::LabelRow, "Top  F4", LightGreen));
    EXPECT_TRUE(TextAt(9 * Engine::ButtonCellWidth + Engine::LabelInset, Engine::LabelRow, "ExitF10", LightGreen));
    EXPECT_TRUE(AreaIs(7, 13, 623, 467, 0)) << "field";
    EXPECT_TRUE(AreaIs(402, 1, 623, 11, 0)) << "status box";
  }
};

// ---- The top-list screen --------------------------------------------------

TEST_F(TopScreens, TopListShowsRanksNamesAndScoresCentred) {
  std::vector<uint8_t> List =
      TestSupport::ToplistBytes({{"Calamity Jane", 12345}, {"J\x81rgen", 700}, {"Al", 55}, {"", 7}, {"Bo", 0}});
  // The length is limited to the 13 bytes a name can have. "Calamity Jane" fills exactly 13, so
  // the full name is expected although the byte says 200.
  List[0] = 200;  // a damaged length byte: the name still ends with its record
  WriteList(List);
  Engine::InitProgram();
  struct Row {
    std::string Rank, Name, Score;
  } const Rows[] = {{"1. ", "Calamity Jane", "12345"},
                    {"2. ", "J\x81rgen", "700"},
                    {"3. ", "Al", "55"},
                    {"4. ", "", "7"},
                    {"5. ", "Bo", "0"}};
  // Set inside the callback and tested at the end: without it, a screen that returned before time
  // 10 would skip every check and still pass.
  bool Checked = false;
  // Has to be scheduled before PushButton, which doesn't return until a key arrives. The check at
  // 10 sees the finished screen, and the key at 20 ends it.
  Backend.Do(
      [&] {
        Checked = true;
        EXPECT_EQ(Platform::BackgroundColour(), Black);
        EXPECT_FALSE(Platform::PointerShown());
        EXPECT_TRUE(TextAt(279, 60, "Top scores:", LightBlue));
        // Collects the ink of every expected text. The empty fourth name adds 0.
        int Drawn = InkCount("Top scores:") + InkCount("Press any key...");
        for (int I = 0; I < 5; ++I) {
          SCOPED_TRACE(Rows[I].Rank);
          const int Y = 80 + 20 * I;
          EXPECT_TRUE(TextAt(20, Y, Rows[I].Rank, LightBlue));
          // Names are centred on x = 260 and scores on x = 380. A character is 8 pixels wide, so
          // each one moves the start left by 4: "Al" begins at 252, "Calamity Jane" at 208, and
          // the score 12345 at 360.
          EXPECT_TRUE(TextAt(260 - 4 * static_cast<int>(Rows[I].Name.size()), Y, Rows[I].Name, LightBlue));
          EXPECT_TRUE(TextAt(380 - 4 * static_cast<int>(Rows[I].Score.size()), Y, Rows[I].Score, LightBlue));
          Drawn += InkCount(Rows[I].Rank) + InkCount(Rows[I].Name) + InkCount(Rows[I].Score);
        }
        EXPECT_TRUE(TextAt(255, 399, "Press any key...", Blue));
        EXPECT_EQ(NonZeroPixels(), Drawn) << "nothing else on the screen";
      },
      Soon(10));
  Backend.Key(' ', Soon(20));
  Engine::PushButton(3);
  EXPECT_TRUE(Checked);
  ExpectEmptyMainScreen();
  EXPECT_TRUE(Platform::PointerShown());
}

// Any key ends the screen, and a running game with it; an extended key gives
// only its 0 to the screen and leaves the scan code for the main loop.
TEST_F(TopScreens, AnyKeyReturnsToAnEmptyMainScreenWithNoGame) {
  struct Case {
    const char* What;
    // A std::string with the s suffix where it holds a 0 byte; a plain literal would end at the 0
    // and leave no keys at all.
    std::string Keys;
    int Leftover;  // the byte the main loop reads next, or -1
  } const Cases[] = {
      {"a letter", "q", -1}, {"Esc", "\x1b", -1},          {"Enter", "\r", -1},
      {"F1", "\0\x3b"s, 59}, {"cursor up", "\0\x48"s, 72},
  };
  const std::vector<uint8_t> Before = TestSupport::ReadFile("Toplist.tpl");
  Engine::InitProgram();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // The three calls put a target and the status texts on the screen, and the assertions below
    // confirm it. Otherwise the later check for an empty screen would prove nothing.
    Engine::NewGame();
    Engine::RedrawTarget();
    Engine::DisplayState();
    ASSERT_TRUE(Engine::State().bRan);
    ASSERT_FALSE(AreaIs(7, 13, 623, 467, 0)) << "a target is on the field";
    ASSERT_FALSE(AreaIs(402, 1, 623, 11, 0)) << "the status box shows time and score";
    Keys(C.Keys, Soon(5));
    Backend.Key('z', Soon(50));  // comes after the screen's key
    Engine::PushButton(3);
    EXPECT_FALSE(Engine::State().bRan);
    ExpectEmptyMainScreen();
    // For F1 the screen takes the 0 and the main loop then gets 59, which is 0x3b. The 'z' after
    // it shows that no further byte was lost or left over.
    if (C.Leftover >= 0) {
      EXPECT_EQ(Crt::ReadKey(), C.Leftover);
    }
    EXPECT_EQ(Crt::ReadKey(), 'z');
  }
  EXPECT_EQ(TestSupport::ReadFile("Toplist.tpl"), Before) << "no entry for an abandoned game";
}

// ---- The line editor ------------------------------------------------------

// What the editor's row should show afterwards: per cell, the character
// drawn last in the entry colour and the grey ghost beneath it (' ' = none).
struct EditCase {
  const char* What;
  std::string Keys;
  // Differs from Shown after Esc, where the result is empty but the typed text is still on the
  // screen.
  std::string Result;
  std::string Shown;
  // Indexed by cell. In the case with a 14th character, N was refused, so Backspace removes M, and
  // twelve spaces place its ghost in cell 12.
  std::string Ghosts;
};

TEST_F(TopScreens, LineEditor) {
  // Some key strings are joined from pieces because a hex escape takes every hex digit that
  // follows: \x3b directly before A would be read as one number. The scan codes 0x1b, 0x0d and
  // 0x08 have the values of Esc, Enter and Backspace and must not act as those keys.
  const EditCase Cases[] = {
      {"Enter returns the text", "Bob\r", "Bob", "Bob", ""},
      {"Enter on empty text", "\r", "", "", ""},
      {"Esc returns nothing, the text stays on screen", "abc\x1b", "", "abc", ""},
      {"a 14th character is not taken", "ABCDEFGHIJKLMN\r", "ABCDEFGHIJKLM", "ABCDEFGHIJKLM", ""},
      {"the 14th, Backspace, Enter", "ABCDEFGHIJKLMN\b\r", "ABCDEFGHIJKL", "ABCDEFGHIJKL", "            M"},
      {"Backspace on empty text", "\b\r", "", "", ""},
      {"Backspace on empty text, then a character", "\bA\r", "A", "A", ""},
      {"grey ghost, then a new character over it", "AB\bC\r", "AC", "AC", " B"},
      {"two ghosts", "AB\b\b\r", "", "", "AB"},
      {"extended keys go whole, even when the scan code looks like a key",
       "\0\x3b"s + "A" + "\0\x48"s + "\0\x1b"s + "\0\x0d"s + "\0\x08"s + "B\0\x44\r"s, "AB", "AB", ""},
      {"control characters are dropped, 127..255 are taken", "\x01\t\nA\x7f\xff\r", "A\x7f\xff", "A\x7f\xff", ""},
      {"code page 437 letters", "J\x81rgen\r", "J\x81rgen", "J\x81rgen", ""},
  };
  OpenGraphics();
  for (const EditCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // The pixel count at the end of the pass covers the whole screen, so nothing of the previous
    // case may remain.
    Graph::ClearDevice();
    // The editor draws ghosts in LightGray, so the colour set here must be back in force when it
    // returns.
    Graph::SetColor(LightBlue);
    Keys(C.Keys, Soon(1));
    EXPECT_EQ(Engine::ReadString(271, 100), C.Result);
    EXPECT_EQ(Graph::GetColor(), LightBlue);
    EXPECT_TRUE(Backend.ScriptDone()) << "every key was read";
    // The row from one cell before the text to one past its 13 cells.
    int Expected = 0;
    // Cells -1 and 13 lie just outside the text, at x 263 to 270 and 375 to 382, and are expected
    // to be blank.
    for (int Cell = -1; Cell <= 13; ++Cell) {
      const uint8_t Top = Cell >= 0 && Cell < static_cast<int>(C.Shown.size()) ? C.Shown[Cell] : ' ';
      const uint8_t Under = Cell >= 0 && Cell < static_cast<int>(C.Ghosts.size()) ? C.Ghosts[Cell] : ' ';
      for (int Row = 0; Row < 8; ++Row)
        for (int Col = 0; Col < 8; ++Col) {
          // Characters are drawn without erasing what is beneath. After "AB", Backspace and C,
          // cell 1 has C in LightBlue, and the pixels of B that C doesn't cover stay LightGray.
          const uint8_t Want = Ink(Top, Col, Row) ? LightBlue : Ink(Under, Col, Row) ? LightGray : 0;
          const int X = 271 + 8 * Cell + Col, Y = 100 + Row;
          Expected += Want != 0;
          ASSERT_EQ(Pixel(X, Y), Want) << "cell " << Cell << ", pixel (" << X << ", " << Y << ")";
        }
    }
    EXPECT_EQ(NonZeroPixels(), Expected) << "nothing drawn outside the row";
  }
}

// ---- The new-high-score screen --------------------------------------------

TEST_F(TopScreens, NewHighScore) {
  using TestSupport::Record;
  const std::vector<Record> Start = TestSupport::DefaultRecords();  // Alice 500 .. Eve 100
  struct Case {
    const char* What;
    uint16_t Points;
    // The last byte is the key that ends the entry; it is sent apart from the text before it.
    std::string Keys;
    bool Screen;
    std::vector<Record> After;
  } const Cases[] = {
      {"equal to the fifth: no screen", 100, "", false, Start},
      {"Esc", 250, "Zed\x1b", true, Start},
      {"Enter with nothing typed", 250, "\r", true, Start},
      {"a name", 250, "Zed\r", true, {{"Alice", 500}, {"Bob", 400}, {"Carol", 300}, {"Zed", 250}, {"Dave", 200}}},
      {"a long name is cut to 13",
       101,
       "Calamity Janet\r",
       true,
       {{"Alice", 500}, {"Bob", 400}, {"Carol", 300}, {"Dave", 200}, {"Calamity Jane", 101}}},
      {"equal to the best",
       500,
       "J\x81rgen\r",
       true,
       {{"Alice", 500}, {"J\x81rgen", 500}, {"Bob", 400}, {"Carol", 300}, {"Dave", 200}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteList(TestSupport::ToplistBytes(Start));
    Engine::InitProgram();
    const std::vector<uint8_t> MainScreen = Snapshot();
    // Sets the score directly, so AddTop can be tested without playing a game.
    Engine::State().Points = C.Points;
    // If the score doesn't qualify, AddTop returns at once and the callback is still in the
    // script. It then runs during the ReadKey below, where this flag, false by then, makes it do
    // nothing.
    bool Waiting = true;  // inside AddTop
    bool Shown = false;
    // Splits off the ending key: "Zed\r" gives "Zed". An empty string stays empty.
    const std::string Typed = C.Keys.substr(0, C.Keys.size() - (C.Keys.empty() ? 0 : 1));
    // The editor stops at NameMax characters, so "Calamity Janet" is echoed as "Calamity Jane".
    const std::string Echo = Typed.substr(0, Engine::NameMax);
    Backend.Type(Typed, Soon(5));
    Backend.Do(
        [&] {
          if (!Waiting) return;
          Shown = true;
          EXPECT_EQ(Platform::BackgroundColour(), Black);
          EXPECT_FALSE(Platform::PointerShown());
          EXPECT_TRUE(TextAt(231, 60, "You have new highscore!", LightBlue));
          EXPECT_TRUE(TextAt(255, 80, "Input your name:", LightBlue));
          EXPECT_TRUE(TextAt(271, 100, Echo, LightBlue));
          EXPECT_EQ(NonZeroPixels(),
                    InkCount("You have new highscore!") + InkCount("Input your name:") + InkCount(Echo));
        },
        Soon(10));
    // Comes after the check at 10, so the typed name is still on the screen then. The test for
    // empty is needed because back() on an empty string is undefined.
    if (!C.Keys.empty()) Backend.Key(static_cast<uint8_t>(C.Keys.back()), Soon(20));
    Backend.Key('z', Soon(30));
    Engine::AddTop();
    Waiting = false;

    EXPECT_EQ(Shown, C.Screen);
    EXPECT_EQ(Crt::ReadKey(), 'z') << "the screen read exactly its keys";
    EXPECT_EQ(TestSupport::ReadFile("Toplist.tpl"), TestSupport::ToplistBytes(C.After));
    std::string Names;
    // The comma keeps the borders between names visible, so a letter moved from one name to the
    // next would be noticed.
    for (const Engine::TTop& T : Engine::State().Toplist) Names += Engine::TopName(T) + ",";
    std::string Want;
    for (const Record& R : C.After) Want += R.Name + ",";
    EXPECT_EQ(Names, Want);
    if (C.Screen) {
      ExpectEmptyMainScreen();
      EXPECT_FALSE(Platform::PointerShown()) << "shown again by RedrawTarget, not here";
    } else {
      EXPECT_TRUE(Snapshot() == MainScreen) << "nothing drawn";
      EXPECT_TRUE(Platform::PointerShown());
    }
    // The next pass calls InitProgram again, so this run has to be taken down first.
    Engine::CleanUp();
  }
}

// ---- From a game's end to the file ----------------------------------------

// A game scored by real clicks, ended by the clock; a name typed at the end.
TEST_F(TopScreens, GameEndThroughNameEntryToTheFile) {
  using TestSupport::Record;
  // The fifth score is 5, so a single click decides the case: 10 points beat it, 5 only equal it
  // and don't enter.
  const std::vector<Record> Start = {{"Alice", 50}, {"Bob", 40}, {"Carol", 30}, {"Dave", 20}, {"Eve", 5}};
  struct Case {
    const char* What;
    int Offset;  // of the click from the target's centre
    uint16_t Points;
    bool Enters;
    std::vector<Record> After;
  } const Cases[] = {
      {"a bull's-eye beats the fifth",
       0,
       10,
       true,
       {{"Alice", 50}, {"Bob", 40}, {"Carol", 30}, {"Dave", 20}, {"J\x81rgen", 10}}},
      {"five points only equal the fifth", 15, 5, false, Start},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteList(TestSupport::ToplistBytes(Start));
    Engine::InitProgram();
    Engine::NewGame();
    Engine::RedrawTarget();
    // The target's centre is 40 pixels right of and below TargetX and TargetY. The click is due at
    // 1, and the clock must pass that before CheckMouse can find it.
    Backend.Click(Engine::State().TargetX + 40 + C.Offset, Engine::State().TargetY + 40, Soon(1));
    Backend.Advance(2);
    Engine::CheckMouse();
    ASSERT_EQ(Engine::State().Points, C.Points);

    // Uses up the game's time, but the end is handled later, in RedrawTarget, which asks for the
    // name before it puts the next target.
    Backend.Advance(Engine::GameTime);
    // As in NewHighScore: when no name is asked for, the callback runs later, while the unread
    // keys are fetched, and must then check nothing.
    bool Waiting = true;  // inside the target's replacement
    bool Asked = false;
    Backend.Type("J\x81rgen", Soon(5));
    Backend.Do(
        [&] {
          if (!Waiting) return;
          Asked = true;
          EXPECT_TRUE(TextAt(231, 60, "You have new highscore!", LightBlue));
          EXPECT_TRUE(TextAt(271, 100, "J\x81rgen", LightBlue));
        },
        Soon(10));
    Backend.Key('\r', Soon(20));
    Engine::RedrawTarget();
    Waiting = false;

    EXPECT_FALSE(Engine::State().bRan);
    EXPECT_EQ(Asked, C.Enters);
    EXPECT_EQ(TestSupport::ReadFile("Toplist.tpl"), TestSupport::ToplistBytes(C.After));
    EXPECT_FALSE(AreaIs(7, 13, 623, 467, 0)) << "a new target is put all the same";
    EXPECT_TRUE(Platform::PointerShown());
    if (C.Enters) {
      EXPECT_TRUE(AreaIs(402, 1, 623, 11, 0)) << "the main screen was drawn afresh";
    } else {
      EXPECT_TRUE(TextAt(403, 2, "Game over.", Red));
      // The s suffix matters here too: a loop over a plain literal would also visit its closing 0
      // and wait for one key too many.
      for (const char Ch : "J\x81rgen\r"s) EXPECT_EQ(Crt::ReadKey(), static_cast<uint8_t>(Ch)) << "left unread";
    }
    Engine::CleanUp();
  }
}

}  // namespace
