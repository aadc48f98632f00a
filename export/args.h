// The command line of REPMAKE: "REPMAKE [-options] bbs_identifier".
//
// An argument beginning with '-' or '/' is a group of option letters: every
// character after the first is an option of its own, in either case (B, D,
// L, M; other letters are ignored).  Any other argument is the BBS
// identifier; the last one given wins, and it is upper-cased.
#pragma once

#include <string>

namespace repmake {

struct Export_Options {
  std::string id;         // the identifier, upper case
  bool bios = false;      // B: BIOS video output, saved in the configuration
  bool mono = false;      // M: map colours to monochrome, saved in the configuration
  bool log = false;       // L: write the log even when the configuration has it off
  bool ask = true;        // cleared by D: take an existing reply packet over without asking
};

// Scans argv[1..argc-1].  False when no identifier was given, or when the
// one given cannot be a BBS identifier: longer than 8 characters, or one
// that could name a file outside the home directory ("..", a path
// separator, a drive colon, a blank or a control character).
bool Scan_Arguments(int argc, const char* const* argv, Export_Options* out);

// The usage lines, one per line, for standard output.
extern const char* const kUsage[4];

}  // namespace repmake
