// ringshot-server: the shared board of replay-verified games.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "server/Http.h"
#include "server/Options.h"

// Exit status is 2 for arguments that do not parse, 1 when serving fails, else 0; reasons go to
// stderr.
int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  Board::TOptions Options;
  std::string Why;
  // The environment pointer is null when the variable is unset.
  if (!Board::ParseOptions(Args, std::getenv("RINGSHOT_DATABASE"), Options, Why)) {
    std::cerr << "ringshot-server: " << Why << " (see --help)\n";
    return 2;
  }
  // Tested before Version, so help wins if both are set.
  if (Options.Help) {
    std::cout << Board::Usage();
    return 0;
  }
  if (Options.Version) {
    std::cout << Board::VersionLine();
    return 0;
  }
  if (!Board::Serve(Options, Why)) {
    std::cerr << "ringshot-server: " << Why << "\n";
    return 1;
  }
  return 0;
}
