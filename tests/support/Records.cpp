/*
 * Builds top-list test data and converts it between test records, engine entries and file bytes.
 * Both byte writers and the reader rely on one layout, so a change to one must reach the others:
 * length at offset 0, name at 1 to 13, score at 14 and 15.
 */
#include "Records.h"

#include <algorithm>
#include <cstring>

namespace TestSupport {

std::vector<uint8_t> ToplistBytes(const std::vector<Record>& Records) {
  std::vector<uint8_t> Bytes;
  for (const Record& R : Records) {
    Bytes.push_back(static_cast<uint8_t>(R.Name.size()));
    for (size_t I = 0; I < 13; ++I) Bytes.push_back(I < R.Name.size() ? static_cast<uint8_t>(R.Name[I]) : 0);
    // Low byte first: a score of 500, 0x01F4, is written as F4 01.
    Bytes.push_back(static_cast<uint8_t>(R.Score & 0xFF));
    Bytes.push_back(static_cast<uint8_t>(R.Score >> 8));
  }
  return Bytes;
}

std::vector<uint8_t> ToplistBytes(const Engine::TTop* List, int Count) {
  std::vector<uint8_t> Bytes;
  for (int K = 0; K < Count; ++K) {
    Bytes.push_back(List[K].NameLen);
    for (size_t I = 0; I < 13; ++I) Bytes.push_back(static_cast<uint8_t>(List[K].Name[I]));
    Bytes.push_back(static_cast<uint8_t>(List[K].Score & 0xFF));
    Bytes.push_back(static_cast<uint8_t>(List[K].Score >> 8));
  }
  return Bytes;
}

Engine::TTop RecordFrom(const uint8_t* Bytes) {
  Engine::TTop Top{};
  Top.NameLen = Bytes[0];
  std::memcpy(Top.Name, Bytes + 1, 13);
  Top.Score = static_cast<uint16_t>(Bytes[14] | (Bytes[15] << 8));
  return Top;
}

Engine::TTop Entry(const std::string& Name, uint16_t Score) {
  Engine::TTop T{};
  T.NameLen = static_cast<uint8_t>(Name.size());
  // The array bounds the copy but not NameLen, so an overlong name keeps its full length there; a
  // short one stays zero-filled.
  std::memcpy(T.Name, Name.data(), std::min<size_t>(Name.size(), sizeof T.Name));
  T.Score = Score;
  return T;
}

const std::vector<Record>& DefaultRecords() {
  static const std::vector<Record> Records = {
      {"Alice", 500}, {"Bob", 400}, {"Carol", 300}, {"Dave", 200}, {"Eve", 100}};
  return Records;
}

}  // namespace TestSupport
