// REPMAKE's argument scan.
#include "export/args.h"

#include <cctype>

#include "mailbase/mailbase.h"

namespace repmake {

// Turns the command line into an Export_Options. The identifier is checked only after the whole
// line has been scanned, so options may stand before or after it. When the scan returns false, out
// may already be partly filled; Repmake_Main then prints these lines and ends.
const char* const kUsage[4] = {
    "Usage: REPMAKE [-options] bbs_identifier",
    "       options: -b .. Use BIOS video writes",
    "       options: -d .. Delete the existing reply packet if found",
    "       options: -m .. Map colors to monochrome",
};

bool Scan_Arguments(int argc, const char* const* argv, Export_Options* out) {
  *out = Export_Options{};
  bool have_id = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An empty argument counts as an identifier; testing for it first also keeps arg[0]
    // meaningful. "-bd" is one group that sets bios and clears ask.
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
      out->id = arg;
      have_id = true;
      continue;
    }
    for (size_t k = 1; k < arg.size(); ++k) {
      switch (std::toupper(static_cast<unsigned char>(arg[k]))) {
        case 'B': out->bios = true; break;
        case 'D': out->ask = false; break;
        case 'L': out->log = true; break;
        case 'M': out->mono = true; break;
        default: break;  // unknown letters are ignored
      }
    }
  }
  if (!have_id) return false;
  for (char& c : out->id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!MB_ValidBBSID(out->id.c_str())) return false;
  for (char c : out->id) {
    if (c == ' ') return false;
  }
  return true;
}

}  // namespace repmake
