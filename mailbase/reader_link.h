// The few settings of the reader configuration (Var) that the mail base
// reads or writes, gathered in one place.
#pragma once

#include <cstdint>

const char* SK2_SKDir();    // home directory, ends with '/'
const char* SK2_WorkDir();  // work directory, ends with '/'
// The work directory, made when it is not there (inside a directory that
// is): 0, or -1 with SK2_errno set and the reason logged, naming it.
int MB_MakeWorkDirectory();
int MB_KbaseBuffers();      // node buffers for the store (0 read as 12)
int MB_MaxBBSes();          // capacity of the BBS list
int MB_DefaultMaxDays();    // default age limit of new conferences and BBSes
bool MB_AllMail();          // new conferences: "ALL" mail is personal
bool MB_YourMail();         // new conferences: personal mail is routed
bool MB_DelUnread();        // new conferences: old unread mail is purged
void MB_SetConfigID(const char* id);  // identifier of the BBS last opened
void MB_SetConfigSysop(bool on);
// Writes the configuration back; 0 or -1.
int MB_WriteConfig();
