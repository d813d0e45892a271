// The board's HTTP service: the API, the board page and the site, answered
// by Boost.Beast on every core.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/Options.h"

namespace Board {

struct TRequest {
  std::string Method, Target, Client, Body;
  // What the site's answers depend on.
  std::string AcceptEncoding, IfModifiedSince;
  std::optional<std::string> IfNoneMatch;
};

struct TResponse {
  unsigned Status = 200;
  std::string Type = "application/json";
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;
};

// A challenge is good for one game's two minutes and this much more.
constexpr int ChallengeSeconds = 120 + 180;
// A real game's replay is under 16 KB.
constexpr size_t MaxBody = 64 * 1024;
constexpr size_t MaxHeader = 8 * 1024;
// A board asked for holds at most this many games.
constexpr int MaxLimit = 100;

class Service;

// Runs until SIGINT or SIGTERM; false with a reason when it cannot start.
bool Serve(const TOptions& Options, std::string& Why);

// The answers, without the network: Reply is called once, on some thread.
class Service {
 public:
  explicit Service(const TOptions& Options);
  ~Service();
  void Handle(TRequest Request, std::function<void(TResponse)> Reply);
  // Forgets what the database need not keep.
  void Tidy();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

}  // namespace Board
