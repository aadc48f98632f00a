// Mail-base steps of reading CONTROL.DAT: BBS, special conferences,
// conference reconciliation with the rename dialog, abort notice, purge.
#include "import/bbs_setup.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <utility>

#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/maintenance.h"
#include "mailbase/message_fields.h"
#include "mailbase/reader_link.h"
#include "mailbase/tracked.h"
#include "platform/file.h"
#include "platform/system.h"
#include "ui/dialogs.h"

namespace import {

namespace {

// The text opens with a line break, and Post_Abort_Notice copies it into the message together with
// its terminating NUL.
constexpr const char* kAbortText =
    "\nPlease run PKTLOAD in the interactive mode. Your sysop has either renamed\n"
    "or moved one or more conferences.\n";

}  // namespace

// A nullopt result covers two cases that only *created tells apart: an existing BBS was opened
// (false) or a new one was made (true). It is raised only after SK2_MakeBBS succeeds, so it stays
// false on both exits with 5.
std::optional<int> Open_Or_Create_BBS(BBS_Config* info, const Packet_BBS& header, uint8_t arc_type,
                                      bool* created) {
  *created = false;
  // The header fields go in before the open is tried, so the creation path below starts with them
  // already set.
  MB_SetField(info->BBS_Name, sizeof info->BBS_Name, header.bbs_name);
  MB_SetField(info->Where, sizeof info->Where, header.where);
  MB_SetField(info->Phone, sizeof info->Phone, header.phone);
  MB_SetField(info->SysopName, sizeof info->SysopName, header.sysop_name);

  if (SK2_OpenBBS(info, header.bbs_id.c_str()) == 0) return std::nullopt;

  // A record that exists but cannot be read is not a new BBS: creating one
  // would write over it.
  if (MB_ValidBBSID(info->BBS_ID) &&
      platform::file_exists(std::string(SK2_SKDir()) + info->BBS_ID + ".CFG")) {
    // An error code already set is kept; the access error only fills in when the failed open left
    // none.
    if (SK2_errno == 0) SK2_errno = kErrAccessDenied;
    Error();
    return 5;
  }

  info->Packet = 2;
  info->Door = 2;
  info->Max_Msg_Lines = 99;
  info->Msg_Line_Length = 80;
  info->Name_Length = 25;
  info->Subj_Length = 25;
  info->set_Extend_Chars(1);
  info->set_Keep_Non_Member(1);
  info->set_Tagline(1);
  info->Compression_Pgm = arc_type;
  // The age limit of a new BBS comes from the user's configuration, not from the packet.
  info->max_days = Var.max_days;
  MB_SetField(info->Label, sizeof info->Label, "Conference");
  info->set_AddConf(1);
  info->set_DelConf(1);
  info->set_ResetConf(1);
  if (SK2_MakeBBS(info) != 0) {
    Error();
    return 5;
  }
  *created = true;
  return std::nullopt;
}

// The special conferences and the label are set before the packet type is tested, so a BBS turned
// away here has them too. The 0 returned is an exit code that ends the run, unlike nullopt.
std::optional<int> Prepare_BBS(BBS_Config* info) {
  MB_AddSpecialConferences(info);
  MB_SetField(info->Label, sizeof info->Label, "Conference");
  if (info->Packet != 2) {
    Warning("This is not a QWK mail Bulletin Board");
    return 0;
  }
  return std::nullopt;
}

// An empty ask function tests false and is replaced by AskUserTimed, so ask_ can always be called.
// Both pointers are borrowed and must outlive the reconciler.
Conference_Reconciler::Conference_Reconciler(BBS_Config* info, t_Conf* conference, Ask_Function ask)
    : info_(info), conference_(conference), ask_(ask ? std::move(ask) : Ask_Function(AskUserTimed)) {}

void Record_User(BBS_Config* info, const std::string& user_name) {
  const bool sysop_word = strcasecmp(user_name.c_str(), "SYSOP") == 0;
  if (!sysop_word) SK2_SetUserName(info, user_name.c_str(), static_cast<int>(user_name.size()));
  char sysop_name[sizeof info->SysopName];
  // strcasecmp needs terminated text, so the comparison uses a local copy limited to one character
  // less than the field.
  MB_CopyField(sysop_name, sizeof sysop_name, info->SysopName, sizeof sysop_name - 1);
  if (sysop_word || strcasecmp(user_name.c_str(), sysop_name) == 0) info->set_Sysop(1);
}

std::optional<int> Conference_Reconciler::Reconcile(uint16_t packet_number, const std::string& packet_name) {
  // Names are matched and stored by their first 20 characters, with one byte for the terminator: a
  // 26-character packet name loses its last 6.
  char name[21];
  MB_CopyField(name, sizeof name, packet_name.c_str(), 20);
  const int number = packet_number;
  const int check = SK2_CheckConference(info_->BBS_ID, 0, number, name, 0, 2);
  if (check == 1) {
    SK2_AddConference(info_, 0, name, number, 0);
    return std::nullopt;
  }
  if (check == 0) return std::nullopt;

  // The stored record is loaded here because the dialog shows its name and number, and a rename
  // changes it and writes it back.
  SK2_GetConference(info_->BBS_ID, conference_, 0, number, name, 0, kConfIdxNumber, kConfEqual);
  // Answers are positions in "1234", so key 1 gives 0, key 2 gives 1 and key 3 gives 2. Starting
  // at 0 makes a skipped dialog act as a plain rename once rename_all_ is set.
  int answer = 0;
  if (!rename_all_) {
    char stored[sizeof conference_->name];
    MB_CopyField(stored, sizeof stored, conference_->name, sizeof stored - 1);
    // Each line holds 80 characters and a terminator; snprintf cuts longer text.
    char lines[6][81];
    std::snprintf(lines[0], sizeof lines[0], "The mail packet reports conference number %u is named %s",
                  static_cast<unsigned>(packet_number), name);
    std::snprintf(lines[1], sizeof lines[1], "Skimbit has conference number %u listed as %s",
                  static_cast<unsigned>(conference_->number), stored);
    std::snprintf(lines[2], sizeof lines[2], "1. Rename this %-20.20s       ", info_->Label);
    std::snprintf(lines[3], sizeof lines[3], "2. Rename ALL conferences                 ");
    std::snprintf(lines[4], sizeof lines[4], "3. Abort PKTLOAD so you can check CONTROL.DAT");
    std::snprintf(lines[5], sizeof lines[5], "4. Continue without any action            ");
    const char* const question[] = {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], nullptr};
    answer = ask_(question, "1234", Var.StatusDelay);
  }
  switch (answer) {
    case 1:
      rename_all_ = true;
      [[fallthrough]];
    case 0:
      MB_SetField(conference_->name, sizeof conference_->name, name);
      SK2_PutConference(conference_);
      return std::nullopt;
    case 2:
      // The run ends with 1 whether or not the notice could be filed.
      Post_Abort_Notice(*info_);
      return 1;
    default:  // 4, or the time ran out: the stored name stays
      return std::nullopt;
  }
}

int Post_Abort_Notice(const BBS_Config& info) {
  Tracked<t_SK2_Msg> msg = Tracked_New<t_SK2_Msg>("BBSSETUP", __LINE__);
  if (!msg) {
    SK2_errno = kErrNoMemory;
    Error();
    return -1;
  }
  const std::tm now = platform::local_now();
  t_SK2_Msg& m = *msg;
  SK2_NewMsg(&m);
  SK2_SetBBS(&m, info.BBS_ID);
  SK2_MsgNumber(&m, 0);
  SK2_MsgReferNumber(&m, 0);
  SK2_PersonalMsg(&m, 1);
  // tm_year counts from 1900 and tm_mon from 0, so 95 and 0 become 1995 and 1. The returned date
  // value is reused below as the date received.
  const uint16_t today = SK2_MsgDate(&m, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  SK2_MsgTime(&m, now.tm_hour, now.tm_min, now.tm_sec);
  SK2_MsgTo(&m, info.UserName, info.Name_Length);
  SK2_MsgFrom(&m, "PKTLOAD", info.Name_Length);
  SK2_MsgSubject(&m, " ** Message from PKTLOAD **", info.Subj_Length);
  SK2_MsgType(&m, 0);
  SK2_MsgConference(&m, 0);
  SK2_SKMsgConference(&m, kPersonalConf);
  SK2_MsgEcho(&m, 0);
  SK2_DateRcvd(&m, today);
  std::memcpy(m.text, kAbortText, std::strlen(kAbortText) + 1);
  SK2_MsgSize(&m, 0);

  // The conference record stays the store's current AREAS record after the
  // close, so it lives as long as the run.
  static t_Conf personal;
  // The static record keeps its contents between calls, so it is cleared before each open.
  personal = t_Conf{};
  SK2_OpenConference(info.BBS_ID, &personal, kPersonalConfNumber);
  // The result is held until after the close, so the conference is closed even when adding fails.
  const int r = SK2_AddMessageToConference(&personal, &m);
  SK2_CloseConference(&personal);
  return r == 0 ? 0 : -1;
}

int Purge_Old_Messages(BBS_Config* info) {
  Status(" Searching for old messages ...", 0);
  // The scan's result goes to the caller unchanged.
  return SK2_ScanMessageBase(info, 1, 1);
}

}  // namespace import
