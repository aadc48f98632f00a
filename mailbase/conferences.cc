// Conference operations on AREAS.
#include "mailbase/conferences.h"

#include <cstring>

#include "mailbase/bridge.h"
#include "mailbase/errors.h"
#include "mailbase/files.h"
#include "mailbase/message_fields.h"
#include "mailbase/reader_link.h"
#include "ui/dialogs.h"

namespace {

// Records the store may keep as the current record of AREAS after the call
// returns (lookups, inserts): they must outlive the call.
t_Conf g_found;
t_Conf g_added;

int16_t mapped(int store_error) { return static_cast<int16_t>(KbaseError_To_SKError(store_error)); }
// The store numbers the indexes of AREAS straight after its data file, so with data file number 10
// index 2 is store file 12. The sum is taken at each call because it depends on the number held in
// the definition.
int keyno(int k) { return conferences.assignedFileNumber + k; }

// Ordinary conferences all share rank 65533; only the three built-in ones get a rank of their own,
// 0 or one of the two values above 65533.
uint16_t rank_of(int number) {
  switch (number) {
    case kPersonalConfNumber: return 0;
    case kRepliesConfNumber: return 65535;
    case kNoiseConfNumber: return 65534;
    default: return 65533;
  }
}

}  // namespace

// The definition must be filled before the open, which takes the file name from it.
int SK2_InitConferences() {
  MB_FillConfDef(&conferences);
  return KBase_OpenFile(&conferences);
}

int SK2_CloseConferences() { return KBase_CloseFile(&conferences); }

// The three keyed modes overwrite the search fields of dst and build the key from them, so dst
// must not hold unsaved changes. First, next and previous ignore id, rank, number, name and
// member; next and previous move from the store's current record. SK2_errno is set on a store
// error but not cleared on success, so a caller that tests it must zero it first.
int SK2_GetConference(const char* id, t_Conf* dst, uint16_t rank, int number, const char* name,
                      uint16_t member, int k, int mode) {
  if (k < 1 || k > 4) return -1;
  uint8_t key[kConfKeyBuffer] = {};
  if (mode == kConfEqual || mode == kConfNotBelow || mode == kConfNotAbove) {
    // Clearing the whole field keeps the tail of a longer earlier value out of the key.
    std::memset(dst->BBS_ID, 0, sizeof dst->BBS_ID);
    MB_CopyField(dst->BBS_ID, sizeof dst->BBS_ID, id, 8);
    dst->rank = rank;
    dst->number = static_cast<uint16_t>(number == -1 ? 0 : number);
    dst->member = member;
    std::memset(dst->name, 0, sizeof dst->name);
    MB_CopyField(dst->name, sizeof dst->name, name, 20);
    if (SK2_BuildConfKey(dst, conferences.assignedFileNumber, k, key) != 0) return -1;
  }
  int r;
  switch (mode) {
    case kConfFirst: r = FRSREC(keyno(k), dst); break;
    case kConfNext: r = NXTREC(keyno(k), dst); break;
    case kConfPrevious: r = PRVREC(keyno(k), dst); break;
    case kConfEqual: r = EQLREC(keyno(k), key, dst); break;
    case kConfNotBelow: r = GTEREC(keyno(k), key, dst); break;
    case kConfNotAbove: r = LTEREC(keyno(k), key, dst); break;
    default: return 0;
  }
  if (r > 0) SK2_errno = mapped(r);
  return r;
}

// The lookup makes the stored record current, and RWTREC then rewrites that one. It reads into
// g_found so that the caller's changes in conf survive. The fields that form the number key must
// still be as stored, or the record is not found.
int SK2_PutConference(t_Conf* conf) {
  uint8_t key[kConfKeyBuffer] = {};
  if (SK2_BuildConfKey(conf, conferences.assignedFileNumber, kConfIdxNumber, key) != 0) return -1;
  int r = EQLREC(keyno(kConfIdxNumber), key, &g_found);
  if (r == 0) r = RWTREC(conferences.assignedFileNumber, conf);
  if (r != 0) {
    if (r > 0) SK2_errno = mapped(r);
    return -1;
  }
  return 0;
}

int SK2_AddConference(BBS_Config* cfg, int member, char* name, int number, uint16_t subnumber) {
  MB_Trim(name);
  if (name[0] == '\0') return -1;
  SK2_errno = 0;
  const int found = SK2_GetConference(cfg->BBS_ID, &g_found, 0, number, name, static_cast<uint16_t>(member),
                                      kConfIdxName, kConfEqual);
  // An existing conference counts as success: neither its settings nor the counters in cfg change.
  if (found == 0) return 0;
  if (SK2_errno != 0 && SK2_errno != kErrNotFound && SK2_errno != kErrKeyExists) {
    SK2_Log("Add Conference error: %d on %s (%s)", SK2_errno, name, cfg->BBS_ID);
    Error();
  }

  g_added = t_Conf{};
  MB_CopyField(g_added.BBS_ID, sizeof g_added.BBS_ID, cfg->BBS_ID, 8);
  g_added.rank = rank_of(number);
  g_added.number = static_cast<uint16_t>(number);
  MB_CopyField(g_added.name, sizeof g_added.name, name, 20);
  MB_Trim(g_added.name);
  g_added.member = static_cast<uint16_t>(member);
  g_added.set_all(MB_AllMail());
  g_added.set_personal(MB_YourMail());
  g_added.set_delunread(MB_DelUnread());
  g_added.max_days = static_cast<uint8_t>(MB_DefaultMaxDays() & 0xFF);
  g_added.subnumber = subnumber;
  g_added.sort_preference = 4;

  int result = 0;
  int r = LKISAM(KB_LOCK_ENABLE);
  if (r == 0) r = ADDREC(conferences.assignedFileNumber, &g_added);
  if (r != 0) {
    SK2_errno = mapped(isam_err);
    SK2_Log("Error adding conference %s. Conference base error code %d on file %d", name, SK2_errno, isam_fil);
    result = -1;
    // A failed seek or write while adding is reported as a full disk; the log line above keeps the
    // code first mapped.
    if (r == KB_ERR_SEEK || r == KB_ERR_WRITE) SK2_errno = kErrDiskFull;
  } else {
    ++cfg->nConfs;
    if (member != 0) ++cfg->nMemberConfs;
  }
  if (result == -1 && SK2_errno != kErrKeyExists) Error();
  LKISAM(KB_LOCK_FREE);
  return result;
}

void MB_AddSpecialConferences(BBS_Config* cfg) {
  static const struct {
    const char* name;
    int number;
  } kSpecial[] = {{"Personal messages", kPersonalConfNumber},
                  {"Your replies", kRepliesConfNumber},
                  {"Noise Filtered Mail", kNoiseConfNumber}};
  for (const auto& s : kSpecial) {
    // SK2_AddConference trims the name in place, so it needs a writable copy rather than the
    // literal.
    char name[21];
    MB_CopyField(name, sizeof name, s.name, 20);
    SK2_AddConference(cfg, 1, name, s.number, 0);
  }
}

// The lookup makes the record current for DELREC and fills dst, so the stored member value, not
// the argument, decides whether nMemberConfs drops.
int SK2_DelConference(BBS_Config* cfg, t_Conf* dst, uint16_t rank, int number, const char* name,
                      uint16_t member) {
  int r = SK2_GetConference(cfg->BBS_ID, dst, rank, number, name, member, kConfIdxName, kConfEqual);
  if (r == 0) {
    r = DELREC(conferences.assignedFileNumber);
    // The counters follow the file: lowered only once the record is gone.
    if (r == 0) {
      --cfg->nConfs;
      if (dst->member != 0) --cfg->nMemberConfs;
    }
  }
  if (r > 0) {
    SK2_errno = mapped(r);
    SK2_Log("Delete Conference error: %d on %s (%s)", SK2_errno, name, cfg->BBS_ID);
  }
  return r;
}

// Returns 1 when the lookup fails, 0 when number and name both agree, and -1 when the key matched
// a record that differs in either.
int SK2_CheckConference(const char* id, uint16_t rank, int number, const char* name, uint16_t member,
                        int k) {
  if (SK2_GetConference(id, &g_found, rank, number, name, member, k, kConfEqual) != 0) return 1;
  const bool same = g_found.number == static_cast<uint16_t>(number == -1 ? 0 : number) &&
                    std::strncmp(g_found.name, name, sizeof g_found.name) == 0;
  return same ? 0 : -1;
}

// Walks index k one record at a time from position from to position to. With from -1 it first
// looks up the starting record and counts that as 0, so to = 2 takes the lookup and two steps
// forward; from 5 to 3 takes two steps back. Otherwise from must describe the store's current
// record, which any other lookup on AREAS in between may move.
int SK2_IndexConference(const char* id, t_Conf* conf, uint16_t rank, int number, const char* name,
                        uint16_t member, int k, int from, int to) {
  int r = -1;
  if (from == -1) {
    *conf = t_Conf{};
    r = SK2_GetConference(id, conf, rank, number, name, member, k, kConfNotBelow);
    if (r != 0) return r;
    from = 0;
  }
  while (from != to) {
    const bool forward = from < to;
    r = SK2_GetConference(id, conf, rank, number, name, member, k, forward ? kConfNext : kConfPrevious);
    from += forward ? 1 : -1;
    if (r != 0) break;
  }
  return r;
}

int SK2_OpenConference(const char* id, t_Conf* conf, int number) {
  *conf = t_Conf{};
  // Rank, name and member go in blank, so only the BBS id and the number select the conference.
  return SK2_GetConference(id, conf, 0, number, "", 0, kConfIdxNumber, kConfEqual);
}

int SK2_CloseConference(t_Conf* conf) {
  // This must come before the clearing, since both the key and the data to write are taken from
  // conf.
  SK2_PutConference(conf);
  *conf = t_Conf{};
  return 0;
}

// The setters change only the record in memory; SK2_PutConference or SK2_CloseConference has to
// follow for the file to be updated.
void SK2_SetNetwork(t_Conf* conf, uint16_t network) { conf->network = network; }
uint16_t SK2_GetNetwork(const t_Conf* conf) { return conf->network; }
void SK2_SetLastRead(t_Conf* conf, uint32_t number) { conf->last_read = number; }
