// The top-list file's 16-byte record, spelled out independently of the
// engine's own code: a length byte, 13 name bytes, a little-endian score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace TestSupport {

constexpr size_t RecordSize = 16;
constexpr size_t ListSize = Engine::TopCount * RecordSize;  // 80

struct Record {
  std::string Name;  // CP437 bytes, at most 13
  uint16_t Score;
};

// The bytes of a list, the name zero-padded.
std::vector<uint8_t> ToplistBytes(const std::vector<Record>& Records);
// The bytes of records as they are in memory, name bytes past the length
// and a length above 13 included.
std::vector<uint8_t> ToplistBytes(const Engine::TTop* List, int Count = Engine::TopCount);
// A record read from its 16 bytes.
Engine::TTop RecordFrom(const uint8_t* Bytes);
// A record with this name and score.
Engine::TTop Entry(const std::string& Name, uint16_t Score);

// Alice 500, Bob 400, Carol 300, Dave 200, Eve 100.
const std::vector<Record>& DefaultRecords();

}  // namespace TestSupport
