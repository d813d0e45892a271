// A game's start fields, listed once: every way a start travels (into the
// file and out, out of the program and back) keeps every field, the list
// and its format versions agree, and the README's table is the list's.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "FreshProgram.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"
#include "replay/Replay.h"
#include "replay/ReplayInternal.h"
#include "replay/StartFields.h"

namespace {

using Replay::TStart;

// Both ends are included: for 1 to 12 the span is 12, the remainder runs 0 to 11, and the result 1
// to 12. High must not lie below Low, as High = Low - 1 would divide by zero. The generator gives
// 32 bits a draw, so a span wider than that would not be covered.
template <class T>
T Between(std::mt19937& R, int64_t Low, int64_t High) {
  return static_cast<T>(Low + static_cast<int64_t>(R() % static_cast<uint64_t>(High - Low + 1)));
}

// A start a real program can have been in, with every field drawn at random;
// the clock's readings end at Now, the platform's state is Core, whose
// pointer is shown when Shown.
TStart RandomStart(std::mt19937& R, int64_t Now, std::vector<uint8_t> Core, bool Shown) {
  TStart S;
  S.Year = Between<uint16_t>(R, 0, 65535);
  S.Month = Between<uint8_t>(R, 1, 12);
  S.Day = Between<uint8_t>(R, 1, 31);
  S.Hour = Between<uint8_t>(R, 0, 23);
  S.Minute = Between<uint8_t>(R, 0, 59);
  S.Second = Between<uint8_t>(R, 0, 60);
  S.Seed = static_cast<uint32_t>(R());
  S.Draws = Between<uint64_t>(R, 0, int64_t{1} << 28);
  // Since is how long the clock has run, in hundredths of a second. With ClockOrigin 1000, Since
  // 500 and Now 0, MonoOrigin is -500 and NowTicks 1500. The times drawn below must not pass
  // NowTicks, or the start would hold readings from its own future.
  const int64_t Since = Between<int64_t>(R, 0, 200000);
  S.ClockOrigin = Between<int64_t>(R, 0, 24 * 360000 - 1);
  S.MonoOrigin = Now - Since;
  const int64_t NowTicks = S.ClockOrigin + Since;
  S.Level = Between<uint8_t>(R, 0, 10);
  // At level 0 the game's fields keep the values TStart gives them.
  if (S.Level != 0) {
    S.Ran = R() % 2 == 0;
    S.GameStart = Between<int32_t>(R, S.ClockOrigin, NowTicks);
    // One start in four has 0 here instead of a time; otherwise the target is no older than its
    // game.
    S.TargetBorn = R() % 4 == 0 ? 0 : Between<int32_t>(R, S.GameStart, NowTicks);
    // The lower bound is the game time left at NowTicks, the upper the whole of it. When the game
    // starts at NowTicks both are GameTime, and so is the result.
    S.PrevTicks = Between<int32_t>(R, Engine::GameTime - (NowTicks - S.GameStart), Engine::GameTime);
    // The target's whole square stays at least one pixel inside the field's edges, hence the side
    // taken off the far bound.
    S.TargetX = Between<uint16_t>(R, Engine::FieldRect.X1 + 1, Engine::FieldRect.X2 - Engine::TargetSide - 1);
    S.TargetY = Between<uint16_t>(R, Engine::FieldRect.Y1 + 1, Engine::FieldRect.Y2 - Engine::TargetSide - 1);
    S.Points = Between<uint16_t>(R, 0, 2420);
    S.OldPoints = Between<uint16_t>(R, 0, 2420);
    S.Hits = Between<uint16_t>(R, 0, 65535);
    S.HitFlag = R() % 2 == 0;
  }
  // Raw bytes on purpose: NameLen may be anything up to 255, whether or not Name is that long, and
  // must come back unchanged.
  for (Engine::TTop& T : S.Toplist) {
    T.NameLen = static_cast<uint8_t>(R());
    for (char& C : T.Name) C = static_cast<char>(R());
    T.Score = static_cast<uint16_t>(R());
  }
  // Each flag depends on the one before: no mouse without buttons, no visible pointer without a
  // mouse, and none that Core does not show.
  S.NButton = R() % 3 == 0 ? 0 : 2;
  S.MousePresent = S.NButton == 2 && R() % 2 == 0;
  S.MouseVisible = S.MousePresent && Shown;
  S.Core = std::move(Core);
  return S;
}

TEST(StartFields, EveryFieldSurvivesTheFileInEachVersion) {
  // A fixed seed draws the same starts on each run, so the start number in a failure message finds
  // the same case again.
  std::mt19937 R(17);
  for (uint8_t Version = 1; Version <= Replay::FormatVersion; ++Version) {
    for (int K = 0; K < 200; ++K) {
      // Arbitrary bytes will do for the platform's state, since this test only encodes and decodes
      // it. The length runs from 0 to 63, so an empty state can come up too.
      std::vector<uint8_t> Core(R() % 64);
      for (uint8_t& B : Core) B = static_cast<uint8_t>(R());
      Replay::TGame G;
      G.Version = Version;
      G.Start = RandomStart(R, 0, Core, R() % 2 == 0);
      if (K % 2 == 0) {
        G.Start.BarXor.assign(Replay::BarBytes, 0);
        // The same cell may be drawn twice, so one to five cells end up set; none is set to 0, so
        // the bar is never blank.
        for (int Cells = 0; Cells < 5; ++Cells) G.Start.BarXor[R() % Replay::BarBytes] = Between<uint8_t>(R, 1, 15);
      }
      const std::vector<uint8_t> Bytes = Replay::Encode(G);
      Replay::TGame Back;
      std::string Why;
      ASSERT_TRUE(Replay::Decode(Bytes.data(), Bytes.size(), Back, Why)) << Why << ", version " << int{Version};
      EXPECT_EQ(Back.Version, Version);
      EXPECT_TRUE(Back.Start == G.Start) << "version " << int{Version} << ", start " << K;
      // Encoding the decoded game again also catches a difference that comparing the starts would
      // not show.
      EXPECT_EQ(Replay::Encode(Back), Bytes);
    }
  }
}

TEST(StartFields, EveryFieldSurvivesThePutAndTheTake) {
  std::mt19937 R(29);
  Scripted::ScriptedBackend Backend;
  TestSupport::BindOwnCore();
  Platform::SetBackend(&Backend);
  for (int K = 0; K < 200; ++K) {
    // The first program supplies a real core state, clock reading and pointer state for the start.
    // The second reset clears it away, so that what is taken later must have come from the put.
    TestSupport::ResetProgram();
    ASSERT_TRUE(TestSupport::OpenGraphics());
    std::vector<uint8_t> Core;
    Platform::SaveCoreState(Core);
    TStart S = RandomStart(R, Platform::ClockSec100(), Core, Platform::PointerShown());
    S.Draws %= 100000;  // the put draws them all again
    TestSupport::ResetProgram();
    ASSERT_TRUE(TestSupport::OpenGraphics());
    ASSERT_TRUE(Replay::PutStart(S)) << "start " << K;
    TStart Taken;
    // The date and the bar are the recorder's, from outside the program.
    Taken.Year = S.Year;
    Taken.Month = S.Month;
    Taken.Day = S.Day;
    Taken.Hour = S.Hour;
    Taken.Minute = S.Minute;
    Taken.Second = S.Second;
    // RandomStart leaves BarXor unset, so the starts compare equal only if the take leaves it
    // alone as well.
    Replay::TakeStart(Taken);
    EXPECT_TRUE(Taken == S) << "start " << K;
  }
  Platform::SetBackend(nullptr);
}

// The list's fields as name, form and version, in order.
template <class TList>
std::vector<std::tuple<std::string, std::string, int>> Described(const TList& List) {
  std::vector<std::tuple<std::string, std::string, int>> Out;
  // A generic lambda, because the fields differ in type. Since is widened to int to compare with
  // the number read from the README.
  auto Add = [&Out](const auto& F) { Out.emplace_back(F.Name, Replay::Start::WireName(F.Wire), F.Since); };
  Replay::Start::Visit(List, Add);
  return Out;
}

std::string Trimmed(const std::string& Cell) {
  // Only spaces are cut. A blank cell is returned early, since it has no first character to count
  // from; " u8 " gives A = 1, last = 2 and so two characters.
  const size_t A = Cell.find_first_not_of(' ');
  if (A == std::string::npos) return "";
  return Cell.substr(A, Cell.find_last_not_of(' ') - A + 1);
}

TEST(StartFields, TheReadmesTableIsTheList) {
  std::ifstream In(RINGSHOT_SOURCE_DIR "/README.md");
  ASSERT_TRUE(In) << "README.md";
  std::vector<std::tuple<std::string, std::string, int>> Table;
  std::string Line;
  bool Inside = false;
  while (std::getline(In, Line)) {
    if (Line.rfind("| Start field | Form | Since |", 0) == 0) {
      Inside = true;
      std::getline(In, Line);  // the rule under the heads
      continue;
    }
    if (!Inside) continue;
    // The first line without a leading bar ends the table, so later tables in the README are not
    // read.
    if (Line.rfind("|", 0) != 0) break;
    std::vector<std::string> Cells;
    // Without its leading bar, "| a | u8 | 1 |" splits into a, u8 and 1; with the bar, the first
    // cell would be empty and the columns would shift by one.
    std::stringstream Row(Line.substr(1));
    for (std::string Cell; std::getline(Row, Cell, '|');) Cells.push_back(Trimmed(Cell));
    ASSERT_GE(Cells.size(), 3u) << Line;
    Table.emplace_back(Cells[0], Cells[1], std::stoi(Cells[2]));
  }
  ASSERT_TRUE(Inside) << "no table of the start's fields in README.md";
  EXPECT_EQ(Table, Described(Replay::Start::Fields));
}

TEST(StartFields, AFieldNeedsAVersionOfItsOwn) {
  using namespace Replay::Start;
  constexpr auto Extra = [](uint8_t Since) {
    return std::tuple_cat(Fields, std::make_tuple(Field("extra", TWire::U8, Since, &TStart::Level, TOutside{})));
  };
  constexpr uint8_t Next = Replay::FormatVersion + 1;
  // The counts as they are, and with one more version holding one more field.
  int Counted[Next + 1] = {}, Miscounted[Next + 1] = {};
  for (int V = 0; V <= Replay::FormatVersion; ++V) Counted[V] = Miscounted[V] = FieldsOfVersion[V];
  // The counts are running totals: if the current version holds N fields, the next must count N +
  // 1 once Extra joins the list. Miscounted leaves it at N.
  Counted[Next] = FieldsOfVersion[Replay::FormatVersion] + 1;
  Miscounted[Next] = FieldsOfVersion[Replay::FormatVersion];
  // A field added to a version already counted must disagree, because that version's total no
  // longer matches. Only a new version with a matching count may bring one.
  struct Case {
    const char* What;
    bool Agree;
    bool Expected;
  } Cases[] = {
      {"the list as it is", VersionsAgree(Fields, FieldsOfVersion), true},
      {"a field added to the current version", VersionsAgree(Extra(Replay::FormatVersion), FieldsOfVersion), false},
      {"a field added to the first version", VersionsAgree(Extra(1), FieldsOfVersion), false},
      {"a field of a version not counted", VersionsAgree(Extra(Next), FieldsOfVersion), false},
      {"a field of version 0", VersionsAgree(Extra(0), FieldsOfVersion), false},
      {"a new version with its count", VersionsAgree(Extra(Next), Counted), true},
      {"a new version counted wrong", VersionsAgree(Extra(Next), Miscounted), false},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Agree, C.Expected) << C.What;
}

TEST(StartFields, AFieldsFormHoldsItsType) {
  using namespace Replay::Start;
  // A form must hold the type on both sides, in TStart and in the program's own state. A u16 of
  // 300 has no place in a byte, so a byte field kept in a u16 is refused although TStart's side
  // fits.
  struct Case {
    const char* What;
    bool Fits;
    bool Expected;
  } Cases[] = {
      {"the list as it is", FormsFit(Fields), true},
      {"a u16 in a byte", FormFits(Field("x", TWire::U8, 1, &TStart::TargetX, TOutside{})), false},
      {"a 64-bit clock in 32 bits", FormFits(Field("x", TWire::SVar32, 1, &TStart::ClockOrigin, TOutside{})), false},
      {"a byte kept in a u16", FormFits(Field("x", TWire::U8, 1, &TStart::Level, InEngine(&Engine::TState::Points))),
       false},
      {"a byte kept in a byte", FormFits(Field("x", TWire::U8, 1, &TStart::Level, InEngine(&Engine::TState::Level))),
       true},
      {"a flag kept in a flag",
       FormFits(Field("x", TWire::Flag, 1, &TStart::Ran, InMouse(&F_Mouse::TState::MouseVisible))), true},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Fits, C.Expected) << C.What;
}

}  // namespace
