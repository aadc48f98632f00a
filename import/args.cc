// PKTLOAD's argument scan.
#include "import/args.h"

#include <cctype>

namespace import {

namespace {

bool Is_Option_Group(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/') return false;
  // '/' also starts every absolute path: only "/letters" is an option group.
  for (size_t i = 1; i < arg.size(); ++i) {
    if (!std::isalpha(static_cast<unsigned char>(arg[i]))) return false;
  }
  return true;
}

}  // namespace

bool Scan_Arguments(int argc, const char* const* argv, Import_Options* out) {
  *out = Import_Options{};
  if (argc < 2) return false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!Is_Option_Group(arg)) {
      out->packet = arg;
      continue;
    }
    for (size_t k = 1; k < arg.size(); ++k) {
      switch (std::toupper(static_cast<unsigned char>(arg[k]))) {
        case 'B': out->bios = true; break;
        case 'H': out->help = true; break;
        case 'L': out->log = true; break;
        case 'M': out->mono = true; break;
        default: break;  // unknown letters are ignored
      }
    }
  }
  return true;
}

}  // namespace import
