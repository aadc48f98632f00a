// The bridge between the mail base and the keyed store: open a store file
// pair (creating a missing one, rebuilding a damaged one), close it, and
// read records by a numbered mode.
#pragma once

#include <string>

#include "store/isam.h"

// Read modes of KBase_ReadRec.
inline constexpr int kReadFirst = 0;     // first record of the index
inline constexpr int kReadNext = 1;      // record after the current one
inline constexpr int kReadPrevious = 2;  // record before the current one
inline constexpr int kReadEqual = 3;     // record whose key equals the key at the start of buf
inline constexpr int kReadLast = 4;      // last record of the index
inline constexpr int kReadNotBelow = 5;  // first record whose key is not below the key in buf

// 0 when the file is open, -1 otherwise (SK2_errno set, store stopped).  A
// missing file that cannot be created ends the process with exit code 1
// through KBase_EndProcess.
int KBase_OpenFile(IsamFileDef* def);
// 0 or -1 (SK2_errno set).
int KBase_CloseFile(IsamFileDef* def);
// True when the last KBase_OpenFile of the pair named fileName found it
// exactly as our own clean close left it (its close stamp matched); the
// stamp's bytes then go to stamp.  False after any other kind of open.
bool KBase_OpenedOnStamp(const char* fileName, std::string* stamp);
// Mode 0 first, 1 next, 2 previous, 3 equal to the key at the start of buf,
// 4 last, 5 first not below the key at the start of buf; other modes -1.
// Returns 0 or the store's error number.
int KBase_ReadRec(void* buf, int mode, int keyno);

// How the bridge ends the process when a missing file cannot be created.
// The programs leave it at its default (exit with the code); tests replace
// it to observe the call.
extern void (*KBase_EndProcess)(int code);

// The rebuild of a store file pair.  Kept behind this one function so the
// store's rebuild can be connected in one place.
int Mailbase_RebuildFile(IsamFileDef* def);
