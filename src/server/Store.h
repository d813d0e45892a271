// The board's store: challenges, games and the rate counters, all in
// PostgreSQL, so that any number of server processes share them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <pqxx/connection>
#include <string>
#include <vector>

namespace Board {

// Creates or brings the schema up to date; safe with several processes
// starting at once. False with a one-line reason.
bool Migrate(const std::string& Uri, std::string& Why);

struct TChallenge {
  std::string Id;
  uint32_t Seed = 0;
  std::string Expires;  // ISO 8601, UTC
};

enum class TClaim { Claimed, Unknown, Used, Expired, Limited };

struct TGameRow {
  int64_t Rank = 0;
  std::string Name, Played, Id;
  int32_t Score = 0, Hits = 0, Level = 0;
  std::vector<std::string> Flags;
};

enum class TPeriod { Day, Week, All };

// One connection, for one thread at a time. Every call may throw
// std::exception when the database fails.
class Store {
 public:
  explicit Store(const std::string& Uri);
  ~Store();

  // Counts one request of Kind from Client in the database's current
  // minute; false when that makes more than Limit (0: no limit).
  bool Count(const std::string& Client, const char* Kind, uint32_t Limit);

  TChallenge NewChallenge(int ValidSeconds);
  // Counts an upload from Client as Count does and, within Limit, marks the
  // challenge used, once, before it expires (by the database's clock); its
  // seed when this call did. Limited, and nothing claimed, past the limit.
  TClaim Claim(const std::string& Id, const std::string& Client, uint32_t Limit, uint32_t& Seed);

  // Stores a verified game; its rank on the whole board and its id.
  struct TStored {
    std::string Id;
    int64_t Rank = 0;
  };
  TStored AddGame(const std::string& Challenge, const std::string& Name, int Score, int Hits, int Level,
                  const std::vector<std::string>& Flags, const std::vector<uint8_t>& Replay);

  std::vector<TGameRow> Top(TPeriod Period, int Limit);
  std::optional<std::vector<uint8_t>> ReplayOf(const std::string& Game);

  // Forgets rate counts of minutes past and challenges long expired.
  void Tidy();

  bool Broken() const;

 private:
  std::unique_ptr<pqxx::connection> Db;
};

// Random hex from the kernel's source: Bytes bytes, twice as many digits.
std::string RandomHex(size_t Bytes);
uint32_t RandomSeed();

}  // namespace Board
