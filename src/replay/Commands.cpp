/*
 * Re-runs recorded games and judges each by comparing its result with the recorded one. Both
 * commands load a file, run it and pass the outcome to Compare, whose "ok" is the only verdict
 * that counts as success. VerifyMain spreads many files over threads and reports them in order;
 * WatchMain plays a single one on a display.
 */
#include "replay/Commands.h"

#include <cstdio>
#include <string>

#include "replay/InOrder.h"
#include "replay/Player.h"
#include "replay/Replay.h"

namespace Replay {
namespace {

std::string DateOf(const TStart& S) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d", S.Year, S.Month, S.Day, S.Hour, S.Minute, S.Second);
  return Text;
}

// "ok", or what differs from the recorded result.
std::string Compare(const TResult& Got, const TResult& Recorded) {
  std::string D;
  // Joins the differences with commas, giving for example "differs: score 90 (recorded 100), final
  // picture".
  auto Note = [&D](const std::string& What) { D += (D.empty() ? "" : ", ") + What; };
  if (Got.Score != Recorded.Score)
    Note("score " + std::to_string(Got.Score) + " (recorded " + std::to_string(Recorded.Score) + ")");
  if (Got.Hits != Recorded.Hits)
    Note("hits " + std::to_string(Got.Hits) + " (recorded " + std::to_string(Recorded.Hits) + ")");
  if (Got.Level != Recorded.Level)
    Note("level " + std::to_string(Got.Level) + " (recorded " + std::to_string(Recorded.Level) + ")");
  if (Got.PictureSum != Recorded.PictureSum) Note("final picture");
  return D.empty() ? "ok" : "differs: " + D;
}

std::string Summary(const TGame& G) {
  return DateOf(G.Start) + "  score " + std::to_string(G.Recorded.Score) + "  hits " + std::to_string(G.Recorded.Hits) +
         "  level " + std::to_string(G.Recorded.Level);
}

}  // namespace

int VerifyMain(const std::vector<std::string>& Files, const TSink& Out, const TSink& Err, unsigned Jobs) {
  if (Files.empty()) {
    Err("ringshot: --verify needs at least one replay file\n");
    return 2;
  }
  // What one file gives: its line for Out, or its reason for Err.
  struct TChecked {
    // Stays empty when the file could not be loaded or run, which is how the taking step below
    // tells a reason from a verdict.
    std::string Line;
    std::string Why;
    bool Good = false;
  };
  int Status = 0;
  // The first function may run on several threads at once, so it writes only to its own locals.
  // Status and the two sinks are used only in the second, which runs for one item at a time and so
  // needs no lock.
  InOrder<TChecked>(
      Files.size(), ThreadsFor(Files.size(), Jobs),
      [&Files](size_t I) {
        TChecked C;
        TGame Game;
        TOutcome Outcome;
        // Run is reached only with a loaded game, and Why holds the reason of whichever step
        // failed.
        if (!Load(Files[I], Game, C.Why) || !Run(Game, Outcome, C.Why)) return C;
        const std::string Verdict = Compare(Outcome.Result, Game.Recorded);
        C.Line = Files[I] + ": " + Summary(Game) + "  " + Verdict + "\n";
        C.Good = Verdict == "ok";
        return C;
      },
      [&](size_t I, TChecked&& C) {
        if (C.Line.empty())
          Err(Files[I] + ": " + C.Why + "\n");
        else
          Out(C.Line);
        // A replay that ran but differs has its line in Out and still makes the status 1.
        if (!C.Good) Status = 1;
      });
  return Status;
}

int WatchMain(const std::string& File, Platform::Backend& Display, const TSink& Err, bool ExitAtEnd) {
  TGame Game;
  std::string Why;
  if (!Load(File, Game, Why)) {
    Err(File + ": " + Why + "\n");
    return 1;
  }
  Player B(Game, &Display);
  B.SetExitAtEnd(ExitAtEnd);
  TOutcome Outcome;
  if (!RunOn(Game, B, Outcome, Why, true)) {
    Err(File + ": " + Why + "\n");
    return 1;
  }
  // Comes before the comparison, since a game cut short would differ from its recorded result.
  if (Outcome.StoppedEarly) return 0;  // the player stopped it before its end
  const std::string Verdict = Compare(Outcome.Result, Game.Recorded);
  if (Verdict != "ok") {
    Err(File + ": " + Verdict + "\n");
    return 1;
  }
  return 0;
}

}  // namespace Replay
