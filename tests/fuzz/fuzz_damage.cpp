// Any sequence of drawing, pointer moves, hides and shows: at every present
// the picture rebuilt from the damaged rectangles alone must be the full
// redraw, and every rectangle must lie on the screen.
//
// Each input byte picks a step; the bytes after it give the step's numbers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "FuzzSupport.h"
#include "platform/Crt.h"
#include "platform/Dos.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

// Reads the caller's bytes in place, so the buffer must outlive it. Input that runs out in the
// middle of a step reads on as zeros: that step still completes, and Done() stops the loop before
// the next.
class Input {
 public:
  Input(const uint8_t* Data, size_t Size) : At(Data), End(Data + Size) {}
  bool Done() const { return At == End; }
  int Byte() { return At == End ? 0 : *At++; }
  // -64 .. 703 and -64 .. 543: the screen and a margin around it.
  int16_t X() { return static_cast<int16_t>((Byte() << 8 | Byte()) % 768 - 64); }
  // The bytes FF FF make 65535, which leaves 479 after the remainder and so gives 415; exhausted
  // input gives -64, above the screen.
  int16_t Y() { return static_cast<int16_t>((Byte() << 8 | Byte()) % 608 - 64); }
  uint16_t Colour() { return static_cast<uint16_t>(Byte() & 15); }

 private:
  const uint8_t* At;
  const uint8_t* End;
};

void Interrupt33(uint16_t Ax, uint16_t Cx = 0, uint16_t Dx = 0) {
  Dos::Registers R{};
  R.AX = Ax;
  R.CX = Cx;
  R.DX = Dx;
  Dos::Intr(0x33, R);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Scripted::ScriptedBackend Backend;
  TestSupport::BindOwnCore();
  Platform::SetBackend(&Backend);
  // libFuzzer calls this function many times in one process, so each input has to start from a
  // reset state.
  Platform::Reset();
  FUZZ_CHECK(TestSupport::OpenGraphics());
  // Mouse functions 7 and 8 set the pointer's horizontal and vertical range, lowest in CX and
  // highest in DX.
  Interrupt33(7, 0, 639);
  Interrupt33(8, 0, 479);

  std::vector<uint32_t> Full(Platform::ScreenWidth * Platform::ScreenHeight);
  // Installed only now, so a present during the set-up above goes unchecked.
  Backend.OnPresent([&] {
    const Platform::Damage& D = Backend.LastDamage();
    // Without Full, a present must name at least one rectangle.
    FUZZ_CHECK(D.Full || (D.Count > 0 && D.Count <= Platform::Damage::MaxRects));
    for (int I = 0; I < D.Count; ++I) {
      const Platform::Rect& R = D.Rects[I];
      FUZZ_CHECK(R.W > 0 && R.H > 0 && R.X >= 0 && R.Y >= 0 && R.X + R.W <= 640 && R.Y + R.H <= 480);
    }
    Platform::ComposeFrame(Full.data(), true);
    // A pixel that changed outside the reported rectangles is still old in Shown() and differs
    // here.
    FUZZ_CHECK(Backend.Shown() == Full);
  });

  Input In(Data, Size);
  while (!In.Done()) {
    switch (In.Byte() % 12) {
      case 0: Graph::PutPixel(In.X(), In.Y(), In.Colour()); break;
      case 1: {
        Graph::SetFillStyle(Graph::SolidFill, In.Colour());
        // Declarations take their bytes from left to right; the order among call arguments would
        // be the compiler's choice.
        const int16_t X1 = In.X(), Y1 = In.Y(), X2 = In.X(), Y2 = In.Y();
        Graph::Bar(X1, Y1, X2, Y2);
        break;
      }
      case 2: {
        Graph::SetColor(In.Colour());
        const int16_t X1 = In.X(), Y1 = In.Y(), X2 = In.X(), Y2 = In.Y();
        Graph::Line(X1, Y1, X2, Y2);
        break;
      }
      case 3: {
        Graph::SetColor(In.Colour());
        const int16_t X = In.X(), Y = In.Y();
        Graph::OutTextXY(X, Y, std::to_string(In.Byte() * 257 + In.Byte()));
        break;
      }
      case 4: {
        Graph::SetFillStyle(Graph::SolidFill, In.Colour());
        const int16_t X = In.X(), Y = In.Y();
        Graph::FillEllipse(X, Y, static_cast<uint16_t>(In.Byte() % 60), static_cast<uint16_t>(In.Byte() % 60));
        break;
      }
      case 5: {
        const int X = In.X(), Y = In.Y();
        // May lie up to 64 pixels outside the pointer range set above.
        Platform::Post(Platform::Event::MakeMove(X, Y));
        break;
      }
      case 6: Interrupt33(1); break;  // show
      case 7: Interrupt33(2); break;  // hide
      case 8: Graph::SetBkColor(In.Colour()); break;
      case 9:
        // Only multiples of 8 clear the screen, 32 of the 256 byte values, so most drawings stay
        // to be built upon.
        if (In.Byte() % 8 == 0) Graph::ClearDevice();
        break;
      case 10:
        if (In.Byte() % 8 == 0) Platform::MarkPictureChanged();
        break;
      default:
        // A pass that finds nothing new idles, and presents.
        Backend.Advance(1);
        // Twice, since the first pass may still find something new.
        for (int I = 0; I < 2; ++I) {
          Dos::GetMonotonicSec100();
          Crt::KeyPressed();
        }
        break;
    }
  }
  // The callback refers to locals of this call, and closing the graphics is not to be checked.
  Backend.OnPresent(nullptr);
  Graph::CloseGraph();
  // Backend dies on return, so the platform must not keep its address.
  Platform::SetBackend(nullptr);
  return 0;
}
