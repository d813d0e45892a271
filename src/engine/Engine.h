// The unit Engine: game state and clock, screen layout, target image, the
// course of a game, status box, pointer input, top list and its screens, and
// the shell's start-up, shut-down and command dispatch.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "platform/Bound.h"
#include "platform/Heap.h"

namespace Engine {

// ---- Shared types ---------------------------------------------------------
struct TRect {
  uint16_t X1, Y1, X2, Y2;  // inclusive corners
};

using TCounter = int32_t;  // a tick count: hundredths of a second since midnight of the start-up day

constexpr int ButtonCount = 10;
using TButtons = char[ButtonCount][10];  // a label ends at the first 0 or after 10

constexpr int TopCount = 5;
constexpr int NameMax = 13;
// A top-list record, as stored in the file (RecordSize bytes, see Toplist.cpp).
constexpr int RecordSize = 16;
struct TTop {
  uint8_t NameLen;  // as read; a damaged file may hold more than NameMax
  char Name[NameMax];
  uint16_t Score;
  bool operator==(const TTop&) const = default;
};

// ---- Constants ------------------------------------------------------------
constexpr TCounter GameTime = 12000;  // 120 s
constexpr TRect FieldRect{6, 12, 624, 468};
constexpr TRect ButtonsRect{0, 468, 639, 479};
constexpr TRect StateRect{401, 0, 624, 12};
// Cell i of the button bar starts at x = ButtonCellWidth * i; its label's
// top row is LabelRow, two pixels in from the cell's left border.
constexpr int ButtonCellWidth = 64;
constexpr int LabelRow = 470;
constexpr int LabelInset = 2;
extern const TButtons Buttons;
extern const char* const Title;  // at most 48 characters
constexpr const char* TopFileName = "Toplist.tpl";
// Where a player gets a fresh list, as the hints of the top-list errors name
// it ("Copy <this> into this folder."): InstalledList is the initial list
// installed with the program, empty when none was.
std::string InitialListHint(const std::string& InstalledList);

// The target: an 81 x 81 image whose centre is TargetHalf in from its
// top left corner; a press scores by the first ring it falls inside (closer
// than the ring's radius to the centre).
constexpr int TargetSide = 81;
constexpr int TargetHalf = TargetSide / 2;
constexpr int RingCount = 3;
constexpr int RingRadius[RingCount] = {10, 20, 30};
constexpr uint16_t RingScore[RingCount] = {10, 5, 1};

// ---- Shell ----------------------------------------------------------------
void InitProgram();
void CleanUp();
void PushButton(uint8_t ButtonNum);

// ---- Clock and random numbers --------------------------------------------
void SetTicks(TCounter& Counter);
int32_t GetTicks(TCounter Counter);
// GetTicks as of the clock's last reading, without reading it again.
int32_t LastTicks(TCounter Counter);
void Randomize();
// Uniform in 0 .. Range - 1, the same in every build (see State.cpp).
uint16_t Random(uint16_t Range);
// The generator as a seed and the 32-bit outputs drawn since, and the clock
// as its origin on the time of day and on the monotonic clock: what a replay
// restores.
void GetRandomState(uint32_t& Seed, uint64_t& Draws);
void SetRandomState(uint32_t Seed, uint64_t Draws);
void GetClockState(bool& Started, int64_t& Origin, int64_t& MonoAtOrigin);
void SetClockState(bool Started, int64_t Origin, int64_t MonoAtOrigin);
// For tests: the numbers Random returns come from Source, which must answer
// 0 .. Range - 1; nullptr (also after ResetUnit): from the generator.
using TRandomSource = uint16_t (*)(uint16_t Range);
void SetRandomSource(TRandomSource Source);

// ---- Screen ---------------------------------------------------------------
void FullRedraw();
void DrawTarget();

// ---- A game ---------------------------------------------------------------
void NewGame();
void RedrawTarget();
void GameOver();
void DisplayState();
// A target's lifetime in ticks at a level: 2 s at level 1, a fifth of a
// second less per level.
constexpr int32_t Lifetime(uint8_t AtLevel) { return 220 - 20 * int32_t{AtLevel}; }
// While a game runs: the ticks from the clock's last reading until a pass
// could change anything without input (the target's lifetime ends, or the
// status box's clock is due to be redrawn); 0 when the target is due already
// by that reading, which the next pass then replaces.
int32_t TicksToNextChange();

// ---- Pointer input --------------------------------------------------------
uint16_t GetDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
bool MouseInRect(const TRect& Rect);
void CheckMouse();

// What CheckMouse made of the presses it found during a game, for the aim
// statistics; reading it changes nothing in the game.
struct TPress {
  uint16_t Count = 0;                // presses since the last look (only the last one counts)
  int16_t X = 0, Y = 0;              // where the last one was
  int16_t CentreX = 0, CentreY = 0;  // the target's centre then
  uint16_t Distance = 0;             // as GetDistance rounds it
  uint16_t Scored = 0;               // 10, 5, 1 or 0
  bool InField = false;              // the pointer was in the field when it was looked at
  bool TargetWasHit = false;         // the target had been scored already
  uint8_t Level = 0;
  int32_t SinceBorn = 0;   // ticks since the target appeared
  int32_t SinceStart = 0;  // ticks since the game started
};
// Is told of each such look, stamped with the clock's first reading after
// it (a look comes before its pass reads the clock), or, should the game
// read none before its next look, with the clock as it stands then.
// A target as it appeared during a game: the level it lives at and its
// birth in ticks since the game started, the same reading a press's
// SinceStart - SinceBorn gives back.
struct TShown {
  uint8_t Level = 0;
  int32_t SinceStart = 0;
};
class PressObserver {
 public:
  virtual ~PressObserver() = default;
  virtual void Pressed(const TPress& Press) = 0;
  // Each target that appears while the game runs (not the one drawn after
  // its end).
  virtual void Appeared(const TShown&) {}
};
// The observer is told of a look still waiting for its time first.
void SetPressObserver(PressObserver* Observer);

// ---- Top list store and screens ------------------------------------------
void OpenToplist();
void LoadToplist();
void SaveToplist();
void CloseToplist();
// A record as its 16 bytes hold it, and back, byte for byte (a length above
// NameMax and the name bytes past the length included; a save clamps them).
TTop RecordFromBytes(const uint8_t* Bytes);
void RecordToBytes(const TTop& Top, uint8_t* Bytes);
// The name of a record, never longer than NameMax.
std::string TopName(const TTop& Top);
// A score earns an entry when it beats the fifth.
bool Qualifies(uint16_t Score);
// The new entry replaces the fifth and rises above lower scores only.
void InsertTop(const TTop& NewTop);
void ShowToplist();
void AddTop();
std::string ReadString(uint16_t X, uint16_t Y);

// Ends the program at once: "Runtime error <Code> at <Location>." and a hint.
[[noreturn]] void RunError(int Code, const std::string& Location, const std::string& Hint);

// ---- The unit's state -----------------------------------------------------
// Everything one running game keeps in this unit; a default-constructed value
// is the state at program start.
struct TState {
  // Shell.
  bool bExit = false;
  bool bRan = false;
  Heap::TMark FirstState = 0;

  // The game.
  uint8_t Level = 0;
  TCounter GameStart = 0;
  TCounter TargetBorn = 0;
  uint16_t TargetX = 0, TargetY = 0;
  void* TargetImg = nullptr;
  uint16_t TargetSize = 0;
  uint16_t Points = 0;
  uint16_t Hits = 0;
  bool HitFlag = false;
  int32_t PrevTicks = 0;
  uint16_t OldPoints = 0;
  // Games started since the program started (each NewGame counts).
  uint32_t GamesStarted = 0;

  // The top list, rank 1 first, and the open "Toplist.tpl" (-1 while closed).
  TTop Toplist[TopCount] = {};
  int TopFile = -1;
  // The list as the file holds it, to put back what a cut-off save overwrote.
  uint8_t OnDisk[TopCount * RecordSize] = {};
  // Set by the program block, which knows where the game was installed.
  std::string InitialListSource = InitialListHint("");
  // What else a player without a list can do, appended to the advice to
  // copy one (", or ..."); empty when nothing. Set by the program block too.
  std::string ListElsewhere;

  // The tick count is the time of day at start-up plus the time elapsed
  // since then on a clock that never jumps: a game across midnight or a
  // clock change plays on instead of freezing its target.
  bool ClockStarted = false;
  int64_t ClockOrigin = 0;  // ticks since midnight at the first reading
  int64_t MonoOrigin = 0;   // the monotonic clock at that moment

  // The generator, as its seed and the 32-bit outputs taken since.
  std::mt19937 Generator{std::mt19937::default_seed};
  uint32_t Seed = std::mt19937::default_seed;
  uint64_t Draws = 0;
  TRandomSource Source = nullptr;

  // The press observer, and the look it has not been told of yet: its
  // times wait for the clock's next reading.
  PressObserver* Presses = nullptr;
  bool PressWaits = false;
  TPress Waiting;
  TCounter WaitingBorn = 0, WaitingStart = 0;

  // Told by RunError before the program ends, while all of it still stands
  // (the replay recorder keeps the game the error cuts short); may be null.
  void (*LeavingAtOnce)() = nullptr;
  // Told as a game ends, its "Game over." drawn, with its points, before
  // any name entry (the program shows them beside the picture); may be null.
  void (*GameEnded)(uint16_t Points) = nullptr;
};

namespace Internal {
extern thread_local constinit Platform::TBound<TState> Bound;
}  // namespace Internal
// Binds State to the calling thread (nullptr: none); returns the one bound
// before. The unit's procedures act on the calling thread's value.
inline TState* Bind(TState* State) { return Internal::Bound.Bind(State); }
// The calling thread's value; with none bound the program ends with a
// one-line message (a programming error). Inline: the game asks for it in
// every procedure.
inline TState& State() { return Internal::Bound.Get(); }

// Program-start state of the unit: a fresh value in place of the bound one.
void ResetUnit();

}  // namespace Engine
