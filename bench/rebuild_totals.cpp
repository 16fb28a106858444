// bench_rebuild_totals [PLAYER]: rebuilds totals.dat in the current directory
// once, as the Parse Log and Options commands do, so that a whole process can
// be timed against reading the archive with dd.

#include <iostream>
#include <string>

#include "files/totals.h"

int main(int argc, char** argv) {
  const std::string player = argc > 1 ? argv[1] : "Player";
  const fragtally::Status status = fragtally::RebuildTotals(player);
  if (!status.ok()) {
    std::cerr << status.ToString() << "\n";
    return 1;
  }
  return 0;
}
