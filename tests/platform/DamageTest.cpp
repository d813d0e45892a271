// The damage handed to each present: what differs from the picture shown
// last, found exactly, and always enough to rebuild the picture from the
// damaged rectangles alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "PrintRect.h"
#include "ScriptedTest.h"
#include "platform/Crt.h"
#include "platform/Dos.h"
#include "platform/Graph.h"
#include "platform/Platform.h"

namespace {

using Platform::Rect;

// Drives the drawing calls on the scripted backend and looks at what each present received. A test
// draws, calls Pass to have the change presented, and then compares two things: Damaged with the
// rectangles it expects, and the picture the backend has built up with FullRedraw, which is
// composed without regard to damage. SetUp ends with a Pass of its own, so that the first present
// after opening graphics, which is a whole one, is over before a test starts counting.
class DamageTest : public Harness::ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    OpenGraphics();
    Dos::Registers R{};
    R.AX = 7;  // the pointer may go anywhere
    R.CX = 0;
    R.DX = 639;
    Dos::Intr(0x33, R);
    R.AX = 8;
    // Only AX and DX are set anew; the lower bound in CX is still the 0 of the horizontal range.
    R.DX = 479;
    Dos::Intr(0x33, R);
    Pass();
  }

  // Passes of a loop that reads the clock until one finds nothing new and
  // idles: it presents what changed.
  void Pass() {
    Backend.Advance(1);
    // The first round meets the new hundredth and the second finds the same time again, which is
    // what makes the loop count as idle.
    for (int I = 0; I < 2; ++I) {
      Dos::GetMonotonicSec100();
      Crt::KeyPressed();
    }
  }

  static void Pointer(bool Show) {
    Dos::Registers R{};
    // Functions 1 and 2 of the DOS mouse interrupt show and hide the pointer.
    R.AX = Show ? 1 : 2;
    Dos::Intr(0x33, R);
  }

  static std::vector<uint32_t> FullRedraw() {
    std::vector<uint32_t> Frame(Platform::ScreenWidth * Platform::ScreenHeight);
    Platform::ComposeFrame(Frame.data(), true);
    return Frame;
  }

  // The order of the rectangles in a damage list is not under test, so both sides are sorted
  // before comparing. Width and height take part as well, to give rectangles with the same corner
  // a fixed order.
  static void Sort(std::vector<Rect>& Rects) {
    std::sort(Rects.begin(), Rects.end(),
              [](const Rect& A, const Rect& B) { return std::tie(A.Y, A.X, A.W, A.H) < std::tie(B.Y, B.X, B.W, B.H); });
  }

  std::vector<Rect> Damaged() const {
    const Platform::Damage& D = Backend.LastDamage();
    // Only the first Count entries of the array belong to this present.
    std::vector<Rect> Rects(D.Rects, D.Rects + D.Count);
    Sort(Rects);
    return Rects;
  }

  // The smallest rectangle holding every pixel of Area that differs from Old.
  static Rect DiffBox(const std::vector<uint8_t>& Old, const Rect& Area) {
    // The bounds start outside the screen, so the first differing pixel sets all four. If nothing
    // differs the result is {640, 480, -640, -480}, which no real rectangle equals, so a case
    // whose area did not change fails.
    int X1 = 640, Y1 = 480, X2 = -1, Y2 = -1;
    for (int Y = Area.Y; Y < Area.Y + Area.H; ++Y) {
      for (int X = Area.X; X < Area.X + Area.W; ++X) {
        if (Platform::Framebuffer()[Y * 640 + X] == Old[Y * 640 + X]) continue;
        X1 = std::min(X1, X);
        Y1 = std::min(Y1, Y);
        X2 = std::max(X2, X);
        Y2 = std::max(Y2, Y);
      }
    }
    // Both corners are inclusive, hence the added one: a single pixel at (10, 20) gives {10, 20,
    // 1, 1}.
    return {X1, Y1, X2 - X1 + 1, Y2 - Y1 + 1};
  }
};

void Target(int X, int Y) {
  const uint16_t Rings[] = {Graph::White, Graph::Brown, Graph::Red};
  // Radii 40, 30 and 20, largest first, since each disc paints over the middle of the one before.
  for (int I = 0; I < 3; ++I) {
    Graph::SetFillStyle(Graph::SolidFill, Rings[I]);
    Graph::FillEllipse(static_cast<int16_t>(X), static_cast<int16_t>(Y), static_cast<uint16_t>(40 - 10 * I),
                       static_cast<uint16_t>(40 - 10 * I));
  }
}

void Field(uint16_t Colour) {
  Graph::SetFillStyle(Graph::SolidFill, Colour);
  Graph::Bar(6, 12, 624, 467);
}

TEST_F(DamageTest, FindsExactlyWhatChanged) {
  struct Case {
    const char* What;
    std::function<void()> Before;  // presented first
    std::function<void()> Change;
    // Areas that each hold one separate change of the framebuffer: each must
    // come out as the box of the pixels that differ there.
    std::vector<Rect> Areas;
    // Written out by hand, because DiffBox looks at the framebuffer only. The pointer is 12 by 19
    // pixels and is cut at the screen's edge: at (635, 470) 5 columns and 10 rows remain.
    std::vector<Rect> PointerBoxes;
  } Cases[] = {
      {"one pixel", [] {}, [] { Graph::PutPixel(10, 20, Graph::White); }, {{0, 0, 640, 480}}, {}},
      {"two pixels far apart",
       [] {},
       [] {
         // The two areas are opposite quarters of the screen, so each pixel must come out as its
         // own 1 by 1 box and not as one box around both.
         Graph::PutPixel(5, 5, Graph::White);
         Graph::PutPixel(600, 400, Graph::Red);
       },
       {{0, 0, 320, 240}, {320, 240, 320, 240}},
       {}},
      {"a bar across tiles",
       [] {},
       [] {
         Graph::SetFillStyle(Graph::SolidFill, Graph::Blue);
         // The corners are inclusive, so the expected box is {17, 30, 54, 4}.
         Graph::Bar(17, 30, 70, 33);
       },
       {{0, 0, 640, 480}},
       {}},
      {"the clock's digit beside the score",
       [] {
         Graph::SetColor(Graph::LightGreen);
         Graph::OutTextXY(403, 2, "01:59");
         Graph::OutTextXY(511, 2, "15");
       },
       [] {
         // The old text is wiped and written again, but only pixels that end up different count.
         // In the clock that is the last digit, so the box is narrower than the wiped bar.
         Graph::SetFillStyle(Graph::SolidFill, Graph::Black);
         Graph::Bar(403, 2, 443, 9);
         Graph::Bar(511, 2, 530, 9);
         Graph::SetColor(Graph::LightGreen);
         Graph::OutTextXY(403, 2, "01:58");
         Graph::OutTextXY(511, 2, "16");
       },
       {{400, 0, 50, 12}, {505, 0, 40, 12}},
       {}},
      {"the field cleared, the target elsewhere",
       [] {
         Field(Graph::Black);
         Target(140, 120);
       },
       [] {
         // Black over black changes nothing, so what is left is the old target, around (140, 120),
         // and the new one, around (450, 330), each within its own quarter.
         Field(Graph::Black);
         Target(450, 330);
       },
       {{0, 0, 320, 240}, {320, 240, 320, 240}},
       {}},
      {"the pointer moved",
       [] { Pointer(true); },
       [] { Platform::Post(Platform::Event::MakeMove(300, 200)); },
       {},
       {{320, 100, 12, 19}, {300, 200, 12, 19}}},
      {"the pointer hidden", [] { Pointer(true); }, [] { Pointer(false); }, {}, {{320, 100, 12, 19}}},
      {"the pointer shown at the screen's corner",
       [] { Platform::Post(Platform::Event::MakeMove(635, 470)); },
       [] { Pointer(true); },
       {},
       {{635, 470, 5, 10}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Each case starts from a fresh picture with the pointer hidden at (320, 100), the place the
    // pointer boxes count on.
    Platform::Reset();
    SetUp();
    C.Before();
    Pass();
    // A copy, because the framebuffer goes on changing; taken after Pass, it is the picture shown
    // last.
    const std::vector<uint8_t> Old(Platform::Framebuffer(), Platform::Framebuffer() + 640 * 480);
    const int Presents = Backend.Presents();
    C.Change();
    std::vector<Rect> Expected = C.PointerBoxes;
    for (const Rect& A : C.Areas) Expected.push_back(DiffBox(Old, A));
    Sort(Expected);
    Pass();
    ASSERT_EQ(Backend.Presents(), Presents + 1);
    EXPECT_FALSE(Backend.LastDamage().Full);
    EXPECT_EQ(Damaged(), Expected);
    EXPECT_EQ(Backend.Shown(), FullRedraw());
  }
}

TEST_F(DamageTest, NothingNewDrawnPresentsNothing) {
  Graph::SetColor(Graph::LightGreen);
  Graph::OutTextXY(403, 2, "02:00");
  Pass();
  const int Presents = Backend.Presents();
  // The status line redrawn as it was, the pointer moved while hidden.
  Graph::SetFillStyle(Graph::SolidFill, Graph::Black);
  Graph::Bar(403, 2, 443, 9);
  Graph::OutTextXY(403, 2, "02:00");
  Platform::Post(Platform::Event::MakeMove(10, 10));
  // Makes sure the drawing was noticed at all. Without this the test would also pass if the redraw
  // had never been registered, instead of being compared and found equal.
  ASSERT_TRUE(Platform::PictureChanged());
  Pass();
  EXPECT_EQ(Backend.Presents(), Presents);
}

TEST_F(DamageTest, WholeRedrawsWhenEveryPixelMayHaveChanged) {
  struct Case {
    const char* What;
    void (*Do)();
  } Cases[] = {
      {"the background colour", [] { Graph::SetBkColor(Graph::Blue); }},
      {"the window exposed", [] { Platform::MarkPictureChanged(); }},
      {"graphics opened afresh",
       [] {
         Graph::CloseGraph();
         OpenGraphics();
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Counted before the action, so a present made during the action itself would also break the
    // expected single one.
    const int Presents = Backend.Presents();
    C.Do();
    Pass();
    ASSERT_EQ(Backend.Presents(), Presents + 1);
    EXPECT_TRUE(Backend.LastDamage().Full);
    EXPECT_EQ(Backend.Shown(), FullRedraw());
  }
}

// Random drawing, pointer moves, hides and shows: at every present the
// picture rebuilt from the damaged rectangles alone is the full redraw.
TEST_F(DamageTest, PictureFromDamageAlwaysEqualsAFullRedraw) {
  // Fixed seeds make a failure repeatable with the same standard library. Nothing is reset in
  // between, so each seed draws on the picture the last one left.
  for (const uint32_t Seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    std::mt19937 Random(Seed);
    auto Pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Random); };
    auto I16 = [](int V) { return static_cast<int16_t>(V); };
    int Checked = 0;
    bool Mismatch = false;
    // Runs inside every present. A failed ASSERT here leaves only the lambda, not the test, while
    // Mismatch ends the step loop and keeps the report to the first difference.
    Backend.OnPresent([&] {
      ++Checked;
      const Platform::Damage& D = Backend.LastDamage();
      ASSERT_LE(D.Count, Platform::Damage::MaxRects);
      for (int I = 0; I < D.Count; ++I) {
        const Rect& R = D.Rects[I];
        ASSERT_TRUE(R.W > 0 && R.H > 0 && R.X >= 0 && R.Y >= 0 && R.X + R.W <= 640 && R.Y + R.H <= 480) << R;
      }
      if (!Mismatch && Backend.Shown() != FullRedraw()) {
        Mismatch = true;
        ADD_FAILURE() << "present " << Checked << " differs from a full redraw";
      }
    });
    for (int Step = 0; Step < 600 && !Mismatch; ++Step) {
      // About one step in 13 is a burst of 10 to 60 operations. The others make 0 to 3, so passes
      // with nothing drawn occur as well.
      const int Ops = Pick(0, 12) == 0 ? Pick(10, 60) : Pick(0, 3);  // now and then a burst
      for (int Op = 0; Op < Ops; ++Op) {
        switch (Pick(0, 14)) {
          case 0:
          case 1: Graph::PutPixel(I16(Pick(-5, 645)), I16(Pick(-5, 485)), static_cast<uint16_t>(Pick(0, 15))); break;
          case 2:
          case 3: {
            Graph::SetFillStyle(Graph::SolidFill, static_cast<uint16_t>(Pick(0, 15)));
            // Shapes may reach past every edge, while the check above demands rectangles that lie
            // wholly on the screen.
            const int X = Pick(-20, 640), Y = Pick(-20, 480);
            Graph::Bar(I16(X), I16(Y), I16(X + Pick(0, 200)), I16(Y + Pick(0, 150)));
            break;
          }
          case 4:
            Graph::SetColor(static_cast<uint16_t>(Pick(0, 15)));
            Graph::Line(I16(Pick(-50, 700)), I16(Pick(-50, 530)), I16(Pick(-50, 700)), I16(Pick(-50, 530)));
            break;
          case 5:
            Graph::SetColor(static_cast<uint16_t>(Pick(1, 15)));
            Graph::OutTextXY(I16(Pick(-10, 640)), I16(Pick(-10, 480)), std::to_string(Pick(0, 99999)));
            break;
          case 6: Target(Pick(0, 640), Pick(0, 480)); break;
          case 7:
          case 8: Platform::Post(Platform::Event::MakeMove(Pick(-20, 660), Pick(-20, 500))); break;
          case 9: Pointer(Pick(0, 2) != 0); break;
          case 10:
            // Drawn only about once in 21 tries: a new background colour makes the present a whole
            // one, and frequent whole presents would leave little partial damage to test.
            if (Pick(0, 20) == 0) Graph::SetBkColor(static_cast<uint16_t>(Pick(0, 15)));
            break;
          case 11:
            if (Pick(0, 30) == 0) Graph::ClearDevice();
            break;
          case 12:
            if (Pick(0, 30) == 0) Platform::MarkPictureChanged();
            break;
          case 13:
            // Scattered dots: more rectangles than a present takes.
            for (int K = 0; K < 40; ++K)
              Graph::PutPixel(I16(Pick(0, 639)), I16(Pick(0, 479)), static_cast<uint16_t>(Pick(0, 15)));
            break;
          default: Field(static_cast<uint16_t>(Pick(0, 1) * 8)); break;
        }
      }
      Pass();
    }
    // The callback refers to locals of this loop body, so it is removed before they go.
    Backend.OnPresent(nullptr);
    // Guards against an empty success, where hardly any present was made and so hardly any
    // compared.
    EXPECT_GT(Checked, 200) << "the sequence presents often";
  }
}

}  // namespace
