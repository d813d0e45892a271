// The server's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Board {

struct TOptions {
  std::string Host = "127.0.0.1";
  uint16_t Port = 8641;
  std::string Database;  // a connection URI; empty: libpq's PG* variables
  std::string Site;      // the browser build served at /; empty: none
  // Challenges and uploads each allowed per client address and minute; 0: no limit.
  uint32_t RatePerMinute = 30;
  // Re-run workers; 0: one per core.
  uint32_t Workers = 0;
  bool Help = false, Version = false;
};

// Args without the program's name; Database starts as Env (RINGSHOT_DATABASE).
// False with a one-line reason for a bad option.
bool ParseOptions(const std::vector<std::string>& Args, const char* Env, TOptions& Out, std::string& Why);

// HOST:PORT, the host a name or an IPv4 address, or [IPv6]; false when
// it is not of that form or the port is past 65535.
bool ParseListen(const std::string& S, std::string& Host, uint16_t& Port);

std::string Usage();
std::string VersionLine();

}  // namespace Board
