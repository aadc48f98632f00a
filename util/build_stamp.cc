// Build stamp text.
#include "util/build_stamp.h"

std::string CompileTime_Text(const char* date, const char* time) {
  std::string d = date;
  // Turns "Dec  6 1993" into "Dec 06 1993"; the size test guards the index.
  if (d.size() > 4 && d[4] == ' ') d[4] = '0';  // two-digit day
  return "Compiled on " + d + " at " + time;
}

std::string CompileTime_Text() { return CompileTime_Text(__DATE__, __TIME__); }
