// The import steps this build does not carry: each logs its absence.
#include "import/pending.h"

#include "mailbase/errors.h"

namespace import {

void Step_Not_Available(const char* step) { SK2_Log("%s: not available in this build", step); }

void Load_Noise_Filter(const std::string&) { Step_Not_Available("Noise filter"); }
void Import_Conference(const Control_Conference& conf) {
  SK2_Log("Messages of conference %u %s: not available in this build", conf.number, conf.name.c_str());
}

}  // namespace import
