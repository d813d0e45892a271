// Replays from outside and replays of random games. The first byte picks:
//   even: the rest is a replay file. Reading it never crashes; what reads
//         writes back to the same bytes' meaning, and plays (with no
//         window) to an end, whatever it holds. With bit 1 set its checksum
//         is made to match first, so that changed replays of whole recorded
//         games (the seeds) take the program into deep game states.
//   odd:  the rest is a random game: keys, pointer moves anywhere, presses,
//         clicks near the target and on the bar, waits and the clock's
//         jumps, fed to the program while it records. Every game recorded
//         must play back to its recorded result and final picture.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "FuzzSupport.h"
#include "TestFiles.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"
#include "replay/ReplayInternal.h"

namespace {

void ReadOne(const uint8_t* Data, size_t Size) {
  Replay::TGame Game;
  std::string Why;
  if (!Replay::Decode(Data, Size, Game, Why)) {
    FUZZ_CHECK(!Why.empty());
    return;
  }
  const std::vector<uint8_t> Again = Replay::Encode(Game);
  Replay::TGame Back;
  FUZZ_CHECK(Replay::Decode(Again.data(), Again.size(), Back, Why));
  FUZZ_CHECK(Back.Steps == Game.Steps && Back.Recorded == Game.Recorded && Back.Start.Core == Game.Start.Core);
  FUZZ_CHECK(Replay::Encode(Back) == Again);
  Replay::TOutcome Out;
  if (Replay::Run(Game, Out, Why)) FUZZ_CHECK(Out.StepsUsed <= Game.Steps.size());
}

void PlayAndCheck(const uint8_t* Data, size_t Size) {
  Scripted::ScriptedBackend B;
  TestSupport::BindOwnCore();
  Platform::SetBackend(&B);
  TestSupport::ResetProgram();
  std::error_code E;
  std::filesystem::remove_all("replays", E);
  static const uint8_t List[80] = {5, 'A', 'l', 'i', 'c', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 100, 0};
  TestSupport::WriteFile(Engine::TopFileName, std::vector<uint8_t>(List, List + sizeof List));

  int64_t At = 0;
  for (size_t I = 0; I + 1 < Size; I += 2) {
    const uint8_t Op = Data[I], Arg = Data[I + 1];
    switch (Op % 12) {
      case 0: B.Key(Arg, At); break;
      case 1: B.ExtendedKey(Arg, At); break;
      case 2: B.FunctionKey(1 + Arg % 10, At); break;
      case 3: B.Move(Arg * 3 - 100, (Op >> 4) * 37 + Arg, At); break;
      case 4: B.Press(Arg % 3, At); break;
      case 5: B.Release(Arg % 3, At); break;
      case 6:
        B.Do(
            [&B, Arg] {
              B.Click(Engine::State().TargetX + 40 + (Arg & 31) - 16, Engine::State().TargetY + 40 + (Arg >> 3) - 16);
            },
            At);
        break;
      case 7: B.Click(64 * (Arg % 10) + 32, 470, At); break;
      case 8: At += Arg; break;
      case 9: At += Arg * 50; break;
      case 10: B.Do([&B, Arg] { B.Advance(Arg * 97); }, At); break;
      case 11: B.Type(std::string(Arg % 16, 'x') + "\r", At); break;
    }
  }
  B.Quit(At + 1);
  int Games = 0;
  {
    Replay::Recorder Recorder("replays");
    RingshotMain(&Recorder);
    Games = Recorder.GamesRecorded();
  }
  int Files = 0;
  if (std::filesystem::exists("replays")) {
    for (const auto& F : std::filesystem::directory_iterator("replays")) {
      ++Files;
      Replay::TGame Game;
      std::string Why;
      FUZZ_CHECK(Replay::Load(F.path().string(), Game, Why));
      Replay::TOutcome Out;
      FUZZ_CHECK(Replay::Run(Game, Out, Why));
      FUZZ_CHECK(Out.Result == Game.Recorded);
      FUZZ_CHECK(Out.StepsUsed == Game.Steps.size());
    }
  }
  FUZZ_CHECK(Files == Games);
  Platform::SetBackend(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  Fuzz::EnterTempDir("ringshot-fuzz-replay-", Argc, Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  if (Data[0] % 2 == 0) {
    if ((Data[0] & 2) == 0 || Size < 5) {
      ReadOne(Data + 1, Size - 1);
      return 0;
    }
    std::vector<uint8_t> Fixed(Data + 1, Data + Size);
    const uint32_t Crc = Replay::Crc32(Fixed.data(), Fixed.size() - 4);
    for (int I = 0; I < 4; ++I) Fixed[Fixed.size() - 4 + static_cast<size_t>(I)] = static_cast<uint8_t>(Crc >> (8 * I));
    ReadOne(Fixed.data(), Fixed.size());
  } else {
    PlayAndCheck(Data + 1, Size - 1);
  }
  return 0;
}
