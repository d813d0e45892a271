// The board client in a whole program on the scripted backend, its requests
// made through libcurl to a board on loopback that the test runs: which
// games take the challenge's seed, which are sent and with what, and the
// one line each outcome prints.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "TestFiles.h"
#include "board/BoardClient.h"
#include "board/CurlHttp.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"

namespace {

namespace fs = std::filesystem;
using Scripted::ScriptedBackend;

struct TRequest {
  std::string Method, Target, Body;
};

struct TReply {
  int Status;
  std::string Body;
};

// An HTTP/1.1 board on a loopback port: one request a connection, answered
// by its path, every request kept.
class LoopbackBoard {
 public:
  LoopbackBoard(TReply Challenge, TReply Upload)
      : ChallengeReply(std::move(Challenge)), UploadReply(std::move(Upload)) {
    Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname reads it back
    // into A. The socket already listens when the thread starts, so a client that connects before
    // the first accept4 waits in the queue and is not refused.
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof A;
    if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
        ::listen(Listener, 16) != 0 || ::getsockname(Listener, reinterpret_cast<sockaddr*>(&A), &Size) != 0)
      throw std::runtime_error("no loopback port for the board");
    Port = ntohs(A.sin_port);
    Thread = std::thread([this] { Serve(); });
  }
  // The shutdown makes the accept4 that Serve is blocked in fail, which is what ends its loop. The
  // descriptor is closed after the join, so its number cannot be reused while the thread still
  // works with it.
  ~LoopbackBoard() {
    ::shutdown(Listener, SHUT_RDWR);
    Thread.join();
    ::close(Listener);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port); }
  std::vector<TRequest> Requests() {
    std::lock_guard<std::mutex> Hold(Lock);
    return Seen;
  }
  // Waits until N requests have been answered.
  void WaitFor(size_t N) {
    std::unique_lock<std::mutex> Hold(Lock);
    Answered.wait(Hold, [&] { return Seen.size() >= N; });
  }

 private:
  void Serve() {
    for (;;) {
      const int C = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (C < 0) return;
      std::string In;
      char Buf[4096];
      size_t HeaderEnd = std::string::npos, Length = 0;
      // Reads on until the blank line and Length bytes of body are in. A request without
      // Content-Length leaves Length at 0 and is complete at its blank line. The 4 is the size of
      // \r\n\r\n.
      while (HeaderEnd == std::string::npos || In.size() < HeaderEnd + 4 + Length) {
        const ssize_t N = ::read(C, Buf, sizeof Buf);
        if (N <= 0) break;
        In.append(Buf, static_cast<size_t>(N));
        // Searches the whole of In, since one read may end in the middle of the \r\n\r\n.
        if (HeaderEnd == std::string::npos && (HeaderEnd = In.find("\r\n\r\n")) != std::string::npos) {
          const size_t L = In.find("Content-Length: ");
          // 16 is the length of "Content-Length: ". A match past HeaderEnd belongs to the body and
          // is not taken.
          if (L != std::string::npos && L < HeaderEnd) Length = std::stoul(In.substr(L + 16));
        }
      }
      TRequest Q;
      Q.Method = In.substr(0, In.find(' '));
      const size_t T = In.find(' ') + 1;
      Q.Target = In.substr(T, In.find(' ', T) - T);
      if (HeaderEnd != std::string::npos) Q.Body = In.substr(HeaderEnd + 4);
      // An upload goes to a longer path that begins the same way, so the whole path is compared; a
      // test of the beginning alone would answer both alike.
      const TReply& R = Q.Target == "/api/challenges" ? ChallengeReply : UploadReply;
      const std::string Out = "HTTP/1.1 " + std::to_string(R.Status) + " X\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(R.Body.size()) + "\r\nConnection: close\r\n\r\n" +
                              R.Body;
      {
        // Kept before it is answered: the client acts on the answer at once.
        std::lock_guard<std::mutex> Hold(Lock);
        Seen.push_back(std::move(Q));
      }
      (void)!::write(C, Out.data(), Out.size());
      ::close(C);
      Answered.notify_all();
    }
  }

  const TReply ChallengeReply, UploadReply;
  int Listener = -1;
  int Port = 0;
  std::mutex Lock;
  std::condition_variable Answered;
  std::vector<TRequest> Seen;
  std::thread Thread;
};

const TReply Challenge{201, R"({"id": "c0ffee", "seed": 4021, "expires": "2026-12-25T04:00:00Z"})"};
const TReply Taken{201,
                   R"({"verdict": "ok", "score": 57, "hits": 9, "level": 1, "rank": 3, "game": "a1", "flags": []})"};

// The centre of the target on screen when the step runs.
void ClickTarget(ScriptedBackend& B, int64_t At) {
  // The target's image is 81 x 81 pixels, so its centre lies 40 to the right of its top-left
  // corner and 40 below it.
  B.Do([&B] { B.Click(Engine::State().TargetX + 40, Engine::State().TargetY + 40); }, At);
}

// A game lasts 12000 ticks, here from the F1 at 10. The 80 clicks, at 100 to 11950, fall within
// it. The name is typed at 12600, when the last target's lifetime, 200 ticks at most, has run out
// as well.
void WholeGame(ScriptedBackend& B) {
  B.FunctionKey(1, 10);
  for (int64_t T = 100; T < 12000; T += 150) ClickTarget(B, T);
  B.Type("Ann", 12600);
  B.Key(13, 12610);
  B.FunctionKey(10, 12700);
}

struct ClientCase {
  const char* Name;
  TReply ChallengeReply, UploadReply;
  std::function<void(ScriptedBackend&)> Script;
  bool Seeded;      // the first game took the challenge's seed
  bool Sent;        // and was sent to the board
  const char* Out;  // what stdout holds
  const char* Err;  // what stderr holds; PORT stands for the board's port
};

void PrintTo(const ClientCase& C, std::ostream* Os) { *Os << C.Name; }

class BoardClientTest : public Harness::GameTest, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(BoardClientTest, SeedsSendsAndTells) {
  const ClientCase& C = GetParam();
  // Declared outside the block that holds the Client, so the board outlives it and can still
  // answer while the Client settles and is destroyed.
  LoopbackBoard Board(C.ChallengeReply, C.UploadReply);
  std::ostringstream Out, Err;
  std::vector<std::string> Written;
  {
    Replay::Recorder Recorder("replays");
    Recorder.OnWritten = [&](const std::string& Path) { Written.push_back(Path); };
    // The space and the ö have to be percent-encoded in the upload's query: %20 for the space and
    // %C3%B6 for the two UTF-8 bytes of ö.
    BoardClient::Client Client(Board.Url(), "Ann Zö", BoardClient::CurlHttp(), Recorder, Out, Err);
    // Before F1: the challenge fetched ahead is in, or the board's refusal
    // told and a retry under way.
    Backend.Do(
        [&] {
          if (C.Seeded) {
            while (!Client.ChallengeReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          } else {
            // Connections are served one at a time, so a second request in Seen shows that the
            // first was answered and closed and that the client has come back.
            Board.WaitFor(2);
          }
        },
        5);
    C.Script(Backend);
    RingshotMain(&Client);
    // Out, Err and the board's requests are looked at only once this has returned and the Client
    // is destroyed, so that a late outcome is not missed.
    Client.Settle();
  }
  ASSERT_FALSE(Written.empty());
  const std::vector<uint8_t> First = TestSupport::ReadFile(Written.front());
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Decode(First.data(), First.size(), Game, Why)) << Why;
  // A seeded game needs both: the seed 4021 and no number drawn from it before the start. A local
  // game must fail at least one of the two.
  EXPECT_EQ(Game.Start.Seed == 4021 && Game.Start.Draws == 0, C.Seeded)
      << "seed " << Game.Start.Seed << ", " << Game.Start.Draws << " draws";

  std::vector<TRequest> Uploads;
  for (const TRequest& Q : Board.Requests())
    if (Q.Target != "/api/challenges") Uploads.push_back(Q);
  if (C.Sent) {
    ASSERT_EQ(Uploads.size(), 1u);
    EXPECT_EQ(Uploads[0].Method, "POST");
    EXPECT_EQ(Uploads[0].Target, "/api/challenges/c0ffee/game?name=Ann%20Z%C3%B6");
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not two binary strings.
    EXPECT_TRUE(Uploads[0].Body == std::string(First.begin(), First.end())) << "the replay the recorder wrote";
  } else {
    // The message is evaluated only when the check fails, so Uploads[0] exists whenever it is
    // read.
    EXPECT_TRUE(Uploads.empty()) << Uploads.size() << " games sent, the first to " << Uploads[0].Target;
  }
  std::string Expected = C.Err;
  const size_t At = Expected.find("PORT");
  if (At != std::string::npos) Expected.replace(At, 4, Board.Url().substr(Board.Url().rfind(':') + 1));
  EXPECT_EQ(Out.str(), C.Out);
  EXPECT_EQ(Err.str(), Expected);
}

// The last three cases get no challenge, each in another way. The 503 carries an error member,
// which is quoted; the 200 holds HTML, so its status is told instead; the 201 is JSON, but its id
// has slashes in it and expires is absent.
INSTANTIATE_TEST_SUITE_P(
    Games, BoardClientTest,
    ::testing::Values(
        ClientCase{"WholeGameSent", Challenge, Taken, WholeGame, true, true, "Board: ok, score 57, rank 3\n", ""},
        ClientCase{"RefusedWithItsReason", Challenge,
                   TReply{422, R"({"error": "the replay does not reproduce its result"})"}, WholeGame, true, true, "",
                   "ringshot: the board refused the game: the replay does not reproduce its result\n"},
        ClientCase{"RestartedNotSent", Challenge, Taken,
                   [](ScriptedBackend& B) {
                     // The second F1, at 3000, cuts the first game off 2990 ticks in, far short of
                     // 12000. The second game has 2000 ticks until F10, yet stderr is to hold the
                     // line just once.
                     B.FunctionKey(1, 10);
                     ClickTarget(B, 100);
                     B.FunctionKey(1, 3000);
                     B.FunctionKey(10, 5000);
                   },
                   true, false, "", "ringshot: the game did not run its full time: it is not sent to the board\n"},
        ClientCase{"TopListOverItNotSent", Challenge, Taken,
                   [](ScriptedBackend& B) {
                     B.FunctionKey(1, 10);
                     ClickTarget(B, 100);
                     B.FunctionKey(4, 2000);
                     B.Key(' ', 2100);
                     B.FunctionKey(10, 2500);
                   },
                   true, false, "", "ringshot: the game did not run its full time: it is not sent to the board\n"},
        ClientCase{"NoChallengeLocalGame", TReply{503, R"({"error": "the board's database is unavailable"})"}, Taken,
                   WholeGame, false, false, "",
                   "ringshot: the board at http://127.0.0.1:PORT gives no challenge: the board's database is "
                   "unavailable; the games are local ones until it gives one\n"},
        ClientCase{"NotABoard", TReply{200, "<html>no board here</html>"}, Taken, WholeGame, false, false, "",
                   "ringshot: the board at http://127.0.0.1:PORT gives no challenge: status 200; the games are "
                   "local ones until it gives one\n"},
        ClientCase{"ChallengeNotUnderstood", TReply{201, R"({"id": "c0/../x", "seed": 4021})"}, Taken, WholeGame, false,
                   false, "",
                   "ringshot: the board at http://127.0.0.1:PORT answers no challenge it understands; the games "
                   "are local ones until it gives one\n"}),
    [](const ::testing::TestParamInfo<ClientCase>& I) { return std::string(I.param.Name); });

}  // namespace
