#include "server/Store.h"

#include <sys/random.h>

#include <cerrno>
#include <pqxx/pqxx>
#include <stdexcept>

namespace Board {
namespace {

// Taken for the whole of a migration: the number is this program's own.
constexpr int64_t MigrationLock = 0x52696e6773686f74;  // "Ringshot"

// Each entry brings the schema from its index to the next version.
const char* const Migrations[] = {
    R"(
CREATE TABLE challenges (
  id text PRIMARY KEY,
  seed bigint NOT NULL,
  created timestamptz NOT NULL DEFAULT now(),
  expires timestamptz NOT NULL,
  used_at timestamptz
);
CREATE INDEX challenges_expires ON challenges (expires);
CREATE TABLE games (
  id text PRIMARY KEY,
  challenge text NOT NULL UNIQUE,
  name text NOT NULL,
  score integer NOT NULL,
  hits integer NOT NULL,
  level integer NOT NULL,
  played timestamptz NOT NULL DEFAULT now(),
  flags text[] NOT NULL DEFAULT '{}',
  replay bytea NOT NULL
);
CREATE INDEX games_board ON games (score DESC, played, id);
CREATE INDEX games_played ON games (played);
CREATE TABLE rate_counts (
  client text NOT NULL,
  kind text NOT NULL,
  minute bigint NOT NULL,
  count integer NOT NULL,
  PRIMARY KEY (client, kind, minute)
);
)",
    // A count of games per score, kept by the database itself whatever
    // changes the games, so that a rank is a sum over the scores above and
    // not a count of every game: the board's rank query was the upload's
    // dearest part. Each score's count is spread over four rows by the last
    // digit of the game's id, so that uploads of one score do not all queue
    // for one row lock while each commits.
    // The games are locked first: an older server still taking uploads
    // during the change must not add a game that neither the first count
    // nor a trigger sees.
    R"(
LOCK TABLE games IN SHARE ROW EXCLUSIVE MODE;
CREATE TABLE score_counts (
  score integer NOT NULL,
  shard integer NOT NULL,
  games bigint NOT NULL,
  PRIMARY KEY (score, shard)
);
INSERT INTO score_counts SELECT score, ascii(right(id, 1)) % 4, count(*) FROM games GROUP BY 1, 2;
CREATE FUNCTION games_counted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'TRUNCATE' THEN
    DELETE FROM score_counts;
    RETURN NULL;
  END IF;
  IF TG_OP <> 'INSERT' THEN
    UPDATE score_counts AS s SET games = s.games - o.n
      FROM (SELECT score, ascii(right(id, 1)) % 4 AS shard, count(*) AS n FROM old_games GROUP BY 1, 2) AS o
      WHERE s.score = o.score AND s.shard = o.shard;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO score_counts AS s
      SELECT score, ascii(right(id, 1)) % 4, count(*) FROM new_games GROUP BY 1, 2 ORDER BY 1, 2
      ON CONFLICT (score, shard) DO UPDATE SET games = s.games + excluded.games;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER games_counted_insert AFTER INSERT ON games REFERENCING NEW TABLE AS new_games
  FOR EACH STATEMENT EXECUTE FUNCTION games_counted();
CREATE TRIGGER games_counted_update AFTER UPDATE ON games REFERENCING OLD TABLE AS old_games NEW TABLE AS new_games
  FOR EACH STATEMENT EXECUTE FUNCTION games_counted();
CREATE TRIGGER games_counted_delete AFTER DELETE ON games REFERENCING OLD TABLE AS old_games
  FOR EACH STATEMENT EXECUTE FUNCTION games_counted();
CREATE TRIGGER games_counted_truncate AFTER TRUNCATE ON games
  FOR EACH STATEMENT EXECUTE FUNCTION games_counted();
)",
};

constexpr const char* IsoUtc = R"(to_char(%s AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'))";

std::string Iso(const char* Column) {
  char Buf[128];
  std::snprintf(Buf, sizeof Buf, IsoUtc, Column);
  return Buf;
}

const char* PeriodWhere(TPeriod P) {
  switch (P) {
    case TPeriod::Day: return "WHERE played >= now() - interval '1 day'";
    case TPeriod::Week: return "WHERE played >= now() - interval '7 days'";
    case TPeriod::All: break;
  }
  return "";
}

// A text[] as PostgreSQL writes it; flags are plain lower-case words.
std::vector<std::string> ParseArray(const std::string& S) {
  std::vector<std::string> Out;
  if (S.size() < 2) return Out;
  std::string Cur;
  for (size_t I = 1; I + 1 < S.size(); ++I) {
    if (S[I] == ',') {
      Out.push_back(Cur);
      Cur.clear();
    } else if (S[I] != '"') {
      Cur += S[I];
    }
  }
  if (!Cur.empty()) Out.push_back(Cur);
  return Out;
}

std::string ArrayText(const std::vector<std::string>& Flags) {
  std::string S = "{";
  for (size_t I = 0; I < Flags.size(); ++I) S += (I ? "," : "") + Flags[I];
  return S + "}";
}

// Every statement of an upload is one round trip, committed by itself: no
// BEGIN and COMMIT of their own.
void Prepare(pqxx::connection& C) {
  const auto Counted = [](const char* Client, const char* Kind) {
    return std::string("INSERT INTO rate_counts AS r (client, kind, minute, count) VALUES (") + Client + ", " + Kind +
           ", floor(extract(epoch FROM now()) / 60)::bigint, 1) "
           "ON CONFLICT (client, kind, minute) DO UPDATE SET count = r.count + 1 RETURNING r.count";
  };
  C.prepare("count", Counted("$1", "$2"));
  C.prepare("challenge",
            "INSERT INTO challenges (id, seed, expires) VALUES ($1, $2, now() + make_interval(secs => $3)) "
            "RETURNING " +
                Iso("expires"));
  // The claim and why it failed, in one: the row as it was before (used,
  // expired) besides the seed when this statement took it. A challenge
  // neither used nor expired before, yet not taken, was taken meanwhile.
  constexpr const char* Claimed =
      "UPDATE challenges SET used_at = now() WHERE id = $1 AND used_at IS NULL AND expires > now() ";
  constexpr const char* Why =
      "(SELECT seed FROM c), (SELECT used_at IS NOT NULL FROM challenges WHERE id = $1), "
      "(SELECT expires <= now() FROM challenges WHERE id = $1)";
  C.prepare("claim", std::string("WITH c AS (") + Claimed + "RETURNING seed) SELECT true, " + Why);
  // With the upload counted first, and nothing claimed past the limit.
  C.prepare("claim counted", "WITH r AS (" + Counted("$2", "'upload'") + "), c AS (" + Claimed +
                                 "AND (SELECT count FROM r) <= $3 RETURNING seed) "
                                 "SELECT (SELECT count FROM r) <= $3, " +
                                 Why);
  // The new game's rank: the games of higher scores, then those of its own
  // score played before it (all but the few played after it). Its own row is
  // not yet seen by the query that adds it.
  C.prepare(
      "add",
      "WITH g AS (INSERT INTO games (id, challenge, name, score, hits, level, flags, replay) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7::text[], $8) RETURNING played) "
      "SELECT ((SELECT coalesce(sum(games), 0) FROM score_counts WHERE score >= $4) - "
      "(SELECT count(*) FROM games WHERE score = $4 AND (played, id) > ((SELECT played FROM g), $1)) + 1)::bigint");
  C.prepare("replay", "SELECT replay FROM games WHERE id = $1");
  for (TPeriod P : {TPeriod::Day, TPeriod::Week, TPeriod::All}) {
    C.prepare(std::string("top") + std::to_string(static_cast<int>(P)),
              std::string("SELECT name, score, hits, level, ") + Iso("played") + ", id, flags FROM games " +
                  PeriodWhere(P) + " ORDER BY score DESC, played, id LIMIT $1");
  }
}

}  // namespace

bool Migrate(const std::string& Uri, std::string& Why) {
  try {
    pqxx::connection C(Uri);
    pqxx::work W(C);
    W.exec_params("SELECT pg_advisory_xact_lock($1)", MigrationLock);
    W.exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
    const pqxx::result R = W.exec("SELECT version FROM schema_version");
    int Version = 0;
    if (R.empty()) {
      W.exec("INSERT INTO schema_version VALUES (0)");
    } else {
      Version = R[0][0].as<int>();
    }
    constexpr int Latest = static_cast<int>(std::size(Migrations));
    if (Version > Latest) {
      Why = "the database's schema (version " + std::to_string(Version) + ") is newer than this server's";
      return false;
    }
    for (int V = Version; V < Latest; ++V) W.exec(Migrations[V]);
    W.exec_params("UPDATE schema_version SET version = $1", Latest);
    W.commit();
    return true;
  } catch (const std::exception& E) {
    Why = E.what();
    while (!Why.empty() && (Why.back() == '\n' || Why.back() == ' ')) Why.pop_back();
    for (char& Ch : Why)
      if (Ch == '\n') Ch = ' ';
    return false;
  }
}

Store::Store(const std::string& Uri) : Db(std::make_unique<pqxx::connection>(Uri)) { Prepare(*Db); }

Store::~Store() = default;

bool Store::Broken() const { return !Db->is_open(); }

bool Store::Count(const std::string& Client, const char* Kind, uint32_t Limit) {
  if (Limit == 0) return true;
  pqxx::nontransaction W(*Db);
  const pqxx::result R = W.exec_prepared("count", Client, std::string(Kind));
  return R[0][0].as<int64_t>() <= static_cast<int64_t>(Limit);
}

TChallenge Store::NewChallenge(int ValidSeconds) {
  TChallenge C;
  C.Id = RandomHex(16);
  C.Seed = RandomSeed();
  pqxx::nontransaction W(*Db);
  const pqxx::result R = W.exec_prepared("challenge", C.Id, static_cast<int64_t>(C.Seed), ValidSeconds);
  C.Expires = R[0][0].as<std::string>();
  return C;
}

TClaim Store::Claim(const std::string& Id, const std::string& Client, uint32_t Limit, uint32_t& Seed) {
  pqxx::nontransaction W(*Db);
  const pqxx::result R =
      Limit == 0 ? W.exec_prepared("claim", Id) : W.exec_prepared("claim counted", Id, Client, Limit);
  const pqxx::row Row = R[0];
  if (!Row[0].as<bool>()) return TClaim::Limited;
  if (!Row[1].is_null()) {
    Seed = static_cast<uint32_t>(Row[1].as<int64_t>());
    return TClaim::Claimed;
  }
  if (Row[2].is_null()) return TClaim::Unknown;
  return Row[2].as<bool>() || !Row[3].as<bool>() ? TClaim::Used : TClaim::Expired;
}

Store::TStored Store::AddGame(const std::string& Challenge, const std::string& Name, int Score, int Hits, int Level,
                              const std::vector<std::string>& Flags, const std::vector<uint8_t>& Replay) {
  TStored S;
  S.Id = RandomHex(12);
  pqxx::nontransaction W(*Db);
  const pqxx::binarystring Bytes(Replay.data(), Replay.size());
  const pqxx::result R = W.exec_prepared("add", S.Id, Challenge, Name, Score, Hits, Level, ArrayText(Flags), Bytes);
  S.Rank = R[0][0].as<int64_t>();
  return S;
}

std::vector<TGameRow> Store::Top(TPeriod Period, int Limit) {
  pqxx::nontransaction W(*Db);
  const pqxx::result R = W.exec_prepared(std::string("top") + std::to_string(static_cast<int>(Period)), Limit);
  std::vector<TGameRow> Rows;
  int64_t Rank = 0;
  for (const pqxx::row& Row : R) {
    TGameRow G;
    G.Rank = ++Rank;
    G.Name = Row[0].as<std::string>();
    G.Score = Row[1].as<int32_t>();
    G.Hits = Row[2].as<int32_t>();
    G.Level = Row[3].as<int32_t>();
    G.Played = Row[4].as<std::string>();
    G.Id = Row[5].as<std::string>();
    G.Flags = ParseArray(Row[6].as<std::string>());
    Rows.push_back(std::move(G));
  }
  return Rows;
}

std::optional<std::vector<uint8_t>> Store::ReplayOf(const std::string& Game) {
  pqxx::nontransaction W(*Db);
  const pqxx::result R = W.exec_prepared("replay", Game);
  if (R.empty()) return std::nullopt;
  const pqxx::binarystring Bytes(R[0][0]);
  return std::vector<uint8_t>(Bytes.data(), Bytes.data() + Bytes.size());
}

void Store::Tidy() {
  pqxx::work W(*Db);
  W.exec("DELETE FROM rate_counts WHERE minute < floor(extract(epoch FROM now()) / 60)::bigint - 1");
  W.exec("DELETE FROM challenges WHERE expires < now() - interval '1 day'");
  W.commit();
}

std::string RandomHex(size_t Bytes) {
  std::vector<uint8_t> Raw(Bytes);
  size_t Got = 0;
  while (Got < Bytes) {
    const ssize_t N = getrandom(Raw.data() + Got, Bytes - Got, 0);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes from the kernel");
    }
    Got += static_cast<size_t>(N);
  }
  static const char Digits[] = "0123456789abcdef";
  std::string S;
  for (const uint8_t B : Raw) {
    S += Digits[B >> 4];
    S += Digits[B & 15];
  }
  return S;
}

uint32_t RandomSeed() {
  const std::string H = RandomHex(4);
  return static_cast<uint32_t>(std::stoul(H, nullptr, 16));
}

}  // namespace Board
