// The two store files of the mail base, MAIL (messages, variable-length) and
// AREAS (conferences, fixed 59 bytes), with their index tables, and the key
// builders that turn a record image into the key of one of its indexes.
//
// Every key begins with the BBS identifier, so each BBS occupies its own
// stretch of every index.  Index numbers k run 1..4 in the order of the
// tables; the store key number is assignedFileNumber + k.
#pragma once

#include <cstdint>

#include "mailbase/records.h"
#include "store/isam.h"

// Message file indexes.
constexpr int kMsgIdxNumber = 1;   // "Msg_nbr"  18 bytes
constexpr int kMsgIdxTo = 2;       // "To"       41 bytes
constexpr int kMsgIdxFrom = 3;     // "From"     41 bytes
constexpr int kMsgIdxSubject = 4;  // "Subject"  41 bytes
// Conference file indexes.
constexpr int kConfIdxRank = 1;    // "Rank"    14 bytes (duplicates)
constexpr int kConfIdxNumber = 2;  // "Number"  10 bytes
constexpr int kConfIdxName = 3;    // "Name"    30 bytes
constexpr int kConfIdxMember = 4;  // "Member"  16 bytes (duplicates)

constexpr int kMsgKeyBuffer = 42;   // room for any message key
constexpr int kConfKeyBuffer = 30;  // room for any conference key

// Store definitions of the two files, filled by SK2_OpenMessages and
// SK2_InitConferences; assignedFileNumber is valid while a file is open.
extern IsamFileDef mail;
extern IsamFileDef conferences;
extern IsamIndexDef msg_indices[4];
extern IsamKeySegment msg_segments[4][5];
extern IsamIndexDef conf_indices[4];
extern IsamKeySegment conf_segments[4][3];

// Fill the definitions with the on-disk values (file number -1).
void MB_FillMailDef(IsamFileDef* def);
void MB_FillConfDef(IsamFileDef* def);

// Key of index k (1..4) of the message file formed from the header of msg.
// 0 when a key was formed, -1 when none (a null key or a closed file).
int SK2_BuildKey(const t_SK2_Msg* msg, int k, uint8_t* key);
// Key of index k of the conference file opened at fileNumber.
int SK2_BuildConfKey(const t_Conf* conf, int fileNumber, int k, uint8_t* key);
