// The keyboard queue behind KeyPressed and ReadKey.
#include <algorithm>
#include <cstdint>

#include "platform/Core.h"
#include "platform/CoreStateCodec.h"
#include "platform/Crt.h"
#include "platform/Keys.h"
#include "platform/PlatformInternal.h"

namespace Platform {
namespace {

TKeyboard& Kb() { return BoundCore().Keyboard; }

bool Room(const TKeyboard& K, int N) { return KeyQueueSize - K.Count >= N; }

void Push(TKeyboard& K, uint8_t Ch) {
  K.Queue[(K.Head + K.Count) % KeyQueueSize] = Ch;
  ++K.Count;
}

uint8_t Pop(TKeyboard& K) {
  const uint8_t Ch = K.Queue[K.Head];
  K.Head = (K.Head + 1) % KeyQueueSize;
  --K.Count;
  return Ch;
}

}  // namespace

namespace Internal {

void KeyIn(uint8_t Ch) {
  TKeyboard& K = Kb();
  if (QuitRequested() || !Room(K, 1)) return;
  Push(K, Ch);
  NoteEvent();
}

void ExtendedKeyIn(uint8_t Scan) {
  // Both halves or nothing, so a reader never sees half a key.
  TKeyboard& K = Kb();
  if (QuitRequested() || !Room(K, 2)) return;
  Push(K, 0);
  Push(K, Scan);
  NoteEvent();
}

void SaveKeyboardState(StateWriter& W) {
  const TKeyboard& K = Kb();
  W.U8(static_cast<uint32_t>(K.Count));
  for (int I = 0; I < K.Count; ++I) W.U8(K.Queue[(K.Head + I) % KeyQueueSize]);
  W.U8(EventCount() != K.EventsAtLastPoll);
}

bool RestoreKeyboardState(StateReader& R) {
  const int N = R.U8();
  if (N > KeyQueueSize) return false;
  uint8_t Keys[KeyQueueSize];
  for (int I = 0; I < N; ++I) Keys[I] = R.U8();
  const bool NewSinceLastPoll = R.Bool();
  if (!R.Ok) return false;
  TKeyboard& K = Kb();
  K.Head = 0;
  K.Count = N;
  std::copy(Keys, Keys + N, K.Queue);
  K.EventsAtLastPoll = EventCount() - (NewSinceLastPoll ? 1 : 0);
  return true;
}

void QueueQuitKeys() {
  TKeyboard& K = Kb();
  K.Head = 0;
  K.Count = 0;
  // Enter answers every screen that waits for a key and keeps a name typed
  // so far; F10 then ends the program.
  Push(K, Keys::Enter);
  Push(K, Keys::ScanPrefix);
  Push(K, Keys::F10);
}

}  // namespace Internal
}  // namespace Platform

namespace Crt {

bool KeyPressed() {
  using namespace Platform;
  TKeyboard& K = Kb();
  Internal::Pump();
  if (K.Count == 0 && Internal::EventCount() == K.EventsAtLastPoll) {
    // A whole pass of the game saw nothing new: wait instead of spinning.
    Internal::Idle(true);
    Internal::Pump();
  }
  if (QuitRequested()) {
    // The Enter of the quit keys is for a screen waiting on ReadKey; the main
    // loop, which polls, would only drop it, so it gets its F10 at once.
    if (K.Count > 0 && K.Queue[K.Head] == Keys::Enter) Pop(K);
    // Whatever consumed the quit keys, the main loop still gets its F10.
    if (K.Count == 0) {
      Push(K, Keys::ScanPrefix);
      Push(K, Keys::F10);
    }
  }
  K.EventsAtLastPoll = Internal::EventCount();
  return K.Count > 0;
}

uint8_t ReadKey() {
  using namespace Platform;
  TKeyboard& K = Kb();
  for (;;) {
    Internal::Pump();
    if (K.Count > 0) return Pop(K);
    if (QuitRequested()) {
      Internal::QueueQuitKeys();
      continue;
    }
    Internal::Idle(false);
  }
}

}  // namespace Crt
