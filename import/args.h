// The command line of PKTLOAD: "PKTLOAD [options] QWK_packet_name".
//
// An argument beginning with '-' is an option group: every following
// character is an option letter (B, H, L, M, any case; others are ignored).
// An argument beginning with '/' is an option group too when it holds
// nothing but letters after the '/' (so "/m" is the M option while
// "/home/me/MYBBS.QWK" stays a packet path).  Any other argument is the
// packet path; the last one given wins.
#pragma once

#include <string>

namespace import {

struct Import_Options {
  std::string packet;  // the last non-option argument, as given
  bool bios = false;   // B: BIOS video output, saved in the configuration
  bool help = false;   // H: F1 help even when the configuration has it off
  bool log = false;    // L: write the log even when the configuration has it off
  bool mono = false;   // M: map colours to monochrome, saved in the configuration
};

// Scans argv[1..argc-1].  Returns false when there is no argument at all.
bool Scan_Arguments(int argc, const char* const* argv, Import_Options* out);

}  // namespace import
