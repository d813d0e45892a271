// The keyboard queue behind KeyPressed and ReadKey.
#include <algorithm>
#include <cstdint>

#include "Crt.h"
#include "CoreStateCodec.h"
#include "Keys.h"
#include "PlatformInternal.h"

namespace Platform {
namespace {

// A ring like the BIOS keyboard buffer: full means new keys are dropped.
uint8_t Queue[KeyQueueSize];
int Head = 0;
int Count = 0;
uint64_t EventsAtLastPoll = 0;

bool Room(int N) { return KeyQueueSize - Count >= N; }

void Push(uint8_t Ch) {
  Queue[(Head + Count) % KeyQueueSize] = Ch;
  ++Count;
}

uint8_t Pop() {
  const uint8_t Ch = Queue[Head];
  Head = (Head + 1) % KeyQueueSize;
  --Count;
  return Ch;
}

}  // namespace

namespace Internal {

void KeyIn(uint8_t Ch) {
  if (QuitRequested() || !Room(1)) return;
  Push(Ch);
  NoteEvent();
}

void ExtendedKeyIn(uint8_t Scan) {
  // Both halves or nothing, so a reader never sees half a key.
  if (QuitRequested() || !Room(2)) return;
  Push(0);
  Push(Scan);
  NoteEvent();
}

void ResetKeyboard() {
  Head = 0;
  Count = 0;
  EventsAtLastPoll = 0;
}

void SaveKeyboardState(StateWriter& W) {
  W.U8(static_cast<uint32_t>(Count));
  for (int I = 0; I < Count; ++I) W.U8(Queue[(Head + I) % KeyQueueSize]);
  W.U8(EventCount() != EventsAtLastPoll);
}

bool RestoreKeyboardState(StateReader& R) {
  const int N = R.U8();
  if (N > KeyQueueSize) return false;
  uint8_t Keys[KeyQueueSize];
  for (int I = 0; I < N; ++I) Keys[I] = R.U8();
  const bool NewSinceLastPoll = R.Bool();
  if (!R.Ok) return false;
  Head = 0;
  Count = N;
  std::copy(Keys, Keys + N, Queue);
  EventsAtLastPoll = EventCount() - (NewSinceLastPoll ? 1 : 0);
  return true;
}

void QueueQuitKeys() {
  Head = 0;
  Count = 0;
  // Enter answers every screen that waits for a key and keeps a name typed
  // so far; F10 then ends the program.
  Push(Keys::Enter);
  Push(Keys::ScanPrefix);
  Push(Keys::F10);
}

}  // namespace Internal
}  // namespace Platform

namespace Crt {

bool KeyPressed() {
  using namespace Platform;
  Internal::Pump();
  if (Count == 0 && Internal::EventCount() == EventsAtLastPoll) {
    // A whole pass of the game saw nothing new: wait instead of spinning.
    Internal::Idle(true);
    Internal::Pump();
  }
  if (QuitRequested()) {
    // The Enter of the quit keys is for a screen waiting on ReadKey; the main
    // loop, which polls, would only drop it, so it gets its F10 at once.
    if (Count > 0 && Queue[Head] == Keys::Enter) Pop();
    // Whatever consumed the quit keys, the main loop still gets its F10.
    if (Count == 0) {
      Push(Keys::ScanPrefix);
      Push(Keys::F10);
    }
  }
  EventsAtLastPoll = Internal::EventCount();
  return Count > 0;
}

uint8_t ReadKey() {
  using namespace Platform;
  for (;;) {
    Internal::Pump();
    if (Count > 0) return Pop();
    if (QuitRequested()) {
      Internal::QueueQuitKeys();
      continue;
    }
    Internal::Idle(false);
  }
}

}  // namespace Crt
