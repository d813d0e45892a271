/*
 * Gets challenges for coming games from a board over HTTP and sends finished games back, on a
 * worker thread of its own so that the game doesn't wait for the network. The hooks given to
 * Passes and the worker meet in Ready, Uploads, Offline and Stopping, all under Lock: the hooks
 * take or queue something and signal Wake, and Work does the requests with Lock released.
 * CheckName and CheckAddress report through Why whether a name or an address can be used.
 */
#include "board/BoardClient.h"

#include "board/BoardJson.h"
#include "engine/Engine.h"
#include "platform/Cp437.h"
#include "platform/Utf8.h"

namespace BoardClient {
namespace {

using Clock = std::chrono::steady_clock;

// Percent-encodes each byte outside the unreserved set of URLs, so a name can stand in a query: a
// space becomes %20, and a two-byte UTF-8 letter such as C3 A9 becomes %C3%A9.
std::string Encoded(const std::string& S) {
  static const char* const Hex = "0123456789ABCDEF";
  std::string Out;
  for (const char C : S) {
    // Unsigned, so that B >> 4 stays within 0 to 15 for bytes above 0x7F.
    const auto B = static_cast<unsigned char>(C);
    if ((B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') || B == '-' || B == '_' ||
        B == '.' || B == '~') {
      Out += C;
    } else {
      Out += '%';
      Out += Hex[B >> 4];
      Out += Hex[B & 15];
    }
  }
  return Out;
}

// A challenge's id goes into the path of the upload: only plain characters.
bool PlainId(const std::string& Id) {
  if (Id.empty() || Id.size() > 64) return false;
  for (const char C : Id)
    if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '-' || C == '_'))
      return false;
  return true;
}

// What the board said went wrong: its error line, else the status.
std::string Reason(const TAnswer& A) {
  if (const auto Object = ReadObject(A.Body)) {
    const auto Error = Text(*Object, "error");
    if (Error && !Error->empty()) {
      // At most 200 bytes of the board's text are repeated, with control characters made spaces so
      // that it stays on one line.
      std::string Line = Error->substr(0, 200);
      for (char& C : Line)
        if (static_cast<unsigned char>(C) < 0x20) C = ' ';
      return Line;
    }
  }
  return "status " + std::to_string(A.Status);
}

}  // namespace

// May be called with Lock held, as Failed does, so it must not take Lock itself.
void Client::Say(std::ostream& To, const std::string& Line) {
  // One write a line: the game's thread and the client's may both speak.
  std::lock_guard<std::mutex> Hold(Speaking);
  To << (Line + "\n") << std::flush;
}

// Counts decoded characters, not bytes, against NameMax. Why is set only on refusal.
bool CheckName(const std::string& Name, std::string& Why) {
  const char* P = Name.c_str();
  const char* const End = P + Name.size();
  int Count = 0;
  bool Blank = true;
  while (P < End) {
    const int32_t C = Utf8::Next(P);
    if (C <= 0) {
      Why = "the name is not valid UTF-8";
      return false;
    }
    if (Cp437::FromUnicode(static_cast<char32_t>(C)) < 0) {
      Why = "the name holds a character the game cannot show";
      return false;
    }
    if (++Count > Engine::NameMax) {
      Why = "the name is longer than " + std::to_string(Engine::NameMax) + " characters";
      return false;
    }
    Blank = Blank && C == ' ';
  }
  if (Count == 0 || Blank) {
    Why = "the name is empty";
    return false;
  }
  return true;
}

bool CheckAddress(const std::string& Url, std::string& Base, std::string& Why) {
  // Set ahead of the checks so that every refusal below carries it; cleared on success.
  Why = "the board's address must be http://HOST[:PORT][/PATH] or https://...";
  // The length of the prefix, which is also the index of the host's first character; 0 means
  // neither scheme.
  const size_t Scheme = Url.starts_with("http://") ? 7 : Url.starts_with("https://") ? 8 : 0;
  if (Scheme == 0 || Url.size() == Scheme || Url.size() > 2000) return false;
  for (const char C : Url)
    if (static_cast<unsigned char>(C) <= ' ' || C == 0x7F || C == '?' || C == '#') return false;
  if (Url[Scheme] == '/') return false;
  Base = Url;
  while (Base.size() > Scheme + 1 && Base.back() == '/') Base.pop_back();
  Why.clear();
  return true;
}

Client::Client(std::string B, std::string N, std::unique_ptr<Http> H, Replay::Recorder& Games, std::ostream& O,
               std::ostream& E)
    : Base(std::move(B)),
      Name(std::move(N)),
      Net(std::move(H)),
      Out(O),
      Err(E),
      Passes(Games, Seeding::THooks{
                        .Ready = [this]() -> TOffer {
                          // Only offers the challenge; it stays in Ready until Taken removes it.
                          std::lock_guard<std::mutex> Hold(Lock);
                          if (!Ready) return TOffer{std::nullopt, LookAgainWaiting};
                          return TOffer{Ready->Challenge, LookAgainReady};
                        },
                        .Taken =
                            [this](const TChallenge& C) {
                              {
                                std::lock_guard<std::mutex> Hold(Lock);
                                // The worker may have put a fresher challenge in Ready since the
                                // offer; the id check keeps that one.
                                if (Ready && Ready->Challenge.Id == C.Id) Ready.reset();
                              }
                              Wake.notify_all();
                            },
                        .Whole =
                            [this](const TChallenge& C, const std::vector<uint8_t>& Bytes) {
                              {
                                std::lock_guard<std::mutex> Hold(Lock);
                                Uploads.push_back(TUpload{C.Id, std::string(Bytes.begin(), Bytes.end())});
                              }
                              Wake.notify_all();
                            },
                        .Cut =
                            [this](const TChallenge&) {
                              Say(Err, "ringshot: the game did not run its full time: it is not sent to the board");
                            },
                        .Local =
                            [this]() {
                              bool Told = false;
                              {
                                std::lock_guard<std::mutex> Hold(Lock);
                                Told = Offline;  // the player knows already: the games are local ones
                              }
                              if (!Told)
                                Say(Err, "ringshot: no challenge from the board is ready: this game is a local one");
                            },
                    }) {
  // Started last, because Work uses the other members at once.
  Worker = std::thread([this] { Work(); });
}

Client::~Client() {
  {
    std::lock_guard<std::mutex> Hold(Lock);
    Stopping = true;
  }
  // A challenge no longer wanted is not waited for; the games are.
  DropFetch = true;
  Wake.notify_all();
  Worker.join();
}

bool Client::ChallengeReady() const {
  std::lock_guard<std::mutex> Hold(Lock);
  return Ready.has_value();
}

void Client::Settle() {
  std::unique_lock<std::mutex> Hold(Lock);
  // Sending covers the upload already popped from the queue but not yet answered; an empty queue
  // alone would end the wait too early.
  Sent.wait(Hold, [this] { return Uploads.empty() && !Sending; });
}

// Expects Lock held, as Hold shows. Each failure in a row doubles the wait before the next try, up
// to LongestRetry, but only the first one is told to the player.
void Client::Failed(std::unique_lock<std::mutex>& Hold, const std::string& Why) {
  (void)Hold;
  RetryAt = Clock::now() + Retry;
  Retry = std::min(Retry * 2, LongestRetry);
  if (Offline) return;
  Offline = true;
  Say(Err, "ringshot: " + Why + "; the games are local ones until it gives one");
}

void Client::Fetch(std::unique_lock<std::mutex>& Hold) {
  // Released for the request, so the hooks can run meanwhile.
  Hold.unlock();
  const TAnswer A = Net->Post(Base + "/api/challenges", std::string(), &DropFetch);
  Hold.lock();
  // A request dropped by the destructor is no failure to report.
  if (Stopping) return;
  if (!A.Failure.empty()) return Failed(Hold, "cannot reach the board at " + Base + ": " + A.Failure);
  if (A.Status != 201) return Failed(Hold, "the board at " + Base + " gives no challenge: " + Reason(A));
  const auto Object = ReadObject(A.Body);
  const auto Seed = Object ? WholeNumber(*Object, "seed", 0, UINT32_MAX) : std::nullopt;
  const auto Id = Object ? Text(*Object, "id") : std::nullopt;
  // Send puts the id into a path unencoded, so it is checked here.
  if (!Seed || !Id || !PlainId(*Id))
    return Failed(Hold, "the board at " + Base + " answers no challenge it understands");
  // Ready changes only on success: a failed refresh leaves the earlier challenge on offer.
  Ready = TFetched{TChallenge{*Id, static_cast<uint32_t>(*Seed)}, Clock::now()};
  Offline = false;
  Retry = FirstRetry;
  // The clock's epoch, long past, so the next fetch is due as soon as Ready is taken or stale.
  RetryAt = {};
}

// Runs without Lock and tries once: a game that fails to go through is reported, not queued again.
void Client::Send(TUpload U) {
  const TAnswer A =
      Net->Post(Base + "/api/challenges/" + U.Challenge + "/game?name=" + Encoded(Name), U.Bytes, nullptr);
  std::string Line;
  bool Good = false;
  if (!A.Failure.empty()) {
    Line = "ringshot: the game could not be sent to the board: " + A.Failure;
  } else if (A.Status != 201) {
    Line = "ringshot: the board refused the game: " + Reason(A);
  } else {
    const auto Object = ReadObject(A.Body);
    const auto Score = Object ? WholeNumber(*Object, "score", 0, 65535) : std::nullopt;
    const auto Rank = Object ? WholeNumber(*Object, "rank", 1, INT64_MAX / 2) : std::nullopt;
    const auto Verdict = Object ? Text(*Object, "verdict") : std::nullopt;
    if (!Score || !Rank || !Verdict) {
      Line = "ringshot: the board took the game, but its answer is not understood";
    } else {
      Good = true;
      Line =
          "Board: " + Verdict->substr(0, 40) + ", score " + std::to_string(*Score) + ", rank " + std::to_string(*Rank);
    }
  }
  Say(Good ? Out : Err, Line);
}

void Client::Work() {
  std::unique_lock<std::mutex> Hold(Lock);
  for (;;) {
    // Uploads come before both the Stopping check and fetching, so the destructor's join returns
    // only after the queued games have been tried.
    if (!Uploads.empty()) {
      TUpload U = std::move(Uploads.front());
      Uploads.pop_front();
      // Set before Lock is released, or Settle could see an empty queue while this game is still
      // on its way.
      Sending = true;
      Hold.unlock();
      Send(std::move(U));
      Hold.lock();
      Sending = false;
      Sent.notify_all();
      continue;
    }
    if (Stopping) return;
    const Clock::time_point Now = Clock::now();
    const bool Stale = !Ready || Now - Ready->When >= FreshFor;
    if (Stale && Now >= RetryAt) {
      Fetch(Hold);
      continue;
    }
    // Sleeps until the next retry or until Ready goes stale; a signal or a spurious wake just runs
    // the checks again.
    Wake.wait_until(Hold, Stale ? RetryAt : Ready->When + FreshFor);
  }
}

}  // namespace BoardClient
