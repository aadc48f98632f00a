// The files library: the store files FILES (one record per file a BBS
// offers, with its description) and KEYWORDS, shared with the interactive
// reader, which browses and searches them; and the import of a packet's
// NEWFILES.DAT listing into FILES.
//
// FILES, variable-length records (the fixed part below, then DescLength
// description bytes; the description's terminator is not stored):
//
//   OFFSET SIZE MEANING
//        0    9 BBS          BBS identifier, terminated
//        9   13 Filename     file name, terminated
//       22    2 Date         packed date of the file
//       24    4 Size         bytes, signed
//       28    4 (reserved)   zero
//       32    2 Downloaded   0 or nonzero; the import writes 0
//       34   46 UploadedBy   uploader, terminated
//       80   81 Keywords     keywords separated by blanks, terminated
//      161    2 DescLength   description bytes that follow
//      163    - Description  description text, up to 512 bytes
//
// KEYWORDS, fixed 53-byte records (the import writes none):
//
//   OFFSET SIZE MEANING
//        0   31 Keyword      terminated
//       31    9 BBS          terminated
//       40   13 Filename     terminated
//
// Indexes (key type 12: leading and trailing compression; segment mode 2:
// bytes upper-cased; a key of nothing but zero bytes gets no entry):
//
//   FILE      k name      len dup segments (offset, length, mode)
//   FILES     1 filesdb    20  no (0,8,2) (9,12,2)  BBS and file name
//   FILES     2 filename   16 yes (9,12,2)          file name
//   KEYWORDS  1 keywords   35 yes (0,31,2)          keyword
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mailbase/records.h"
#include "store/isam.h"

namespace import {

inline constexpr size_t kFileEntryFixed = 163;
inline constexpr size_t kMaxDescription = 512;

#pragma pack(push, 1)
struct FileEntry {
  char BBS[9];
  char Filename[13];
  uint16_t Date;
  int32_t Size;
  uint8_t Reserved[4];
  uint16_t Downloaded;
  char UploadedBy[46];
  char Keywords[81];
  uint16_t DescLength;
  char Description[kMaxDescription + 1];  // in memory: room for the terminator
};

struct KeywordEntry {
  char Keyword[31];
  char BBS[9];
  char Filename[13];
};
#pragma pack(pop)

static_assert(offsetof(FileEntry, Filename) == 9);
static_assert(offsetof(FileEntry, Date) == 22);
static_assert(offsetof(FileEntry, Size) == 24);
static_assert(offsetof(FileEntry, Reserved) == 28);
static_assert(offsetof(FileEntry, Downloaded) == 32);
static_assert(offsetof(FileEntry, UploadedBy) == 34);
static_assert(offsetof(FileEntry, Keywords) == 80);
static_assert(offsetof(FileEntry, DescLength) == 161);
static_assert(offsetof(FileEntry, Description) == kFileEntryFixed);
static_assert(sizeof(FileEntry) == kFileEntryFixed + kMaxDescription + 1);
static_assert(offsetof(KeywordEntry, BBS) == 31);
static_assert(offsetof(KeywordEntry, Filename) == 40);
static_assert(sizeof(KeywordEntry) == 53);

// Index numbers within FILES (the store's key number is
// assignedFileNumber + k).
inline constexpr int kFilesIdxBbsName = 1;
inline constexpr int kFilesIdxName = 2;

// Store definitions of the two files; assignedFileNumber is valid while a
// file is open.
extern IsamFileDef files_library;
extern IsamFileDef keywords_library;

// Opens FILES and KEYWORDS in the current directory (creating or rebuilding
// them as the mail base's files are); a file that stays closed makes every
// later add fail with a logged error.
void OpenFilesLibrary();
// Closes whichever of the two is open: 0, or -1 when a close failed.
int CloseFilesLibrary();

// Adds one entry to FILES with DescLength set from Description.  0, or -1
// after logging "Error adding entry to Files library error code %d on file
// %d" with SK2_errno set; the error window is shown for every failure but
// an entry that exists already (same BBS and file name, any case: 128).
int AddFileEntry(FileEntry* entry);

// Reads the entry of a BBS's file (name in any case) into *out, with its
// description terminated.  0, or the store's error number.
int Find_File_Entry(const std::string& bbs, const std::string& filename, FileEntry* out);

// Fills Filename, Size, Date and Description of entry from a file line of
// NEWFILES.DAT: name, size, date (month, day, year split at '-' or '/') and
// the first description line, separated by blanks.  A name longer than 12
// characters and a date word longer than 33 are cut.
void ParseFileLine(FileEntry* entry, const std::string& line);

// Adds one entry per file of the listing at path under the BBS identifier,
// logging "Adding file %s" for each.  An unreadable listing adds nothing.
void ImportNewFiles(const std::string& path, const std::string& bbs_id);

}  // namespace import
