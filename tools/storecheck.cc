// storecheck: checks a closed store file pair read-only and prints its
// statistics and every structural problem found.
//
//   storecheck BASE     checks BASE.dat and BASE.idx; for the pairs of the
//                       mail base and the files library (MAIL, AREAS, FILES,
//                       KEYWORDS) also against their definitions: headers,
//                       and every index entry against its record's key
//
// Exit status: 0 sound, 1 problems found, 2 usage.
#include <cstdio>

#include "store/check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: storecheck BASE   (checks BASE.dat and BASE.idx)\n");
    return 2;
  }
  kb::CheckReport r = kb::check_files(argv[1], kb::known_definition(argv[1]));
  std::fputs(r.text().c_str(), stdout);
  return r.ok() ? 0 : 1;
}
