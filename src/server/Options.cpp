/*
 * Turns the command line into TOptions and supplies the usage and version texts. ParseOptions
 * walks the arguments once and leaves numbers to ParseNumber and the listen address to
 * ParseListen, stopping at the first error with a reason in Why. A later option overrides an
 * earlier one, and --database overrides the value from the environment.
 */
#include "server/Options.h"

#include <charconv>

namespace Board {
namespace {

// The whole text must be digits: "12x", "+5" and "-5" are refused. Twenty characters are enough
// for the largest uint64_t. Out may be changed even on false, as 70000 is stored before it is
// compared with a Max of 65535.
bool ParseNumber(const std::string& S, uint64_t Max, uint64_t& Out) {
  if (S.empty() || S.size() > 20) return false;
  const auto [End, Err] = std::from_chars(S.data(), S.data() + S.size(), Out);
  return Err == std::errc() && End == S.data() + S.size() && Out <= Max;
}

}  // namespace

// Splits at the last colon, so "[::1]:8641" gives host "::1" and port 8641. An IPv6 address
// without brackets is refused, since its last group could be taken for the port. Host and Port are
// set only on success.
bool ParseListen(const std::string& S, std::string& Host, uint16_t& Port) {
  const size_t Colon = S.rfind(':');
  if (Colon == std::string::npos || Colon == 0) return false;
  std::string H = S.substr(0, Colon);
  if (H.front() == '[') {
    if (H.size() < 3 || H.back() != ']') return false;
    H = H.substr(1, H.size() - 2);
  } else if (H.find(':') != std::string::npos) {
    return false;
  }
  uint64_t P = 0;
  if (!ParseNumber(S.substr(Colon + 1), 65535, P)) return false;
  Host = H;
  Port = static_cast<uint16_t>(P);
  return true;
}

bool ParseOptions(const std::vector<std::string>& Args, const char* Env, TOptions& Out, std::string& Why) {
  Out = TOptions{};
  if (Env != nullptr) Out.Database = Env;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    std::string Name = A, Value;
    bool HasValue = false;
    // Splits at the first '=', so "--site=a=b" keeps "a=b" as its value.
    if (const size_t Eq = A.find('='); A.rfind("--", 0) == 0 && Eq != std::string::npos) {
      Name = A.substr(0, Eq);
      Value = A.substr(Eq + 1);
      HasValue = true;
    }
    const bool TakesValue =
        Name == "--listen" || Name == "--database" || Name == "--site" || Name == "--rate" || Name == "--workers";
    if (TakesValue && !HasValue) {
      if (I + 1 >= Args.size()) {
        Why = Name + " needs a value";
        return false;
      }
      Value = Args[++I];
    } else if (!TakesValue && HasValue) {
      Why = "unknown option " + Name;
      return false;
    }
    uint64_t N = 0;
    if (Name == "--help") {
      Out.Help = true;
    } else if (Name == "--version") {
      Out.Version = true;
    } else if (Name == "--listen") {
      if (!ParseListen(Value, Out.Host, Out.Port)) {
        Why = "--listen wants HOST:PORT, not \"" + Value + "\"";
        return false;
      }
    } else if (Name == "--database") {
      Out.Database = Value;
    } else if (Name == "--site") {
      if (Value.empty()) {
        Why = "--site needs a folder";
        return false;
      }
      Out.Site = Value;
    } else if (Name == "--rate") {
      if (!ParseNumber(Value, 1'000'000, N)) {
        Why = "--rate wants a count per minute from 0 to 1000000, not \"" + Value + "\"";
        return false;
      }
      // The limit checked above fits in 32 bits, so the cast loses nothing.
      Out.RatePerMinute = static_cast<uint32_t>(N);
    } else if (Name == "--workers") {
      if (!ParseNumber(Value, 1024, N)) {
        Why = "--workers wants a count from 0 to 1024, not \"" + Value + "\"";
        return false;
      }
      Out.Workers = static_cast<uint32_t>(N);
    } else {
      Why = "unknown option " + A;
      return false;
    }
  }
  return true;
}

std::string Usage() {
  // The defaults are written out by hand here, so a changed default must be changed in this text
  // too.
  return "usage: ringshot-server [options]\n"
         "  --listen HOST:PORT   where to answer (default 127.0.0.1:8641)\n"
         "  --database URI       the PostgreSQL database (default RINGSHOT_DATABASE,\n"
         "                       else libpq's PG* variables)\n"
         "  --site DIR           serve the browser build from DIR at /\n"
         "  --rate N             challenges and uploads per client address and minute\n"
         "                       (default 30; 0: no limit)\n"
         "  --workers N          re-run workers (default: one per core)\n"
         "  --help, --version\n";
}

std::string VersionLine() { return std::string("ringshot-server ") + RINGSHOT_VERSION + "\n"; }

}  // namespace Board
