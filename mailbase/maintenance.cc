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
#include "mailbase/scan_summary.h"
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

namespace {

// Whether a message that stays after the purge rules were applied today
// goes on a later day, and from which: "always" when it goes whatever its
// age, else the first day number on which it is old enough (INT32_MAX never,
// as long as its flags stay as they are).
void note_due(const t_SK2_Msg& m, const t_Conf& conf, int reference_year, MB_ScanEntry* e) {
  const bool kept = m.Rdr_Save() || m.Rdr_Marked();
  if (m.Rdr_Delete() && !kept) e->always = true;
  if (kept || (!m.Rdr_Read() && !conf.delunread()) || (m.SK_Conf == kRepliesConf && !m.Rdr_Exported())) return;
  if (m.date_rcvd == 0) {
    e->always = true;
    return;
  }
  const long due = Packed_Day_Number(m.date_rcvd, reference_year) + conf.max_days + 1;
  if (due < e->next_due) e->next_due = static_cast<int32_t>(due);
}

// The entry of a conference in the summary when it still holds today: the
// same purge settings, and no remaining message goes today.
const MB_ScanEntry* usable_entry(const MB_ScanSummary* s, const t_Conf& conf, long today) {
  if (s == nullptr) return nullptr;
  for (const MB_ScanEntry& e : s->entries) {
    if (e.number != conf.number) continue;
    const bool holds = e.max_days == conf.max_days && e.delunread == (conf.delunread() != 0) && !e.always &&
                       e.next_due > today;
    return holds ? &e : nullptr;
  }
  return nullptr;
}

// End of a conference's messages, as opposed to a read that failed.
bool walk_ended(int r) { return r == -1 || r == KB_ERR_NOT_FOUND; }

}  // namespace

// The scan with purging leaves out the messages of a conference whose entry
// in the BBS's scan summary still holds (see mailbase/scan_summary.h): its
// counters are taken from the entry, exactly what walking it would count,
// and the conference record is written back as after a walk.
int SK2_ScanMessageBase(BBS_Config* cfg, int purge, int recount) {
  auto hdr = new_message(__LINE__);
  if (!hdr) return -1;
  cfg->TotalMsgCnt = 0;
  cfg->TotalPersCnt = 0;
  const bool counting = purge || recount;
  const int reference_year = Reference_Year();
  const long today = Packed_Day_Number(u_Today, reference_year);
  const MB_ScanSummary* old = purge ? MB_ScanSummaryFor(cfg->BBS_ID, reference_year) : nullptr;
  MB_ScanSummary found;
  found.bbs_id = cfg->BBS_ID;
  found.reference_year = reference_year;
  MB_ScanCounts& counts = MB_LastScanCounts();
  counts = MB_ScanCounts{};
  for (int i = 0; i < cfg->nMemberConfs && next_member(*cfg, i); ++i) {
    t_Conf& conf = g_walk;
    if (const MB_ScanEntry* e = usable_entry(old, conf, today)) {
      ++counts.skipped;
      conf.num_msgs = e->num_msgs;
      conf.num_unread_msgs = e->num_unread_msgs;
      conf.marked_msgs = e->marked_msgs;
      if (conf.number == kRepliesConf && e->high_reply > cfg->Rep_Cnt) cfg->Rep_Cnt = e->high_reply;
      found.entries.push_back(*e);
    } else {
      ++counts.walked;
      MB_ScanEntry entry;
      entry.number = conf.number;
      entry.max_days = conf.max_days;
      entry.delunread = conf.delunread() != 0;
      bool sound = true;  // every read and delete of the walk worked
      if (counting) {
        conf.num_msgs = 0;
        conf.num_unread_msgs = 0;
        conf.marked_msgs = 0;
      }
      int r = read_conf_message(cfg->BBS_ID, hdr.get(), conf.number, true);
      for (; r == 0; r = read_conf_message(cfg->BBS_ID, hdr.get(), conf.number, false)) {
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
            if (DELVREC(mail.assignedFileNumber) != 0) sound = false;
            continue;
          }
          note_due(m, conf, reference_year, &entry);
        }
        if (counting) {
          ++conf.num_msgs;
          if (m.Rdr_Marked()) ++conf.marked_msgs;
          if (!m.Rdr_Read()) ++conf.num_unread_msgs;
          if (conf.number == kRepliesConf && static_cast<uint32_t>(m.Msg_nbr) > cfg->Rep_Cnt)
            cfg->Rep_Cnt = static_cast<uint32_t>(m.Msg_nbr);
          if (static_cast<uint32_t>(m.Msg_nbr) > entry.high_reply) entry.high_reply = static_cast<uint32_t>(m.Msg_nbr);
        }
      }
      if (sound && walk_ended(r)) {
        entry.num_msgs = conf.num_msgs;
        entry.num_unread_msgs = conf.num_unread_msgs;
        entry.marked_msgs = conf.marked_msgs;
        found.entries.push_back(entry);
      }
    }
    SK2_PutConference(&conf);
    if (conf.number == kPersonalConf)
      cfg->TotalPersCnt = static_cast<uint16_t>(cfg->TotalPersCnt + conf.num_unread_msgs);
    else if (conf.number != kRepliesConf && conf.number != kNoiseConf)
      cfg->TotalMsgCnt = static_cast<uint16_t>(cfg->TotalMsgCnt + conf.num_unread_msgs);
  }
  if (purge) MB_ScanSummaryKeep(std::move(found));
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
      MB_ScanSummaryChanged();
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
