// The BBS list "BBSLIST.SK2": a summary entry per BBS, kept sorted by name
// without regard to case, loaded by SK2_Init and written back by SK2_Exit.
//
// The file is a plain array of 59-byte t_BBS entries, no header; the entry
// count is the file length / 59.
#pragma once

#include <cstdint>

#include "mailbase/records.h"
#include "util/bitfield.h"

#pragma pack(push, 1)
// OFFSET SIZE MEANING
//      0   41 BBS_Name        <= 40 chars
//     41    9 BBS_ID
//     50    1 Compression_Pgm archiver code
//     51    2 Packet          2 = QWK
//     53    2 LastImportDate  packed date
//     55    2 LastImportTime  packed time
//     57    2 flags           NewReps(0) NewMail(1-2) NewBulletins(3)
//                             NewFiles(4) NewNews(5) MarkedMail(6) Save(7-13)
struct t_BBS {
  char BBS_Name[41];
  char BBS_ID[9];
  uint8_t Compression_Pgm;
  int16_t Packet;
  uint16_t LastImportDate;
  uint16_t LastImportTime;
  uint16_t flags;

  BITFIELD_FLAG(NewReps, flags, 0)
  BITFIELD_BITS(NewMail, flags, 1, 2)
  BITFIELD_FLAG(NewBulletins, flags, 3)
  BITFIELD_FLAG(NewFiles, flags, 4)
  BITFIELD_FLAG(NewNews, flags, 5)
  BITFIELD_FLAG(MarkedMail, flags, 6)
};
#pragma pack(pop)
static_assert(sizeof(t_BBS) == 59);
static_assert(offsetof(t_BBS, BBS_ID) == 41);
static_assert(offsetof(t_BBS, Compression_Pgm) == 50);
static_assert(offsetof(t_BBS, Packet) == 51);
static_assert(offsetof(t_BBS, LastImportDate) == 53);
static_assert(offsetof(t_BBS, LastImportTime) == 55);
static_assert(offsetof(t_BBS, flags) == 57);

// The list in memory: room for MaxBBSes entries or for every entry of the
// file if there are more; nullptr when not loaded.
extern t_BBS* BBSList;
extern int nBBSes;

int SK2_ReadBBSList();   // entries loaded, or -1
// 0 or -1; releases the list after writing.  A list that was never loaded
// from the file (or rebuilt) is released without being written.
int SK2_WriteBBSList();
int SK2_InBBSList(const char* id);      // index or -1 (case-sensitive)
int SK2_FindBBS(const char* name);      // index or -1 (case-sensitive)
int SK2_AddBBSList(const char* id, const char* name, int archiver, int packet);
// Updates the BBS's entry, adding it when it is missing.
int SK2_UpdateBBSList(const BBS_Config* cfg);
// Adds an entry for a BBS that exists but is missing from the loaded list
// (beyond MaxBBSes if need be); 0 or -1.
int MB_ListBBS(const BBS_Config* cfg);
int SK2_CopyBBSList(const char* cfgFile, int i);
int SK2_RebuildBBSList();  // entries, or -1
// Releases the list without writing it.
void MB_FreeBBSList();
