// Playing for a shared board: every game started with F1 takes its seed
// from a challenge the board issued, fetched ahead of time, and every whole
// game (from F1 until its time ran out) is sent to the board when it ends.
// The network is only ever touched on a thread of the client's own: the
// game never waits for it. Without a challenge ready a game is a local one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "board/BoardHttp.h"
#include "board/BoardSeeding.h"
#include "machine/Ringshot.h"
#include "replay/Recorder.h"

namespace BoardClient {

// A name the board takes: 1 to 13 characters code page 437 holds (UTF-8),
// not all blanks; false with a one-line reason.
bool CheckName(const std::string& Name, std::string& Why);
// A board's address: http:// or https://, a host, no spaces or controls;
// the trailing slash dropped. False with a one-line reason.
bool CheckAddress(const std::string& Url, std::string& Base, std::string& Why);

// A challenge kept ready this long at most before it is replaced by a fresh
// one: a challenge lasts some five minutes, and the game started with it
// must still reach the board in time after its two minutes and the name
// entry.
constexpr std::chrono::seconds FreshFor{60};
// After a failed request the next waits this long, doubled on each failure
// up to the longest.
constexpr std::chrono::seconds FirstRetry{2}, LongestRetry{60};

class Client : public PassWatcher {
 public:
  // Base: the board's address (checked); Games: the recorder of every game,
  // told of each pass after the client; Out and Err: where the verdicts and
  // the failures go, one line each.
  Client(std::string Base, std::string Name, std::unique_ptr<Http> Net, Replay::Recorder& Games, std::ostream& Out,
         std::ostream& Err);
  // Waits for the games still being sent (each request is bounded in time).
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void BeforePass() override { Passes.BeforePass(); }
  void AfterPass() override { Passes.AfterPass(); }

  // A challenge is ready for the next game (for tests: the game never asks).
  bool ChallengeReady() const;
  // Waits until every finished game has been sent and answered.
  void Settle();

 private:
  struct TFetched {
    TChallenge Challenge;
    std::chrono::steady_clock::time_point When;
  };
  struct TUpload {
    std::string Challenge;
    std::string Bytes;
  };
  void Work();
  void Fetch(std::unique_lock<std::mutex>& Hold);
  void Send(TUpload U);
  void Failed(std::unique_lock<std::mutex>& Hold, const std::string& Why);
  void Say(std::ostream& To, const std::string& Line);

  const std::string Base, Name;
  const std::unique_ptr<Http> Net;
  std::ostream &Out, &Err;
  Seeding Passes;

  std::mutex Speaking;
  mutable std::mutex Lock;
  std::condition_variable Wake, Sent;
  std::optional<TFetched> Ready;
  std::deque<TUpload> Uploads;
  bool Sending = false;
  bool Stopping = false;
  bool Offline = false;  // told already: no line per retry
  std::chrono::steady_clock::time_point RetryAt{};
  std::chrono::seconds Retry = FirstRetry;
  std::atomic<bool> DropFetch{false};
  std::thread Worker;
};

}  // namespace BoardClient
