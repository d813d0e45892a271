// Verified uploads to ringshot-server as fast as many keep-alive clients go,
// on loopback only:
//
//   board_load --board-game PATH [--uploads N] [--clients N] [--seconds S] URL...
//
// First, not timed: N challenges from the servers (URL: http://127.0.0.1:PORT,
// any 127.x.x.x or [::1]), one real two-minute game recorded for each
// challenge's seed by board_game (several at once). Then, timed: every
// game uploaded once for its own challenge by the clients, each with one
// request at a time on its own connection (the clients spread over the
// URLs). Prints the rate, the latency's percentiles, every answer but a 201
// with the recorded score, and the servers' own phases from their
// Server-Timing headers. Exit status 0 only when every upload stood; 1 when
// any did not or the whole run passed S seconds; 2 for a usage error.

// Boost 1.74's asio uses std::exchange and includes nothing that has it.
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/BoardJson.h"
#include "platform/Files.h"
#include "server/Options.h"

extern char** environ;

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr size_t MaxUploads = 100'000;
constexpr size_t MaxClients = 1000;
constexpr long MaxSeconds = 3600;
constexpr size_t MaxServers = 16;
// No answer of the server's is near this; a replay is under 16 KB.
constexpr uint64_t MaxAnswer = 1 << 20;
constexpr size_t MaxReplay = 64 * 1024;
// One request waits this long at most, whatever the whole run has left.
constexpr auto RequestTime = std::chrono::seconds(60);
// A client that fails this often in a row gives up; the rest go on.
constexpr int MostFailures = 3;

// The numbers here stand when an option is not given. A URL given twice is kept twice, and so gets
// two shares of the clients.
struct TOptions {
  std::string BoardGame;
  size_t Uploads = 2000, Clients = 200;
  long Seconds = 600;
  std::vector<tcp::endpoint> Servers;
};

// The whole string must be digits: "12x" stops at the x and is refused, as are a sign, a leading
// space and a number too large for size_t. Out is written only on success, so a default survives a
// refused value.
bool ParseCount(const std::string& S, size_t Most, size_t& Out) {
  size_t N = 0;
  const auto [End, Err] = std::from_chars(S.data(), S.data() + S.size(), N);
  if (S.empty() || Err != std::errc() || End != S.data() + S.size() || N < 1 || N > Most) return false;
  Out = N;
  return true;
}

// http://ADDRESS:PORT with a loopback address: this tool sends a flood and
// must not send it anywhere else.
bool ParseUrl(const std::string& S, tcp::endpoint& Out) {
  constexpr std::string_view Scheme = "http://";
  if (S.rfind(Scheme, 0) != 0) return false;
  std::string Rest = S.substr(Scheme.size());
  if (!Rest.empty() && Rest.back() == '/') Rest.pop_back();
  std::string Host;
  uint16_t Port = 0;
  if (!Board::ParseListen(Rest, Host, Port)) return false;
  beast::error_code Ec;
  // make_address takes numeric addresses only and looks no name up, so "localhost" is refused and
  // the loopback test is made on the very address that is later connected to.
  const net::ip::address A = net::ip::make_address(Host, Ec);
  if (Ec || !A.is_loopback()) return false;
  Out = tcp::endpoint(A, Port);
  return true;
}

// Why must come in empty: the last check reads it to decide between success and failure.
std::optional<TOptions> ParseOptions(int argc, char** argv, std::string& Why) {
  TOptions O;
  for (int I = 1; I < argc; ++I) {
    const std::string A = argv[I];
    const bool TakesValue = A == "--board-game" || A == "--uploads" || A == "--clients" || A == "--seconds";
    if (TakesValue && I + 1 >= argc) {
      Why = A + " needs a value";
      return std::nullopt;
    }
    size_t N = 0;
    if (A == "--board-game") {
      O.BoardGame = argv[++I];
    } else if (A == "--uploads") {
      if (!ParseCount(argv[++I], MaxUploads, O.Uploads)) {
        Why = "--uploads wants a count from 1 to " + std::to_string(MaxUploads);
        return std::nullopt;
      }
    } else if (A == "--clients") {
      if (!ParseCount(argv[++I], MaxClients, O.Clients)) {
        Why = "--clients wants a count from 1 to " + std::to_string(MaxClients);
        return std::nullopt;
      }
    } else if (A == "--seconds") {
      if (!ParseCount(argv[++I], MaxSeconds, N)) {
        Why = "--seconds wants a count from 1 to " + std::to_string(MaxSeconds);
        return std::nullopt;
      }
      O.Seconds = static_cast<long>(N);
    } else if (A.rfind("--", 0) == 0) {
      Why = "unknown option " + A;
      return std::nullopt;
    } else {
      tcp::endpoint E;
      if (!ParseUrl(A, E)) {
        Why = "not a loopback URL (http://127.0.0.1:PORT or http://[::1]:PORT): " + A;
        return std::nullopt;
      }
      // Tested before the push, so the sixteenth URL is taken and the seventeenth refused.
      if (O.Servers.size() == MaxServers) {
        Why = "at most " + std::to_string(MaxServers) + " servers";
        return std::nullopt;
      }
      O.Servers.push_back(E);
    }
  }
  // When both the program and the URLs are missing, the second message replaces the first.
  if (O.BoardGame.empty()) Why = "--board-game PATH is needed";
  if (O.Servers.empty()) Why = "a server's URL is needed";
  if (!Why.empty()) return std::nullopt;
  return O;
}

// One line, short enough to show: an answer's body is the server's to choose.
std::string OneLine(std::string_view S) {
  std::string Out;
  for (const char C : S.substr(0, 200)) Out += (C == '\n' || C == '\r' || C == '\t') ? ' ' : C;
  if (S.size() > 200) Out += "...";
  return Out;
}

// The id is pasted unescaped into the upload's target, so only lowercase hex digits may pass; none
// of them has a meaning of its own in a URL.
bool IsChallengeId(const std::string& S) {
  return S.size() == 32 &&
         std::all_of(S.begin(), S.end(), [](char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); });
}

// What came back for one request.
struct TAnswer {
  unsigned Status = 0;  // 0: no answer; Body then says why
  // A job that no client ever took, because all gave up or time ran out, keeps "not sent" with
  // status 0 and is later counted under "no answer".
  std::string Body = "not sent", Timing;
  double Ms = 0;
};

// Clients on keep-alive connections, each sending one request at a time
// until every job is taken; all on one thread.
class Clients {
 public:
  using TMake = std::function<void(size_t Job, http::request<http::string_body>& Q)>;

  // Connections are dealt to the servers in turn: of three clients and two servers, clients 0 and
  // 2 get the first server. Servers must not be empty, because its size is the divisor. The
  // deadline is only stored here; the wait for it begins in Run.
  Clients(net::io_context& Context, const std::vector<tcp::endpoint>& Servers, size_t Count, size_t JobCount,
          Clock::time_point Deadline, TMake Maker)
      : Io(Context), Jobs(JobCount), Make(std::move(Maker)), Answers(JobCount), Timer(Context) {
    for (size_t I = 0; I < Count; ++I) Conns.push_back(std::make_shared<TConn>(*this, Servers[I % Servers.size()]));
    Timer.expires_at(Deadline);
  }

  // Runs every job once (or until the deadline); their answers by job.
  std::vector<TAnswer> Run() {
    // TimedOut is set before the connections are stopped, since their cancelled operations finish
    // later with an error: Fail then reads the flag to word the reason, and Next reads it to take
    // no further job. An error here means that the last connection to finish cancelled the wait.
    Timer.async_wait([this](beast::error_code Ec) {
      if (Ec) return;
      TimedOut = true;
      for (const auto& C : Conns) C->Stop();
    });
    // Must be set before the first Next, which can call Finished at once. With 50 jobs and 200
    // clients, 150 find no job left inside this loop, and Active comes down to 50 before any
    // network work runs.
    Active = Conns.size();
    for (const auto& C : Conns) C->Next();
    // Both passes share the context, and a run that ended for lack of work leaves it stopped;
    // without the restart the second pass would return at once with nothing sent.
    Io.restart();
    Io.run();
    // The answers are moved out, so an object is good for one Run.
    return std::move(Answers);
  }
  bool Late() const { return TimedOut; }

 private:
  struct TConn : std::enable_shared_from_this<TConn> {
    TConn(Clients& O, tcp::endpoint E)
        : Owner(O),
          End(E),
          Host(E.address().is_v6() ? "[" + E.address().to_string() + "]" : E.address().to_string()),
          Stream(O.Io) {}

    void Next() {
      // The one way out for a connection. Nothing is pending on it at this point and nothing new
      // is started, so Finished is called once for each connection.
      if (Owner.TimedOut || Failures >= MostFailures || Owner.Taken == Owner.Jobs) return Owner.Finished();
      // Jobs come from a shared counter, not from a share fixed beforehand, so a quick client does
      // more of them. Each number is handed out once, and a failed job is not tried again.
      Job = Owner.Taken++;
      // The request is a member because the asynchronous write still reads it after this method
      // returns. Clearing it drops the headers and body of the job before.
      Q = {};
      Q.version(11);
      Q.keep_alive(true);
      Owner.Make(Job, Q);
      Q.set(http::field::host, Host);
      // Has to follow Make, because the Content-Length is worked out from the body set there.
      Q.prepare_payload();
      // One limit spans the connecting, the sending and the reading of this request; it is not
      // renewed between them. Running out of it ends the pending operation with an error, which
      // leads to Fail.
      Stream.expires_after(RequestTime);
      if (Open) return Send();
      // The handler's shared pointer keeps the connection alive while the operation is pending.
      Stream.async_connect(End, [Self = shared_from_this()](beast::error_code Ec) {
        if (Ec) return Self->Fail(Ec);
        Self->Open = true;
        Self->Send();
      });
    }

    void Send() {
      // Taken once the connection is open, so the latency leaves out the TCP connect and covers
      // the time from the first write to the last byte of the answer.
      Sent = Clock::now();
      http::async_write(Stream, Q, [Self = shared_from_this()](beast::error_code Ec, size_t) {
        if (Ec) return Self->Fail(Ec);
        // A parser serves a single message, hence a new one for each answer. The buffer stays, as
        // it may already hold bytes read past the end of the previous one. A body over the limit
        // ends in Fail.
        Self->Parser.emplace();
        Self->Parser->body_limit(MaxAnswer);
        http::async_read(Self->Stream, Self->Buffer, *Self->Parser,
                         [Self](beast::error_code Ec2, size_t) { Self->Read(Ec2); });
      });
    }

    void Read(beast::error_code Ec) {
      if (Ec) return Fail(Ec);
      const double Ms = std::chrono::duration<double, std::milli>(Clock::now() - Sent).count();
      http::response<http::string_body> R = Parser->release();
      TAnswer& A = Owner.Answers[Job];
      A.Status = R.result_int();
      A.Ms = Ms;
      A.Timing = std::string(R["Server-Timing"]);
      A.Body = std::move(R.body());
      // Only failures in a row count towards giving up, so any complete answer, even a refusal,
      // starts the count again.
      Failures = 0;
      // When the server will not keep the connection, it is dropped here and Next opens another
      // for the following job.
      if (!R.keep_alive()) Close();
      Next();
    }

    // Leaves the job with status 0 and goes on to another one over a new connection, as an
    // exchange broken off halfway cannot be continued. After the third failure in a row, Next ends
    // this client instead.
    void Fail(beast::error_code Ec) {
      TAnswer& A = Owner.Answers[Job];
      A.Status = 0;
      A.Body = Owner.TimedOut ? "the run's time was up" : Ec.message();
      ++Failures;
      Close();
      Next();
    }

    // Errors are ignored because the socket may never have been connected. The buffer must be
    // emptied too, or leftover bytes would be read as the start of the next connection's answer.
    void Close() {
      beast::error_code Ignored;
      Stream.socket().shutdown(tcp::socket::shutdown_both, Ignored);
      Stream.close();
      Buffer.clear();
      Open = false;
    }

    // Pending operations finish with an error and run through Fail and Next to Finished; a
    // connection that is already done has nothing to cancel.
    void Stop() { Stream.cancel(); }

    Clients& Owner;
    tcp::endpoint End;
    std::string Host;
    beast::tcp_stream Stream;
    beast::flat_buffer Buffer;
    http::request<http::string_body> Q;
    std::optional<http::response_parser<http::string_body>> Parser;
    size_t Job = 0;
    Clock::time_point Sent;
    int Failures = 0;
    bool Open = false;
  };

  void Finished() {
    // By now the deadline's wait is the only work left in the context. Unless it is cancelled, Run
    // would sit until the deadline.
    if (--Active == 0) Timer.cancel();
  }

  net::io_context& Io;
  const size_t Jobs;
  TMake Make;
  std::vector<TAnswer> Answers;
  net::steady_timer Timer;
  std::vector<std::shared_ptr<TConn>> Conns;
  size_t Taken = 0, Active = 0;
  bool TimedOut = false;
};

struct TChallenge {
  std::string Id;
  uint32_t Seed = 0;
};

// The score is the one board_game printed, held against the server's answer later. The bytes are
// kept as a string because that is the type of the request's body.
struct TGame {
  std::string Bytes;
  uint64_t Score = 0;
};

// A folder of this run's own for the recorded games, gone at the end.
class Scratch {
 public:
  Scratch() {
    std::string T = (fs::temp_directory_path() / "board-load-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place. On failure Path stays empty, which
    // Record checks and the destructor takes as nothing to remove.
    if (mkdtemp(T.data()) != nullptr) Path = T;
  }
  ~Scratch() {
    std::error_code Ignored;
    if (!Path.empty()) fs::remove_all(Path, Ignored);
  }
  fs::path Path;
};

// Records one game per seed with board_game, Jobs processes at once, each
// writing SEED.replay and a line "SEED SCORE HITS LEVEL" per game.
bool Record(const TOptions& O, const std::vector<uint32_t>& Seeds, Clock::time_point Deadline,
            std::map<uint32_t, TGame>& Games, std::string& Why) {
  Scratch Dir;
  if (Dir.Path.empty()) {
    Why = "cannot make a folder for the games";
    return false;
  }
  // Half the hardware threads, held between 1 and 8: 6 threads give 3 processes, 32 give 8, and an
  // unknown count, reported as 0, gives 1.
  const size_t Jobs = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 8);
  std::vector<pid_t> Children;
  bool Started = true;
  for (size_t J = 0; J < Jobs && J < Seeds.size(); ++J) {
    std::vector<std::string> Args = {O.BoardGame, "timeup", Dir.Path.string()};
    // Seeds are dealt in strides: with 10 seeds and 4 processes, process 1 gets those at 1, 5 and
    // 9. The caller passes distinct seeds, so no two processes record the same one.
    for (size_t I = J; I < Seeds.size(); I += Jobs) Args.push_back(std::to_string(Seeds[I]));
    std::vector<char*> Argv;
    // The pointers are taken only once Args is complete, as a later push_back could move the
    // strings and leave them dangling.
    for (std::string& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    const std::string Out = (Dir.Path / ("part" + std::to_string(J))).string();
    posix_spawn_file_actions_t Files;
    posix_spawn_file_actions_init(&Files);
    posix_spawn_file_actions_addopen(&Files, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t Pid = 0;
    const int Err = posix_spawn(&Pid, O.BoardGame.c_str(), &Files, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Files);
    if (Err != 0) {
      Why = "cannot run " + O.BoardGame + ": " + std::strerror(Err);
      // No return here: the children already started must first be killed and reaped by the loop
      // below, which a false Started brings about.
      Started = false;
      break;
    }
    Children.push_back(Pid);
  }
  bool Good = Started;
  for (const pid_t Pid : Children) {
    int Status = 0;
    for (;;) {
      // Polled rather than waited for, so that the deadline is noticed while a child still runs.
      // Each child is reaped before Record returns, so the folder is not removed under a running
      // one.
      const pid_t Done = waitpid(Pid, &Status, WNOHANG);
      if (Done == Pid) break;
      if (Done < 0 && errno == EINTR) continue;
      if (Done < 0) {
        Status = -1;
        break;
      }
      if (!Started || Clock::now() >= Deadline) {
        kill(Pid, SIGKILL);
        while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
        }
        if (Why.empty()) Why = "the run's time was up while recording the games";
        // Also makes the loop kill each later child that is still running when its turn comes.
        Started = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // -1 stands for a failed waitpid and is tested before the macros take the status apart. Why
    // keeps the first cause, so a kill at the deadline is not reported as a failure of the
    // program.
    if (Status == -1 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
      Good = false;
      if (Why.empty()) Why = O.BoardGame + " failed";
    }
  }
  if (!Good) return false;
  for (size_t J = 0; J < Children.size(); ++J) {
    std::ifstream Part(Dir.Path / ("part" + std::to_string(J)));
    uint64_t Seed = 0, Score = 0, Hits = 0, Level = 0;
    // Hits and level are read only to get past them. Reading stops at the first thing that is not
    // a number; a seed lost that way is caught by the check at the end.
    while (Part >> Seed >> Score >> Hits >> Level) {
      const fs::path File = Dir.Path / (std::to_string(Seed) + ".replay");
      std::vector<uint8_t> Bytes;
      if (Seed > UINT32_MAX || Platform::ReadWholeFile(File.string(), MaxReplay, Bytes) != Platform::WholeFile::Read) {
        Why = "board_game wrote no usable game for seed " + std::to_string(Seed);
        return false;
      }
      TGame& G = Games[static_cast<uint32_t>(Seed)];
      G.Score = Score;
      G.Bytes.assign(Bytes.begin(), Bytes.end());
    }
  }
  // Main looks games up with Games.at, which throws for a missing seed, so success is reported
  // only when each seed has its game.
  for (const uint32_t Seed : Seeds)
    if (!Games.count(Seed)) {
      Why = "board_game recorded no game for seed " + std::to_string(Seed);
      return false;
    }
  return true;
}

// Nearest rank on values already sorted ascending, so the result is a measured value and not a
// blend of two: for 5 values, p50 gives 2.5, rounded up to the third; for 10 values, p99 gives
// 9.9, hence the largest.
double Percentile(const std::vector<double>& Sorted, double P) {
  if (Sorted.empty()) return 0;
  const size_t Rank = static_cast<size_t>(std::ceil(P / 100 * static_cast<double>(Sorted.size())));
  return Sorted[std::clamp<size_t>(Rank, 1, Sorted.size()) - 1];
}

// User and system time of this process alone; the recording children are not in it. Main takes the
// difference of two readings, so 6 s of CPU over 4 s of wall time prints as 1.50 cores.
double CpuSeconds() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  auto S = [](const timeval& T) { return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6; };
  return S(U.ru_utime) + S(U.ru_stime);
}

double Seconds(Clock::duration D) { return std::chrono::duration<double>(D).count(); }

std::string LoadAverage() {
  double L[3] = {0, 0, 0};
  if (getloadavg(L, 3) != 3) return "unknown";
  char S[64];
  std::snprintf(S, sizeof S, "%.2f %.2f %.2f", L[0], L[1], L[2]);
  return S;
}

// "name;dur=1.5, other;dur=2" as (name, milliseconds); what does not parse
// is left out.
std::vector<std::pair<std::string, double>> ParseTiming(const std::string& S) {
  std::vector<std::pair<std::string, double>> Out;
  size_t From = 0;
  while (From < S.size()) {
    size_t To = S.find(',', From);
    if (To == std::string::npos) To = S.size();
    std::string Part = S.substr(From, To - From);
    From = To + 1;
    while (!Part.empty() && Part.front() == ' ') Part.erase(0, 1);
    const size_t Dur = Part.find(";dur=");
    if (Dur == std::string::npos || Dur == 0) continue;
    const std::string Value = Part.substr(Dur + 5);
    char* End = nullptr;
    const double Ms = std::strtod(Value.c_str(), &End);
    // The number must fill the rest of its entry: "db;dur=1.5, cache, total;dur=2x" yields only
    // db, as cache has no duration and the x stops the last number short.
    if (End == Value.c_str() || *End != '\0' || !std::isfinite(Ms)) continue;
    Out.emplace_back(Part.substr(0, Dur), Ms);
  }
  return Out;
}

int Main(int argc, char** argv) {
  std::string Why;
  const std::optional<TOptions> Parsed = ParseOptions(argc, argv, Why);
  if (!Parsed) {
    std::fprintf(stderr,
                 "board_load: %s\nusage: board_load --board-game PATH [--uploads N] [--clients N] [--seconds S] "
                 "http://127.0.0.1:PORT...\n",
                 Why.c_str());
    return 2;
  }
  const TOptions& O = *Parsed;
  // Counted from here, so with 600 seconds allowed, 100 spent on asking and recording leave 500
  // for the uploads.
  const Clock::time_point Start = Clock::now(), Deadline = Start + std::chrono::seconds(O.Seconds);
  net::io_context Io(1);

  // The challenges, on as many connections as the uploads will use.
  Clients Asking(Io, O.Servers, O.Clients, O.Uploads, Deadline, [](size_t, http::request<http::string_body>& Q) {
    Q.method(http::verb::post);
    Q.target("/api/challenges");
  });
  const std::vector<TAnswer> Issued = Asking.Run();
  std::vector<TChallenge> Challenges;
  for (const TAnswer& A : Issued) {
    const std::optional<BoardClient::TObject> Object = BoardClient::ReadObject(A.Body);
    const std::optional<std::string> Id = Object ? BoardClient::Text(*Object, "id") : std::nullopt;
    const std::optional<int64_t> Seed =
        Object ? BoardClient::WholeNumber(*Object, "seed", 0, UINT32_MAX) : std::nullopt;
    if (A.Status != 201 || !Id || !IsChallengeId(*Id) || !Seed) {
      std::fprintf(stderr, "board_load: a challenge was not issued: %u %s\n", A.Status, OneLine(A.Body).c_str());
      return 1;
    }
    Challenges.push_back({*Id, static_cast<uint32_t>(*Seed)});
  }
  const double AskSeconds = Seconds(Clock::now() - Start);

  std::vector<uint32_t> Seeds;
  for (const TChallenge& C : Challenges) Seeds.push_back(C.Seed);
  // Challenges may share a seed, and one recording then serves them all. unique drops only
  // neighbours, hence the sort: 7, 3, 7 becomes 3, 7.
  std::sort(Seeds.begin(), Seeds.end());
  Seeds.erase(std::unique(Seeds.begin(), Seeds.end()), Seeds.end());
  std::map<uint32_t, TGame> Games;
  const Clock::time_point Recording = Clock::now();
  if (!Record(O, Seeds, Deadline, Games, Why)) {
    std::fprintf(stderr, "board_load: %s\n", Why.c_str());
    return 1;
  }
  std::printf("not timed: %zu challenges in %.2f s; %zu games recorded in %.2f s\n", Challenges.size(), AskSeconds,
              Games.size(), Seconds(Clock::now() - Recording));
  // Into a pipe or a file the output is buffered, and this line would otherwise not show until
  // after the uploads.
  std::fflush(stdout);

  // The timed part: every game once, for its own challenge.
  Clients Uploading(Io, O.Servers, O.Clients, O.Uploads, Deadline,
                    [&](size_t Job, http::request<http::string_body>& Q) {
                      Q.method(http::verb::post);
                      Q.target("/api/challenges/" + Challenges[Job].Id + "/game?name=Load");
                      Q.set(http::field::content_type, "application/octet-stream");
                      Q.body() = Games.at(Challenges[Job].Seed).Bytes;
                    });
  // Read before the clock starts, so that the reading is not part of the timed span.
  const std::string LoadBefore = LoadAverage();
  const double Cpu0 = CpuSeconds();
  const Clock::time_point T0 = Clock::now();
  const std::vector<TAnswer> Answers = Uploading.Run();
  const double Wall = Seconds(Clock::now() - T0), Cpu = CpuSeconds() - Cpu0;

  std::vector<double> Latency;
  std::vector<std::string> Phases;
  std::map<std::string, std::vector<double>> Timing;
  std::vector<double> Http;
  std::map<std::string, std::pair<size_t, std::string>> Refused;
  size_t Stood = 0;
  for (size_t I = 0; I < Answers.size(); ++I) {
    const TAnswer& A = Answers[I];
    const std::optional<BoardClient::TObject> Object = BoardClient::ReadObject(A.Body);
    const std::optional<int64_t> Score =
        Object ? BoardClient::WholeNumber(*Object, "score", 0, INT64_MAX) : std::nullopt;
    // Stays empty for an upload that stood; otherwise it names the group the answer is counted in.
    // Status 0 is tested first, as it means that there is no HTTP status to print.
    std::string Kind;
    if (A.Status == 0) {
      Kind = "no answer";
    } else if (A.Status != 201) {
      Kind = std::to_string(A.Status);
    } else if (!Score || static_cast<uint64_t>(*Score) != Games.at(Challenges[I].Seed).Score) {
      Kind = "201 with another score than recorded";
    }
    if (!Kind.empty()) {
      auto& [Count, First] = Refused[Kind];
      // Only the first body of each group is kept, as a sample for the report.
      if (Count++ == 0) First = OneLine(A.Body);
      continue;
    }
    ++Stood;
    // Only uploads that stood reach the latency and phase figures, so quick refusals cannot make
    // the server look faster.
    Latency.push_back(A.Ms);
    for (const auto& [Name, Ms] : ParseTiming(A.Timing)) {
      // The map sorts by name, so Phases remembers the order in which the names first came, and
      // the table follows it.
      if (!Timing.count(Name)) Phases.push_back(Name);
      Timing[Name].push_back(Ms);
      // What the server's own total does not explain: a latency of 12.0 ms with a total of 9.5
      // leaves 2.5.
      if (Name == "total") Http.push_back(A.Ms - Ms);
    }
  }
  std::sort(Latency.begin(), Latency.end());
  std::printf("%zu of %zu uploads stood, by %zu clients to %zu server(s), in %.2f s: %.0f per second\n", Stood,
              Answers.size(), O.Clients, O.Servers.size(), Wall, static_cast<double>(Stood) / Wall);
  std::printf("latency ms: p50 %.1f, p90 %.1f, p99 %.1f, worst %.1f\n", Percentile(Latency, 50),
              Percentile(Latency, 90), Percentile(Latency, 99), Latency.empty() ? 0.0 : Latency.back());
  std::printf("load average before: %s, after: %s; this client: %.2f s of CPU (%.2f cores)\n", LoadBefore.c_str(),
              LoadAverage().c_str(), Cpu, Cpu / Wall);
  if (!Phases.empty()) {
    std::printf("phase     mean ms   p99 ms   (the servers' Server-Timing)\n");
    // Added after the servers' own phases, so that it goes through the same sums and is printed
    // last.
    Timing["http"] = std::move(Http);
    Phases.push_back("http");
    for (const std::string& Name : Phases) {
      std::vector<double>& V = Timing[Name];
      std::sort(V.begin(), V.end());
      double Sum = 0;
      for (const double X : V) Sum += X;
      std::printf("%-8s %8.2f %8.2f%s\n", Name.c_str(), Sum / static_cast<double>(V.size()), Percentile(V, 99),
                  Name == "http" ? "   (latency less total: the network, HTTP and this client)" : "");
    }
  }
  for (const auto& [Kind, What] : Refused)
    std::printf("not standing: %zu answered %s, the first: %s\n", What.first, Kind.c_str(), What.second.c_str());
  if (Uploading.Late()) std::printf("the run's %ld seconds were up before every upload was answered\n", O.Seconds);
  // Answers holds an entry for each job, sent or not, so uploads never sent also count against
  // success.
  return Stood == Answers.size() && !Uploading.Late() ? 0 : 1;
}

}  // namespace

// With SIGPIPE ignored, writing to a closed connection comes back as an error and ends in Fail. An
// ignored signal stays ignored across exec, so the board_game processes inherit this.
int main(int argc, char** argv) {
  // A server that closes on us must not end the run.
  signal(SIGPIPE, SIG_IGN);
  return Main(argc, argv);
}
