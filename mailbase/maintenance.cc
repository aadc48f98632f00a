// Scan and purge, export undo, deletion of a BBS's mail and conferences,
// and the rebuild passes.
//
// The walks over member conferences follow the "Member" index from the
// BBS's first joined conference.  They stop at the first read that fails or
// that leaves the BBS's joined conferences, so a count in the BBS record
// that is higher than the file never makes a pass touch another BBS.
// Conference names read from the file are logged with a bound ("%.20s"), so
// a name stored without its terminator stays inside its field.
#include "mailbase/maintenance.h"

#include <cstring>
#include <strings.h>

#include "mailbase/bridge.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "mailbase/tracked.h"

namespace {

// Conference records the store may keep as AREAS' current record.
t_Conf g_walk;
t_Conf g_gone;

// Message buffer of a pass.  The scan only reads headers, but a whole record
// is taken so that the record type always has its full size behind it.
Tracked<t_SK2_Msg> new_message(int line) {
  Tracked<t_SK2_Msg> msg = Tracked_New<t_SK2_Msg>("MAINTAIN", line);
  if (!msg) SK2_errno = kErrNoMemory;
  return msg;
}

// Reads the i-th joined conference of the BBS into g_walk (i = 0 starts the
// walk).  False when there is none.
bool next_member(const BBS_Config& cfg, int i) {
  const int r = SK2_GetConference(cfg.BBS_ID, &g_walk, 0, 0, "", 1, kConfIdxMember, i == 0 ? kConfNotBelow : kConfNext);
  return r == 0 && strncasecmp(g_walk.BBS_ID, cfg.BBS_ID, sizeof g_walk.BBS_ID) == 0 && g_walk.member != 0;
}

// First (first = true) or next message of the conference in number order.
int read_conf_message(const char* id, t_SK2_Msg* hdr, uint16_t conf, bool first) {
  if (first) {
    SK2_NewMsg(hdr);
    SK2_SetBBS(hdr, id);
    hdr->SK_Conf = conf;
    return SK2_ReadHeader(id, hdr, kMsgFrom, 0, conf, kMsgIdxNumber);
  }
  return SK2_ReadHeader(id, hdr, kMsgNext, 0, conf, kMsgIdxNumber);
}

}  // namespace

long MB_DaysBetween(uint16_t from, uint16_t to, int reference_year) {
  return Packed_Days_Between(from, to, reference_year);
}

int SK2_ScanMessageBase(BBS_Config* cfg, int purge, int recount) {
  auto hdr = new_message(__LINE__);
  if (!hdr) return -1;
  cfg->TotalMsgCnt = 0;
  cfg->TotalPersCnt = 0;
  const bool counting = purge || recount;
  const int reference_year = Reference_Year();
  for (int i = 0; i < cfg->nMemberConfs && next_member(*cfg, i); ++i) {
    t_Conf& conf = g_walk;
    if (counting) {
      conf.num_msgs = 0;
      conf.num_unread_msgs = 0;
      conf.marked_msgs = 0;
    }
    for (int r = read_conf_message(cfg->BBS_ID, hdr.get(), conf.number, true); r == 0;
         r = read_conf_message(cfg->BBS_ID, hdr.get(), conf.number, false)) {
      t_SK2_Msg& m = *hdr;
      if (purge) {
        if (m.Rdr_NewlyRead()) m.set_Rdr_Read(1);
        // A message never stamped is older than any limit.
        const long age = m.date_rcvd == 0 ? 0x7FFFFFFFL : MB_DaysBetween(m.date_rcvd, u_Today, reference_year);
        const bool kept = m.Rdr_Save() || m.Rdr_Marked();
        bool drop = conf.max_days < age;
        if (!m.Rdr_Read() && !conf.delunread()) drop = false;
        if (kept) drop = false;
        if (m.SK_Conf == kRepliesConf && !m.Rdr_Exported()) drop = false;
        if (m.Rdr_Delete() && !kept) drop = true;
        if (drop) {
          SK2_Log("Deleting %d day old message #%lu in %.20s", static_cast<int>(age),
                  static_cast<unsigned long>(static_cast<uint32_t>(m.Msg_nbr)), conf.name);
          DELVREC(mail.assignedFileNumber);
          continue;
        }
      }
      if (counting) {
        ++conf.num_msgs;
        if (m.Rdr_Marked()) ++conf.marked_msgs;
        if (!m.Rdr_Read()) ++conf.num_unread_msgs;
        if (conf.number == kRepliesConf && static_cast<uint32_t>(m.Msg_nbr) > cfg->Rep_Cnt)
          cfg->Rep_Cnt = static_cast<uint32_t>(m.Msg_nbr);
      }
    }
    SK2_PutConference(&conf);
    if (conf.number == kPersonalConf)
      cfg->TotalPersCnt = static_cast<uint16_t>(cfg->TotalPersCnt + conf.num_unread_msgs);
    else if (conf.number != kRepliesConf && conf.number != kNoiseConf)
      cfg->TotalMsgCnt = static_cast<uint16_t>(cfg->TotalMsgCnt + conf.num_unread_msgs);
  }
  return 0;
}

int SK2_UnmarkExported(uint16_t date, uint16_t time, const char* id) {
  const int reference_year = Reference_Year();
  auto msg = new_message(__LINE__);
  if (!msg) return -1;
  SK2_NewMsg(msg.get());
  SK2_SetBBS(msg.get(), id);
  for (int r = SK2_ReadMessage(id, msg.get(), kMsgFrom, 0, kRepliesConf, kMsgIdxNumber); r == 0;
       r = SK2_ReadMessage(id, msg.get(), kMsgNext, 0, kRepliesConf, kMsgIdxNumber)) {
    t_SK2_Msg& m = *msg;
    if (m.Rdr_Exported() && Compare_Packed_Dates(m.date, date, reference_year) >= 0 && m.time >= time) {
      m.set_Rdr_Exported(0);
      m.date_rcvd = 0;
      SK2_RewriteHeader(msg.get());
    }
  }
  return 0;
}

int SK2_DeleteMail(BBS_Config* cfg) {
  auto hdr = new_message(__LINE__);
  if (!hdr) return -1;
  for (int i = 0; i < cfg->nMemberConfs && next_member(*cfg, i); ++i) {
    for (int r = read_conf_message(cfg->BBS_ID, hdr.get(), g_walk.number, true); r == 0;
         r = read_conf_message(cfg->BBS_ID, hdr.get(), g_walk.number, false)) {
      SK2_Log("Deleting message #%lu in %.20s", static_cast<unsigned long>(static_cast<uint32_t>(hdr->Msg_nbr)),
              g_walk.name);
      DELVREC(mail.assignedFileNumber);
    }
  }
  return 0;
}

int SK2_DeleteAreas(BBS_Config* cfg) {
  int r = SK2_GetConference(cfg->BBS_ID, &g_walk, 0, 0, "", 0, kConfIdxNumber, kConfNotBelow);
  while (r == 0 && strncasecmp(g_walk.BBS_ID, cfg->BBS_ID, sizeof g_walk.BBS_ID) == 0) {
    char name[sizeof g_walk.name];
    std::memcpy(name, g_walk.name, sizeof name);
    name[sizeof name - 1] = '\0';
    if (SK2_DelConference(cfg, &g_gone, g_walk.rank, static_cast<int16_t>(g_walk.number), name,
                          g_walk.member) != 0) {
      // Not found by its name key: delete the record just read instead.
      if (SK2_GetConference(cfg->BBS_ID, &g_walk, 0, static_cast<int16_t>(g_walk.number), "", 0,
                            kConfIdxNumber, kConfEqual) == 0 &&
          DELREC(conferences.assignedFileNumber) == 0) {
        --cfg->nConfs;
        if (g_walk.member != 0) --cfg->nMemberConfs;
      }
    }
    r = SK2_GetConference(cfg->BBS_ID, &g_walk, 0, 0, "", 0, kConfIdxNumber, kConfNext);
  }
  return 0;
}

int SK2_RebuildMessages() {
  for (int i = 0; i < nBBSes; ++i) {
    char id[9];
    std::memcpy(id, BBSList[i].BBS_ID, sizeof id);
    id[sizeof id - 1] = '\0';
    static BBS_Config cfg;
    cfg = BBS_Config{};
    if (SK2_OpenBBS(&cfg, id) != 0) continue;
    SK2_ScanMessageBase(&cfg, 1, 1);
    SK2_CloseBBS(&cfg);
  }
  return 0;
}

int SK2_RebuildAreas() {
  SK2_CloseConferences();
  if (Mailbase_RebuildFile(&conferences) != 0) {
    SK2_errno = static_cast<int16_t>(KbaseError_To_SKError(isam_err));
    SK2_Log("Rebuild failed with Error #%d", SK2_errno);
    STPUSR();
    return -1;
  }
  return SK2_InitConferences() == 0 ? 0 : -1;
}
