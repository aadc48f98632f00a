// Operations on the conference file AREAS: open and close it, find a
// conference through any index, add, rewrite and delete conferences while
// keeping the BBS record's counters right, and walk the list by position.
//
// Search modes: 0 first, 1 next, 2 previous, 3 equal to the built key,
// 5 first not below it, 6 last not above it; 4 and modes above 6 read
// nothing and give 0.  A number of -1 given for a key is taken as 0.
#pragma once

#include <cstdint>

#include "mailbase/files.h"
#include "mailbase/records.h"

// Search modes of SK2_GetConference (k is an index number kConfIdx...).
inline constexpr int kConfFirst = 0;     // first record of index k
inline constexpr int kConfNext = 1;      // record after the current one
inline constexpr int kConfPrevious = 2;  // record before the current one
inline constexpr int kConfEqual = 3;     // record with the built key
inline constexpr int kConfNotBelow = 5;  // first record not below the built key
inline constexpr int kConfNotAbove = 6;  // last record not above the built key

int SK2_InitConferences();
int SK2_CloseConferences();
int SK2_GetConference(const char* id, t_Conf* dst, uint16_t rank, int number, const char* name,
                      uint16_t member, int k, int mode);
int SK2_PutConference(t_Conf* conf);
int SK2_AddConference(BBS_Config* cfg, int member, char* name, int number, uint16_t subnumber);
// Adds the three conferences every BBS has: "Personal messages" (-4), "Your
// replies" (-3) and "Noise Filtered Mail" (-2), each as a member.
void MB_AddSpecialConferences(BBS_Config* cfg);
int SK2_DelConference(BBS_Config* cfg, t_Conf* dst, uint16_t rank, int number, const char* name,
                      uint16_t member);
int SK2_CheckConference(const char* id, uint16_t rank, int number, const char* name, uint16_t member,
                        int k);
int SK2_IndexConference(const char* id, t_Conf* conf, uint16_t rank, int number, const char* name,
                        uint16_t member, int k, int from, int to);
int SK2_OpenConference(const char* id, t_Conf* conf, int number);
int SK2_CloseConference(t_Conf* conf);
void SK2_SetNetwork(t_Conf* conf, uint16_t network);
uint16_t SK2_GetNetwork(const t_Conf* conf);
void SK2_SetLastRead(t_Conf* conf, uint32_t number);
