/*
 * Plays a scripted game from a given seed to a chosen ending and returns its recording, as input
 * for tests of the verdict. Keys and clicks are all queued on a scripted backend with their times
 * before RingshotMain runs; the recorder's callback then loads what was written. The backend, the
 * platform and the program's state are shared by the whole process, so they are set up anew for
 * each game.
 */
#include "BoardGames.h"

#include <optional>
#include <stdexcept>

#include "FreshProgram.h"
#include "Records.h"
#include "TestFiles.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"
#include "replay/Recorder.h"

namespace BoardGames {

// Out is left as it was when the name is unknown.
bool ParseEnding(const std::string& Name, Ending& Out) {
  if (Name == "timeup")
    Out = Ending::TimeUp;
  else if (Name == "bot")
    Out = Ending::Bot;
  else if (Name == "restart")
    Out = Ending::Restarted;
  else if (Name == "quit")
    Out = Ending::Quit;
  else if (Name == "stop")
    Out = Ending::Stopped;
  else
    return false;
  return true;
}

Replay::TGame Play(uint32_t Seed, Ending How) {
  TestSupport::TempFolder Folder("ringshot-board-");
  TestSupport::WriteFile(Folder.Path() / "Toplist.tpl", TestSupport::ToplistBytes(TestSupport::DefaultRecords()));
  Scripted::ScriptedBackend B;
  TestSupport::BindOwnCore();
  Platform::SetBackend(&B);
  Platform::Reset();
  TestSupport::ResetProgram();

  // As the client does with a challenge's seed, in the pass before F1's.
  B.Do([Seed] { Engine::SetRandomState(Seed, 0); }, 5);
  B.FunctionKey(1, 10);
  // The last clicks come before the ending keys at 3050, or run up to 12000 in a game played until
  // its time is up.
  const int64_t Last = How == Ending::TimeUp || How == Ending::Bot ? 12000 : 3000;
  if (How == Ending::Bot) {
    // A press on each target as soon as it stands, on its centre pixel.
    for (int64_t T = 14; T < Last; T += 7)
      B.Do([&B] { B.Click(Engine::State().TargetX + 40, Engine::State().TargetY + 40); }, T);
  } else {
    for (int64_t T = 100; T < Last; T += 120) {
      // Shifts the click by -2 to 2 across and -1 to 1 down: T = 100 gives (-2, -1), T = 220 gives
      // (-1, 0). Only one click in fifteen falls on the exact centre.
      const int DX = static_cast<int>(T / 120 % 5) - 2, DY = static_cast<int>(T / 120 % 3) - 1;
      B.Do([&B, DX, DY] { B.Click(Engine::State().TargetX + 40 + DX, Engine::State().TargetY + 40 + DY); }, T);
    }
  }
  switch (How) {
    case Ending::Restarted:
      // This second F1 begins another game, which is why only the first recording is kept below.
      B.FunctionKey(1, 3050);
      B.FunctionKey(10, 3100);
      break;
    case Ending::Quit: B.FunctionKey(10, 3050); break;
    case Ending::Stopped:
      B.FunctionKey(4, 3050);
      B.FunctionKey(10, 3100);
      break;
    case Ending::TimeUp:
    case Ending::Bot: B.Quit(12700); break;
  }
  std::optional<Replay::TGame> First;
  {
    // The inner block destroys the Recorder while the backend is still set and before First is
    // looked at.
    Replay::Recorder Recorder("replays");
    Recorder.OnWritten = [&](const std::string& Path) {
      Replay::TGame G;
      std::string Why;
      if (!First && Replay::Load(Path, G, Why)) First = G;
    };
    RingshotMain(&Recorder);
  }
  Platform::SetBackend(nullptr);
  // Also reached when a recording was written but could not be loaded, as First stays empty then.
  if (!First) throw std::runtime_error("the game was not recorded");
  return *First;
}

}  // namespace BoardGames
