// Opening and closing the mail base, selecting and setting up a BBS, and
// filing, reading, rewriting and deleting messages.
//
// Life of a run:
//   SK2_Init (store started, BBS list loaded) -> SK2_OpenMailbase (MAIL and
//   AREAS open) -> SK2_OpenBBS or SK2_MakeBBS -> conference and message work
//   -> SK2_CloseBBS -> SK2_CloseConferences, SK2_Exit (configuration and BBS
//   list written, files and store closed).
//
// Reads through an index keep a current position in the store that modes 1
// and 2 continue from; the key of the next read is formed from the buffer of
// the last read, add or rewrite, so callers keep its key fields unchanged.
#pragma once

#include <cstdint>

#include "mailbase/bbslist.h"
#include "mailbase/conferences.h"
#include "mailbase/files.h"
#include "mailbase/records.h"

extern uint16_t u_Today;            // packed date of today, set by SK2_Init
extern char Message_Base_Dir[81];   // directory of the BBS last set up

// Hook each program supplies, called by SK2_OpenBBS with the identifier, a
// null pointer and 2; bit 0 of its result goes to TaglineFile.  The default
// does nothing and returns 1, as both packet tools require.
extern int (*TaglinesRead)(const char* id, void* p, int mode);

int SK2_Init();
int SK2_OpenMailbase();
int SK2_CloseMailbase();
int SK2_Exit();
int SK2_InitKbase(int buffers);
int SK2_CloseKbase();
int SK2_OpenMessages();
int SK2_CloseMessages();

// A BBS identifier that may name files: 1..8 characters after trimming,
// none of them '/', '\\', ':', a control character, and not "." or "..".
bool MB_ValidBBSID(const char* id);

int SK2_OpenBBS(BBS_Config* cfg, const char* id);
int SK2_MakeBBS(BBS_Config* cfg);
int SK2_CloseBBS(BBS_Config* cfg);
int SK2_ReadBBSConfig(BBS_Config* cfg, const char* id);
int SK2_WriteBBSConfig(const BBS_Config* cfg);
void SK2_SetSysopFlag(BBS_Config* cfg, int on);
void SK2_SetUserName(BBS_Config* cfg, const char* name, int limit);

// Read modes of SK2_ReadHeader and SK2_ReadMessage (k is an index number
// kMsgIdx...).
inline constexpr int kMsgFirst = 0;     // first record of index k
inline constexpr int kMsgNext = 1;      // record after the current one
inline constexpr int kMsgPrevious = 2;  // record before the current one
inline constexpr int kMsgFrom = 3;      // first record not below the number, else the last
inline constexpr int kMsgLast = 4;      // last record not above the highest number, else the last
inline constexpr int kMsgFromAlso = 5;  // as kMsgFrom

int SK2_AddMessageToConference(t_Conf* conf, t_SK2_Msg* msg);
int SK2_ReadHeader(const char* id, t_SK2_Msg* msg, int mode, int32_t number, uint16_t skConf, int k);
int SK2_ReadText(t_SK2_Msg* msg);
int SK2_ReadMessage(const char* id, t_SK2_Msg* msg, int mode, int32_t number, uint16_t skConf, int k);
int SK2_IndexMessage(const char* id, t_SK2_Msg* msg, uint16_t skConf, int k, int from, int to);
int SK2_RewriteHeader(t_SK2_Msg* msg);
int SK2_DelMessage(t_SK2_Msg* msg);
int SK2_KeySearch(t_SK2_Msg* msg, int k);
int SK2_KeyIndex(int count, int k, uint8_t* key);
