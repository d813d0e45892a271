// The JSON the browser's stats module makes, from the native build: for
// checking that both builds agree on the same replays.
#include <iostream>

#include "stats/Stats.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: stats_json FOLDER\n";
    return 2;
  }
  std::cout << Stats::FolderJson(argv[1]) << "\n";
  return 0;
}
