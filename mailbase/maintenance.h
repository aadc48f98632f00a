// Whole-BBS passes over the mail base: the scan that recounts the member
// conferences and purges old or deleted messages, the undoing of a failed
// export, deleting all mail and all conferences of a BBS, and rebuilding
// the counters of every BBS and the conference file.
#pragma once

#include <cstdint>

#include "mailbase/records.h"
#include "util/dates.h"

int SK2_ScanMessageBase(BBS_Config* cfg, int purge, int recount);
int SK2_UnmarkExported(uint16_t date, uint16_t time, const char* id);
int SK2_DeleteMail(BBS_Config* cfg);
int SK2_DeleteAreas(BBS_Config* cfg);
int SK2_RebuildMessages();
int SK2_RebuildAreas();
// Calendar days from one packed date to another (negative when to < from),
// both read in the date window around the reference year.
long MB_DaysBetween(uint16_t from, uint16_t to, int reference_year = Reference_Year());
