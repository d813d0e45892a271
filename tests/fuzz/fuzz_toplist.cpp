// The top-list loader on arbitrary file contents: names of any length byte,
// scores in any order, any bytes after the fifth record. Checks what the
// game relies on after loading such a file: names cut to 13 bytes taken from
// their own record only, the insertion rule, and a save that re-loads to the
// same list and leaves the tail of the file alone.
//
// Files shorter than the five records end the program (runtime error 100;
// the engine tests cover that), so they go to the record checks only.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "FuzzSupport.h"
#include "Records.h"
#include "TestFiles.h"
#include "engine/Engine.h"

namespace {

using TestSupport::ListSize;
using TestSupport::RecordFrom;
using TestSupport::RecordSize;

// TopName of a record that sits alone on the heap: a read past its end is
// caught by ASan, one into its score is caught by comparing with the bytes.
void CheckName(const Engine::TTop& Top, const uint8_t* Bytes) {
  const auto Alone = std::make_unique<Engine::TTop>(Top);
  const std::string Name = Engine::TopName(*Alone);
  const size_t Len = Bytes[0] < Engine::NameMax ? Bytes[0] : Engine::NameMax;
  FUZZ_CHECK(Name.size() == Len);
  FUZZ_CHECK(std::memcmp(Name.data(), Bytes + 1, Len) == 0);
}

bool Descending(const Engine::TTop* List) {
  for (int I = 1; I < Engine::TopCount; ++I)
    if (List[I].Score > List[I - 1].Score) return false;
  return true;
}

bool SameRecord(const Engine::TTop& A, const Engine::TTop& B) {
  return A.NameLen == B.NameLen && A.Score == B.Score &&
         std::memcmp(A.Name, B.Name, std::min<size_t>(A.NameLen, Engine::NameMax)) == 0;
}

// InsertTop puts the new entry below the first four, then lets it rise past
// every entry with a strictly lower score directly above it.
void CheckInsert(const Engine::TTop& NewTop) {
  Engine::TTop Before[Engine::TopCount];
  std::memcpy(Before, Engine::State().Toplist, sizeof Before);
  FUZZ_CHECK(Engine::Qualifies(NewTop.Score) == (NewTop.Score > Before[Engine::TopCount - 1].Score));

  Engine::InsertTop(NewTop);
  int Place = Engine::TopCount - 1;
  while (Place > 0 && Before[Place - 1].Score < NewTop.Score) --Place;
  for (int I = 0, From = 0; I < Engine::TopCount; ++I) {
    if (I == Place) {
      FUZZ_CHECK(SameRecord(Engine::State().Toplist[I], NewTop));
    } else {
      FUZZ_CHECK(SameRecord(Engine::State().Toplist[I], Before[From]));
      ++From;
    }
  }
  if (Descending(Before)) FUZZ_CHECK(Descending(Engine::State().Toplist));
}

void CheckRecords(const uint8_t* Data, size_t Size) {
  // Short inputs: as many whole records as there are, the rest zero.
  uint8_t Bytes[ListSize] = {};
  std::memcpy(Bytes, Data, std::min(Size, ListSize));
  for (int K = 0; K < Engine::TopCount; ++K) {
    Engine::State().Toplist[K] = RecordFrom(Bytes + static_cast<size_t>(K) * RecordSize);
    CheckName(Engine::State().Toplist[K], Bytes + static_cast<size_t>(K) * RecordSize);
  }
}

void CheckFile(const uint8_t* Data, size_t Size) {
  const std::vector<uint8_t> Original(Data, Data + Size);
  FUZZ_CHECK(TestSupport::WriteFile(Engine::TopFileName, Original));
  Engine::OpenToplist();
  for (int K = 0; K < Engine::TopCount; ++K)
    CheckName(Engine::State().Toplist[K], Data + static_cast<size_t>(K) * RecordSize);

  // A new entry made from the input, with a name that may be too long in its
  // length byte as well: the save must clamp it.
  Engine::TTop NewTop = RecordFrom(Data + (Size - RecordSize));
  CheckInsert(NewTop);
  Engine::TTop Saved[Engine::TopCount];
  std::memcpy(Saved, Engine::State().Toplist, sizeof Saved);

  Engine::SaveToplist();
  const std::vector<uint8_t> After = TestSupport::ReadFile(Engine::TopFileName);
  FUZZ_CHECK(After.size() == Original.size());
  FUZZ_CHECK(std::memcmp(After.data() + ListSize, Original.data() + ListSize, Size - ListSize) == 0);

  std::memset(Engine::State().Toplist, 0xA5, sizeof Engine::State().Toplist);
  Engine::LoadToplist();
  for (int K = 0; K < Engine::TopCount; ++K) {
    const Engine::TTop& Got = Engine::State().Toplist[K];
    const Engine::TTop& Want = Saved[K];
    const size_t Len = std::min<size_t>(Want.NameLen, Engine::NameMax);
    FUZZ_CHECK(Got.NameLen == Len);
    FUZZ_CHECK(Got.Score == Want.Score);
    FUZZ_CHECK(Engine::TopName(Got) == std::string(Want.Name, Len));
  }
  Engine::CloseToplist();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
  Fuzz::EnterTempDir("ringshot-fuzz-toplist-", Argc, Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TestSupport::ResetProgram();
  if (Size < ListSize) {
    CheckRecords(Data, Size);
    if (Size >= RecordSize) CheckInsert(RecordFrom(Data));
  } else {
    CheckFile(Data, Size);
  }
  return 0;
}
