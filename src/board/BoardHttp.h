// How the board client talks to the board: one POST at a time, bounded in
// time and size. The libcurl side lives in the module ringshot-board.so,
// loaded only when the program plays for a board.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace BoardClient {

// No request may take longer, from its first connect to its last byte.
constexpr long RequestMs = 10'000;
constexpr long ConnectMs = 5'000;
// Every answer of the board is a short JSON text; more is refused.
constexpr size_t MaxAnswer = 64 * 1024;

struct TAnswer {
  long Status = 0;      // the HTTP status; 0 when no answer came
  std::string Body;     // at most MaxAnswer bytes
  std::string Failure;  // why no answer came (one line); empty when one did
};

// Defined in the header alone: the module implements it without needing
// anything of the program.
class Http {
 public:
  virtual ~Http() = default;
  // POSTs Body to Url. Stop, when not null, ends the request early once set.
  virtual TAnswer Post(const std::string& Url, const std::string& Body, const std::atomic<bool>* Stop) = 0;
};

}  // namespace BoardClient
