// Import steps that this build of PKTLOAD does not carry yet.  Each one is a
// visible gap: it logs that the step is not available and changes nothing,
// so a run shows exactly what it skipped.  They are replaced one by one by the
// real steps (noise filter, message import).
#pragma once

#include <string>

#include "import/control.h"

namespace import {

// Logs " <step>: not available in this build".
void Step_Not_Available(const char* step);

// Noise filter, messages of one conference.
void Load_Noise_Filter(const std::string& bbs_id);
void Import_Conference(const Control_Conference& conf);

}  // namespace import
