/*
 * Takes HTTP requests off the network, answers them from the database and the site's files, and
 * writes the answers back. Accept makes a Session per connection; a Session reads a request on its
 * own strand and gives it to Service::Handle, which queues it for a Handlers thread, where Route
 * picks the method that answers. An upload goes further: a handler checks and claims it, the
 * re-run pool plays it, and a second handler job stores the game and replies. Replies are posted
 * back to the session's strand, so network threads don't wait for the database. Serve sets this up
 * and keeps the io_context alive until the service is destroyed.
 */
#include "server/Http.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

#include "server/Site.h"
#include "server/Store.h"
#include "server/Text.h"
#include "server/Verdict.h"

namespace Board {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

int64_t NsSince(Clock::time_point T) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - T).count();
}

TResponse Error(unsigned Status, const std::string& Why) {
  TResponse R;
  R.Status = Status;
  R.Body = "{\"error\": " + JsonString(Why) + "}";
  return R;
}

TResponse Json(unsigned Status, std::string Body) {
  TResponse R;
  R.Status = Status;
  R.Body = std::move(Body);
  return R;
}

// Lower case only: "AB" is refused even with Size 2. The length must match exactly, so an id that
// passes has neither slashes nor quotes and can go into a file name as it is.
bool IsHex(const std::string& S, size_t Size) {
  if (S.size() != Size) return false;
  for (const char C : S)
    if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'))) return false;
  return true;
}

std::string FlagsJson(const std::vector<std::string>& Flags) {
  std::string S = "[";
  for (size_t I = 0; I < Flags.size(); ++I) S += (I ? ", " : "") + JsonString(Flags[I]);
  return S + "]";
}

// A missing period means all time. An unknown word, or an empty one, gives nullopt, which callers
// turn into a 400.
std::optional<TPeriod> ParsePeriod(const std::map<std::string, std::string>& Params) {
  const auto It = Params.find("period");
  if (It == Params.end() || It->second == "all") return TPeriod::All;
  if (It->second == "day") return TPeriod::Day;
  if (It->second == "week") return TPeriod::Week;
  return std::nullopt;
}

// A missing limit gives Default, while a present but unusable one gives nullopt. "limit=" and
// "limit=0" are refused and "007" is read as 7.
std::optional<int> ParseLimit(const std::map<std::string, std::string>& Params, int Default) {
  const auto It = Params.find("limit");
  if (It == Params.end()) return Default;
  const std::string& S = It->second;
  // Three digits reach 999 at most, so N can't overflow below, and MaxLimit still fits.
  if (S.empty() || S.size() > 3) return std::nullopt;
  int N = 0;
  for (const char C : S) {
    if (C < '0' || C > '9') return std::nullopt;
    N = N * 10 + (C - '0');
  }
  if (N < 1 || N > MaxLimit) return std::nullopt;
  return N;
}

// Threads that may block on the database. New requests wait in a bounded
// queue; the second half of an upload, whose slot was taken before, always
// gets in.
class Handlers {
 public:
  // N threads start at once and share one queue. Most bounds what TryPost may add; Post goes past
  // it.
  Handlers(unsigned N, size_t Most) : Max(Most) {
    for (unsigned I = 0; I < N; ++I) Threads.emplace_back([this] { Work(); });
  }
  // Drains before it ends: Work returns only when Stopping is set and the queue is empty, so jobs
  // already queued still run and their requests are still answered. The flag is set under the lock
  // so that no thread can check it, miss the change and then sleep through the notify.
  ~Handlers() {
    {
      const std::lock_guard<std::mutex> Hold(Lock);
      Stopping = true;
    }
    Ready.notify_all();
    for (std::thread& T : Threads) T.join();
  }
  // Returns false without waiting when the queue is full, as it is called from network threads,
  // which must not block. The notify comes after the lock is let go, so the woken thread need not
  // wait for it.
  bool TryPost(std::function<void()> Job) {
    {
      const std::lock_guard<std::mutex> Hold(Lock);
      if (Jobs.size() >= Max) return false;
      Jobs.push_back(std::move(Job));
    }
    Ready.notify_one();
    return true;
  }
  void Post(std::function<void()> Job) {
    {
      const std::lock_guard<std::mutex> Hold(Lock);
      Jobs.push_back(std::move(Job));
    }
    Ready.notify_one();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> Job;
      {
        std::unique_lock<std::mutex> Hold(Lock);
        // The predicate covers spurious wakes and jobs posted before this thread began to wait.
        Ready.wait(Hold, [this] { return Stopping || !Jobs.empty(); });
        if (Jobs.empty()) return;
        Job = std::move(Jobs.front());
        Jobs.pop_front();
      }
      // Runs outside the lock, so that other threads can take and post jobs while this one waits
      // on the database.
      Job();
    }
  }
  std::mutex Lock;
  std::condition_variable Ready;
  std::deque<std::function<void()>> Jobs;
  const size_t Max;
  bool Stopping = false;
  std::vector<std::thread> Threads;
};

// hardware_concurrency may answer 0 when it can't tell; at least one thread is needed.
unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

struct Service::TImpl {
  TOptions Options;
  Site Files;
  // Before the re-runs: they end first, and the last verdicts still find
  // the handlers that answer them.
  Handlers Work;
  RerunPool Reruns;

  // The second number given to Reruns grows with the workers: 4 workers give 8 * 4 + 256 = 288.
  // With Workers at 0 the core count stands in for it, so 8 cores give 320.
  explicit TImpl(const TOptions& O)
      : Options(O),
        Files(O.Site),
        // One handler (and connection) a core: with four a core, uploads
        // queued in the database for each other's locks and commits, and
        // the slowest took half as long again.
        Work(std::min(64u, Cores()), 4096),
        Reruns(O.Workers, 8 * static_cast<size_t>(O.Workers ? O.Workers : Cores()) + 256) {}

  // This thread's connection, made when first needed and again after it broke.
  Store& Db() {
    thread_local std::unique_ptr<Store> Mine;
    thread_local const TImpl* Owner = nullptr;
    if (!Mine || Owner != this || Mine->Broken()) {
      // Dropped before the new one is made: if the constructor throws, Mine stays null and the
      // next call tries again.
      Mine.reset();
      Mine = std::make_unique<Store>(Options.Database);
      Owner = this;
    }
    return *Mine;
  }

  // Runs Job with the database; a failing database answers 503.
  TResponse WithDb(const std::function<TResponse(Store&)>& Job) {
    try {
      return Job(Db());
    } catch (const std::exception& E) {
      std::cerr << "ringshot-server: database: " << E.what() << "\n";
      return Error(503, "the board's database is unavailable");
    }
  }

  // The count comes first, so an address over its limit gets a 429 and no challenge is made for
  // it.
  TResponse NewChallenge(const TRequest& Q) {
    return WithDb([&](Store& S) {
      if (!S.Count(Q.Client, "challenge", Options.RatePerMinute))
        return Error(429, "too many challenges from this address");
      const TChallenge C = S.NewChallenge(ChallengeSeconds);
      return Json(201, "{\"id\": " + JsonString(C.Id) + ", \"seed\": " + std::to_string(C.Seed) +
                           ", \"expires\": " + JsonString(C.Expires) + "}");
    });
  }

  // First half of an upload, on a handler thread. The cheap checks that need no database (name,
  // decoding) come first, then a re-run slot, then the claim. Each refusal replies and returns at
  // once; after Submit the reply is left to the callbacks. Once Reserve has succeeded, every early
  // return must call Release, or the slot is lost.
  void Upload(const TRequest& Q, const std::string& Challenge, const std::map<std::string, std::string>& Params,
              const std::function<void(TResponse)>& Reply) {
    const Clock::time_point T0 = Clock::now();
    int64_t DbNs = 0;
    std::string Why;
    const auto NameParam = Params.find("name");
    std::optional<std::string> Name;
    if (NameParam == Params.end()) {
      Why = "a name is needed";
    } else {
      Name = ParseName(NameParam->second, Why);
    }
    if (!Name) return Reply(Error(400, Why));
    Replay::TGame Game;
    if (!Replay::Decode(reinterpret_cast<const uint8_t*>(Q.Body.data()), Q.Body.size(), Game, Why))
      return Reply(Error(400, "the replay is damaged: " + Why));
    // Reserved before the claim, so that a busy server turns the upload away while its challenge
    // is still unclaimed and the client can try again.
    if (!Reruns.Reserve()) return Reply(Error(503, "the server is busy: try again"));
    uint32_t Seed = 0;
    std::optional<TClaim> Claim;
    const Clock::time_point D0 = Clock::now();
    // Claim is set inside the job, and the returned TResponse matters only on failure: if the
    // database throws, Claim stays empty and Refused holds the 503.
    TResponse Refused = WithDb([&](Store& S) {
      if (IsHex(Challenge, 32)) {
        Claim = S.Claim(Challenge, Q.Client, Options.RatePerMinute, Seed);
      } else {
        // An id of the wrong form can't name a challenge, yet it still counts towards the
        // address's limit: 404 while under it, 429 once over.
        Claim = S.Count(Q.Client, "upload", Options.RatePerMinute) ? TClaim::Unknown : TClaim::Limited;
      }
      return TResponse{};
    });
    DbNs += NsSince(D0);
    if (!Claim || *Claim != TClaim::Claimed) {
      Reruns.Release();
      if (!Claim) return Reply(Refused);
      switch (*Claim) {
        case TClaim::Unknown: return Reply(Error(404, "no such challenge"));
        case TClaim::Used: return Reply(Error(409, "the challenge was used already"));
        case TClaim::Expired: return Reply(Error(410, "the challenge has expired"));
        case TClaim::Limited: return Reply(Error(429, "too many uploads from this address"));
        case TClaim::Claimed: break;
      }
    }
    Why = CheckStart(Game, Seed);
    if (!Why.empty()) {
      Reruns.Release();
      return Reply(Error(422, Why));
    }
    // Copies for the callbacks below. Game is moved into the pool, and Q is gone once this handler
    // job ends, which may be before the re-run does.
    const Replay::TResult Recorded = Game.Recorded;
    const std::string Body = Q.Body;
    const std::string Stored = *Name;
    Reruns.Submit(std::move(Game),
                  [this, Reply, Body, Stored, Challenge, T0, DbNs, Recorded](
                      bool Ran, const Replay::TOutcome& Out, const std::string& RunWhy, int64_t WaitNs, int64_t RunNs) {
                    // An empty Verdict means the game is accepted. Out is judged only when the
                    // replay ran; otherwise RunWhy tells what stopped it.
                    std::string Verdict = Ran ? CheckOutcome(Recorded, Out) : "the replay is damaged: " + RunWhy;
                    const std::vector<std::string> F = Ran ? Flags(Out.Presses) : std::vector<std::string>{};
                    const Replay::TResult Result = Out.Result;
                    // Back to a handler thread, which has the database connection, so the re-run
                    // worker is free for the next game. Post and not TryPost: a full queue must
                    // not drop an upload that has already been claimed and re-run.
                    Work.Post([this, Reply, Body, Stored, Challenge, T0, DbNs, WaitNs, RunNs, Verdict, F, Result, Ran] {
                      // 422 is for a replay that ran but didn't pass, 400 for one that couldn't be
                      // run to its end.
                      if (!Verdict.empty()) return Reply(Error(Ran ? 422 : 400, Verdict));
                      const Clock::time_point A0 = Clock::now();
                      TResponse R = WithDb([&](Store& S) {
                        const Store::TStored G = S.AddGame(Challenge, Stored, Result.Score, Result.Hits, Result.Level,
                                                           F, std::vector<uint8_t>(Body.begin(), Body.end()));
                        return Json(201, "{\"verdict\": \"ok\", \"score\": " + std::to_string(Result.Score) +
                                             ", \"hits\": " + std::to_string(Result.Hits) + ", \"level\": " +
                                             std::to_string(Result.Level) + ", \"rank\": " + std::to_string(G.Rank) +
                                             ", \"game\": " + JsonString(G.Id) + ", \"flags\": " + FlagsJson(F) + "}");
                      });
                      // Both database visits are added up. The times are nanoseconds, and dividing
                      // by 1e6 gives the milliseconds that Server-Timing expects: 2500000 becomes
                      // 2.500.
                      const int64_t Db2 = DbNs + NsSince(A0);
                      // Where the upload's time went, for the load test's table (the
                      // database's part with making a connection when one was needed).
                      char Timing[160];
                      std::snprintf(Timing, sizeof Timing, "wait;dur=%.3f, rerun;dur=%.3f, db;dur=%.3f, total;dur=%.3f",
                                    static_cast<double>(WaitNs) / 1e6, static_cast<double>(RunNs) / 1e6,
                                    static_cast<double>(Db2) / 1e6, static_cast<double>(NsSince(T0)) / 1e6);
                      R.Headers.emplace_back("Server-Timing", Timing);
                      Reply(std::move(R));
                    });
                  });
  }

  TResponse BoardJson(const std::map<std::string, std::string>& Params) {
    // Parameters are checked before WithDb, so a bad request costs no connection.
    const std::optional<TPeriod> P = ParsePeriod(Params);
    if (!P) return Error(400, "period is day, week or all");
    const std::optional<int> L = ParseLimit(Params, 10);
    if (!L) return Error(400, "limit is a number from 1 to " + std::to_string(MaxLimit));
    return WithDb([&](Store& S) {
      std::string Body = "[";
      bool First = true;
      for (const TGameRow& G : S.Top(*P, *L)) {
        Body += First ? "" : ", ";
        First = false;
        Body += "{\"rank\": " + std::to_string(G.Rank) + ", \"name\": " + JsonString(G.Name) +
                ", \"score\": " + std::to_string(G.Score) + ", \"hits\": " + std::to_string(G.Hits) +
                ", \"level\": " + std::to_string(G.Level) + ", \"played\": " + JsonString(G.Played) +
                ", \"game\": " + JsonString(G.Id) + ", \"flags\": " + FlagsJson(G.Flags) + "}";
      }
      return Json(200, Body + "]");
    });
  }

  // The same rows as BoardJson, but always up to MaxLimit of them; a limit parameter is not looked
  // at. Texts from the database pass through HtmlText before they go into the markup.
  TResponse BoardPage(const std::map<std::string, std::string>& Params) {
    const std::optional<TPeriod> P = ParsePeriod(Params);
    if (!P) return Error(400, "period is day, week or all");
    return WithDb([&](Store& S) {
      std::string H =
          "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Ringshot board</title></head>\n"
          "<body><h1>Ringshot board</h1>\n<p><a href=\"/board?period=day\">Today</a> | "
          "<a href=\"/board?period=week\">This week</a> | <a href=\"/board?period=all\">All time</a></p>\n"
          "<table>\n<tr><th>Rank</th><th>Name</th><th>Score</th><th>Hits</th><th>Level</th><th>Played (UTC)</th>"
          "<th>Flags</th><th>Replay</th></tr>\n";
      for (const TGameRow& G : S.Top(*P, MaxLimit)) {
        std::string F;
        for (const std::string& Flag : G.Flags) F += (F.empty() ? "" : ", ") + HtmlText(Flag);
        const std::string Replay = "/api/games/" + G.Id + "/replay";
        H += "<tr><td>" + std::to_string(G.Rank) + "</td><td>" + HtmlText(G.Name) + "</td><td>" +
             std::to_string(G.Score) + "</td><td>" + std::to_string(G.Hits) + "</td><td>" + std::to_string(G.Level) +
             "</td><td>" + HtmlText(G.Played) + "</td><td>" + F + "</td><td><a href=\"/?watch=" + HtmlText(Replay) +
             "\">watch</a> <a href=\"" + HtmlText(Replay) + "\">file</a></td></tr>\n";
      }
      TResponse R;
      R.Type = "text/html; charset=utf-8";
      R.Body = H + "</table>\n</body></html>\n";
      return R;
    });
  }

  TResponse GameReplay(const std::string& Game) {
    // Checked before the database is asked, and it also keeps the id fit for the quoted file name
    // in Content-Disposition.
    if (!IsHex(Game, 24)) return Error(404, "no such game");
    return WithDb([&](Store& S) {
      const std::optional<std::vector<uint8_t>> Bytes = S.ReplayOf(Game);
      if (!Bytes) return Error(404, "no such game");
      TResponse R;
      R.Type = "application/octet-stream";
      R.Body.assign(Bytes->begin(), Bytes->end());
      R.Headers.emplace_back("Content-Disposition", "attachment; filename=\"" + Game + ".replay\"");
      return R;
    });
  }

  // The headers are filled in before the 304 is decided, so that an unchanged answer carries the
  // same ETag, Cache-Control and Vary as a full one.
  TResponse File(const TRequest& Q, const std::string& Path) {
    const std::optional<TFile> F = Files.Find(Path, Q.AcceptEncoding);
    if (!F) return Error(404, "not found");
    TResponse R;
    R.Type = F->Type;
    // Names carry no version: a rebuilt game must not meet an old copy of
    // its other half, so every use asks (and gets 304 if unchanged).
    R.Headers = {{"Cache-Control", "no-cache"}, {"ETag", F->Tag}, {"Last-Modified", F->Modified}};
    if (!F->Encoding.empty()) R.Headers.emplace_back("Content-Encoding", F->Encoding);
    if (F->Varies) R.Headers.emplace_back("Vary", "Accept-Encoding");
    if (Unchanged(*F, Q.IfNoneMatch, Q.IfModifiedSince)) {
      R.Status = 304;
      return R;
    }
    R.Body = *F->Bytes;
    return R;
  }

  // Runs on a handler thread. The order of the tests matters: exact API paths and their prefixes
  // come first, then a 404 for the rest of /api/, and what is left is looked up among the site's
  // files.
  void Route(const TRequest& Q, const std::function<void(TResponse)>& Reply) {
    const std::optional<TTarget> T = ParseTarget(Q.Target);
    if (!T) return Reply(Error(400, "the request's target is not well formed"));
    const std::string& P = T->Path;
    // HEAD is answered just like GET; Session::Write drops the body later.
    const bool Get = Q.Method == "GET" || Q.Method == "HEAD", Post = Q.Method == "POST";
    // Calls Then before it returns, so the lambdas below may capture locals by reference. It is
    // reached after the path has matched, so a wrong method on a known path gives 405 and not 404.
    auto Only = [&](bool Allowed, auto Then) {
      if (!Allowed) return Reply(Error(405, "method not allowed"));
      Then();
    };
    constexpr std::string_view Challenges = "/api/challenges", Games = "/api/games/";
    if (P == Challenges) return Only(Post, [&] { Reply(NewChallenge(Q)); });
    if (P.rfind(std::string(Challenges) + "/", 0) == 0) {
      const std::string Rest = P.substr(Challenges.size() + 1);
      const size_t Slash = Rest.find('/');
      // For "/api/challenges/abc/game" Rest is "abc/game" and Slash is 3: the tail "/game" matches
      // and "abc" is the id. With "abc/x/game" the tail is "/x/game", which gives 404.
      if (Slash != std::string::npos && Rest.substr(Slash) == "/game")
        return Only(Post, [&] { Upload(Q, Rest.substr(0, Slash), T->Params, Reply); });
      return Reply(Error(404, "not found"));
    }
    if (P == "/api/board") return Only(Get, [&] { Reply(BoardJson(T->Params)); });
    if (P.rfind(Games, 0) == 0) {
      const std::string Rest = P.substr(Games.size());
      const size_t Slash = Rest.find('/');
      if (Slash != std::string::npos && Rest.substr(Slash) == "/replay")
        return Only(Get, [&] { Reply(GameReplay(Rest.substr(0, Slash))); });
      return Reply(Error(404, "not found"));
    }
    if (P == "/board") return Only(Get, [&] { Reply(BoardPage(T->Params)); });
    // Keeps an unknown API path from being looked up as a file.
    if (P.rfind("/api/", 0) == 0) return Reply(Error(404, "not found"));
    return Only(Get, [&] { Reply(File(Q, P)); });
  }
};

Service::Service(const TOptions& Options) : Impl(std::make_unique<TImpl>(Options)) {}
Service::~Service() = default;

// Called from a network thread, so it only queues. The request is shared because std::function
// copies its callable when it is itself copied, and a body may be large. When the queue is full,
// Reply runs right here, before Handle returns.
void Service::Handle(TRequest Request, std::function<void(TResponse)> Reply) {
  auto Shared = std::make_shared<TRequest>(std::move(Request));
  if (!Impl->Work.TryPost([this, Shared, Reply] { Impl->Route(*Shared, Reply); }))
    Reply(Error(503, "the server is busy: try again"));
}

// Queued past the limit, so a busy server still gets its tidying. A database failure is logged by
// WithDb and the answer is dropped.
void Service::Tidy() {
  Impl->Work.Post([this] {
    Impl->WithDb([](Store& S) {
      S.Tidy();
      return TResponse{};
    });
  });
}

namespace {

// More at once are closed as they come: each costs a descriptor and memory.
constexpr int MaxSessions = 20000;
// Raised and lowered by Session's constructor and destructor, so it counts sessions still held by
// a pending callback too.
std::atomic<int> Sessions{0};
// A request (its header and body) must arrive within this, and so must an
// answer be taken: a slow sender holds no more than this.
constexpr auto RequestTime = std::chrono::seconds(10);

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket Socket, Service& S) : Stream(std::move(Socket)), Svc(S) {
    ++Sessions;
    beast::error_code Ec;
    // Fails if the peer has already gone; Client then stays empty.
    const tcp::endpoint E = Stream.socket().remote_endpoint(Ec);
    if (!Ec) Client = E.address().to_string();
  }
  ~Session() { --Sessions; }

  // Starts one request; Write calls it again on a kept connection. A parser reads a single
  // message, so each request gets a new one, while Buffer stays, as it may already hold the start
  // of the next request. The callback's shared_from_this keeps the session alive, so a session
  // must be owned by a shared_ptr before Read.
  void Read() {
    Parser.emplace();
    Parser->header_limit(MaxHeader);
    Parser->body_limit(MaxBody);
    Stream.expires_after(RequestTime);
    http::async_read(Stream, Buffer, *Parser,
                     [Self = shared_from_this()](beast::error_code Ec, size_t) { Self->OnRead(Ec); });
  }

 private:
  void OnRead(beast::error_code Ec) {
    // The client left, fell silent or was cut off, so there is nobody to answer.
    if (Ec == http::error::end_of_stream || Ec == beast::error::timeout || Ec == net::error::operation_aborted ||
        Ec == net::error::connection_reset || Ec == net::error::eof) {
      return Close();
    }
    if (Ec) {
      TResponse R = Ec == http::error::body_limit     ? Error(413, "the body is larger than 64 KiB")
                    : Ec == http::error::header_limit ? Error(431, "the header is too large")
                                                      : Error(400, "the request is not well formed");
      // Keep is false because after a broken request there is no telling where the next one
      // starts. 11 is Beast's number for HTTP/1.1.
      return Write(std::move(R), false, 11, false);
    }
    http::request<http::string_body> Q = Parser->release();
    const bool Keep = Q.keep_alive();
    const unsigned Version = Q.version();
    const bool Head = Q.method() == http::verb::head;
    TRequest R;
    R.Method = std::string(Q.method_string());
    R.Target = std::string(Q.target());
    R.Client = Client;
    R.Body = std::move(Q.body());
    // A list may come in several lines.
    for (const auto& Field : Q) {
      const std::string Value(Field.value());
      // Two lines "gzip" and "br" become "gzip, br", which means the same in HTTP.
      // If-Modified-Since holds one date, so there the last line wins.
      if (Field.name() == http::field::accept_encoding)
        R.AcceptEncoding += (R.AcceptEncoding.empty() ? "" : ", ") + Value;
      else if (Field.name() == http::field::if_none_match)
        R.IfNoneMatch = R.IfNoneMatch ? *R.IfNoneMatch + ", " + Value : Value;
      else if (Field.name() == http::field::if_modified_since)
        R.IfModifiedSince = Value;
    }
    // The time the server takes to make an answer is not held against the client; Write sets a new
    // limit.
    Stream.expires_never();
    Svc.Handle(std::move(R), [Self = shared_from_this(), Keep, Version, Head](TResponse A) {
      // Reply may come on a handler's thread. The stream may be touched only on its strand, so the
      // answer is posted there.
      net::post(Self->Stream.get_executor(), [Self, A = std::move(A), Keep, Version, Head]() mutable {
        Self->Write(std::move(A), Keep, Version, Head);
      });
    });
  }

  // The order counts: defaults first, then the answer's own headers, then prepare_payload, which
  // sets Content-Length from the body.
  void Write(TResponse A, bool Keep, unsigned Version, bool Head) {
    auto Res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(A.Status), Version);
    Res->set(http::field::server, "ringshot-server");
    Res->set(http::field::content_type, A.Type);
    Res->set(http::field::cache_control, "no-store");
    Res->set("X-Content-Type-Options", "nosniff");
    // set replaces, so a file's "no-cache" takes the place of the "no-store" above.
    for (const auto& [Name, Value] : A.Headers) Res->set(Name, Value);
    Res->keep_alive(Keep);
    Res->body() = std::move(A.Body);
    Res->prepare_payload();
    // A 304 claims no body of any length.
    if (A.Status == 304) Res->erase(http::field::content_length);
    // Cleared after prepare_payload, so a HEAD answer still tells the length that GET would send.
    if (Head) Res->body().clear();
    Stream.expires_after(RequestTime);
    // Capturing Res keeps the message alive until the write ends, as async_write holds only a
    // reference.
    http::async_write(Stream, *Res, [Self = shared_from_this(), Res, Keep](beast::error_code Ec, size_t) {
      if (Ec || !Keep) return Self->Close();
      Self->Read();
    });
  }

  void Close() {
    beast::error_code Ignored;
    Stream.socket().shutdown(tcp::socket::shutdown_both, Ignored);
    Stream.close();
  }

  beast::tcp_stream Stream;
  beast::flat_buffer Buffer;
  std::optional<http::request_parser<http::string_body>> Parser;
  Service& Svc;
  std::string Client;
};

// Keeps one accept pending and starts the next from its callback, so connections are taken in one
// at a time and the count can't pass MaxSessions between the check and the new Session. Each
// socket gets a strand of its own, which lets all threads run the io_context without locks in
// Session. A, Io and S must outlive the loop.
void Accept(tcp::acceptor& A, net::io_context& Io, Service& S) {
  A.async_accept(net::make_strand(Io), [&A, &Io, &S](beast::error_code Ec, tcp::socket Socket) {
    if (!Ec) {
      if (Sessions.load() < MaxSessions) {
        std::make_shared<Session>(std::move(Socket), S)->Read();
      } else {
        beast::error_code Ignored;
        Socket.close(Ignored);
      }
    } else if (Ec == net::error::operation_aborted) {
      return;
    } else {
      // Out of descriptors for a moment: the next accept may do.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Accept(A, Io, S);
  });
}

// Arms itself again after each run, so the first tidying comes a minute after the start. A
// cancelled timer ends the chain.
void Tidying(net::steady_timer& T, Service& S) {
  T.expires_after(std::chrono::minutes(1));
  T.async_wait([&T, &S](beast::error_code Ec) {
    if (Ec) return;
    S.Tidy();
    Tidying(T, S);
  });
}

}  // namespace

// What can fail for a wrong option or a missing database is tried first, before the service and
// its threads exist. Why is set on each false return.
bool Serve(const TOptions& Options, std::string& Why) {
  if (!Options.Site.empty() && !Site(Options.Site).Valid()) {
    Why = "--site: no folder " + Options.Site;
    return false;
  }
  if (!Migrate(Options.Database, Why)) {
    Why = "the database: " + Why;
    return false;
  }
  const unsigned Threads = Cores();
  net::io_context Io(static_cast<int>(Threads));
  beast::error_code Ec;
  const net::ip::address Address = net::ip::make_address(Options.Host, Ec);
  tcp::endpoint End;
  // Not a numeric address, so it is looked up as a name, such as localhost, and the first result
  // is used.
  if (Ec) {
    tcp::resolver Resolver(Io);
    const auto Found = Resolver.resolve(Options.Host, std::to_string(Options.Port), Ec);
    if (Ec || Found.empty()) {
      Why = "--listen: no address for " + Options.Host;
      return false;
    }
    End = *Found.begin();
  } else {
    End = tcp::endpoint(Address, Options.Port);
  }
  tcp::acceptor Acceptor(Io);
  Acceptor.open(End.protocol(), Ec);
  // Each step runs only if those before it succeeded, so Ec keeps the first failure for the
  // message.
  if (!Ec) Acceptor.set_option(net::socket_base::reuse_address(true), Ec);
  if (!Ec) Acceptor.bind(End, Ec);
  if (!Ec) Acceptor.listen(net::socket_base::max_listen_connections, Ec);
  if (Ec) {
    Why = "cannot listen on " + Options.Host + ":" + std::to_string(Options.Port) + ": " + Ec.message();
    return false;
  }
  // Declared after Io and so destroyed before it: the service finishes its queued jobs on the way
  // out, and their replies still post to a living io_context.
  Service S(Options);
  Accept(Acceptor, Io, S);
  net::steady_timer Tidy(Io);
  Tidying(Tidy, S);
  net::signal_set Signals(Io, SIGINT, SIGTERM);
  // stop makes run return on every thread; callbacks still waiting are not run.
  Signals.async_wait([&](beast::error_code, int) { Io.stop(); });
  // The port is read from the socket, so with port 0 the one the system picked is shown.
  std::cout << "ringshot-server: listening on http://" << Options.Host << ":" << Acceptor.local_endpoint().port() << "/"
            << std::endl;
  std::vector<std::thread> Pool;
  // Starts at 1 because this thread runs the loop too: 8 cores give 7 threads here and this one.
  for (unsigned I = 1; I < Threads; ++I) Pool.emplace_back([&Io] { Io.run(); });
  Io.run();
  for (std::thread& T : Pool) T.join();
  return true;
}

}  // namespace Board
