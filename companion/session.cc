// The mail base of mbtool: home, lock, store files and look-ups.
#include "companion/session.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/bbslist.h"
#include "mailbase/conferences.h"
#include "mailbase/errors.h"
#include "mailbase/files.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "mailbase/readonly.h"
#include "mailbase/reader_link.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "store/rebuild.h"
#include "ui/console.h"
#include "util/dates.h"

namespace companion {

namespace {

// Gives a command its view of the mail base, from finding the home directory to writing records
// back. The constructor reads the configuration and changes into the home; lock() or open() comes
// next, and the look-ups need open(). These narrow step by step: bbs() gives a record,
// conference() a conference in it, find() a message key and read() the message itself. Failures
// are thrown as Tool_Error with an exit code, often quoting SK2_errno through Error_Text. The
// destructor undoes the stages that were reached. Much of the state, such as BBSList and Var, is
// global rather than held in the object.
std::string Error_Text() { return std::string(Get_String(SK2_errno)) + " (error " + std::to_string(SK2_errno) + ")"; }

// The cast to unsigned char matters: toupper is undefined for the negative values that bytes from
// 0x80 up can have as plain char.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Eleven characters are enough for "-2147483648". The digits are checked by hand because strtol
// would also accept leading blanks and trailing text. "+5" gives 5 and "007" gives 7; an empty
// text or a lone sign gives nothing.
std::optional<long> Parse_Number(const std::string& text, long lo, long hi) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

std::string Date_Text(uint16_t date, uint16_t time) {
  if (date == 0) return "";
  char buf[32];
  // The year is counted from 1900: 96 prints as 1996.
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", 1900 + SK2_GetYear(date), SK2_GetMonth(date),
                SK2_GetDay(date), SK2_GetHours(time), SK2_GetMinutes(time));
  return buf;
}

// The special conferences are stored at the top of the unsigned range, so 65532 reads as -4.
// Casting every value would turn an ordinary conference 40000 negative.
int Conf_Number(uint16_t stored) { return stored >= kPersonalConf ? static_cast<int16_t>(stored) : stored; }

Mail_Base::Mail_Base(int wait_seconds) : wait_seconds_(wait_seconds), walk_buf_(std::make_unique<t_SK2_Msg>()) {
  // Lines the mail base would show (log lines, dialogs) go to standard
  // error as plain text; the status line stays off, so only real problems
  // are shown.
  Console_Force_Headless(true);
  Console_Start();
  // Stays off until open() for writing takes over the configured setting.
  LogFile = false;
  // The directory mbtool was started in, before any change into the home.
  static std::string start_dir;
  // Kept once per process: a second Mail_Base would otherwise find the home directory here,
  // because the first one has changed into it.
  if (start_dir.empty()) {
    if (int err = platform::current_directory(&start_dir); err != 0)
      throw Tool_Error(kExitFailure, std::string("cannot tell the current directory: ") + std::strerror(err));
  }
  start_dir_ = start_dir;
  if (Read_ReaderConfig(Var, false) != 0) {
    const std::string why = ReaderConfig_Problem().empty() ? Error_Text() : ReaderConfig_Problem();
    throw Tool_Error(kExitFailure, "cannot read the configuration file CONFIG.SK2: " + why);
  }
  Var.set_StatusLine(false);
  // home_ has to end in a slash, since names are appended to it directly, as in home_ + id +
  // ".CFG".
  home_ = config::directory(Var.SK_Directory);
  if (int err = platform::change_directory(home_); err != 0)
    throw Tool_Error(kExitFailure, "cannot enter the home directory " + home_ + ": " + std::strerror(err));
  // The rebuild of a damaged file talks on standard error and never waits.
  kb::set_rebuild_console({[](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }, [] {}});
}

// The lock is released last, so no other program gets in while files are still being closed. The
// two flags tell how far open() came; the last two calls run in any case.
Mail_Base::~Mail_Base() {
  if (files_open_) SK2_CloseMailbase();
  if (store_started_) SK2_CloseKbase();
  MB_FreeBBSList();
  MB_UnlockMailbase();
}

// Needed because the working directory is now the home. Started in /tmp, "out.mbox" becomes
// "/tmp/out.mbox". "-" gets no special treatment, so a caller that means a standard stream must
// test for it first.
std::string Mail_Base::user_path(const std::string& path) const {
  if (path.empty() || path[0] == '/') return path;
  return platform::join_path(start_dir_, path);
}

void Mail_Base::lock(MB_LockMode mode) {
  // Results other than kMailbaseBusy and kMailbaseNoLock pass as success. In the one tolerated
  // case below, reading goes on without a lock.
  const int r = MB_LockMailbase(mode, wait_seconds_, "mbtool");
  if (r == kMailbaseBusy)
    throw Tool_Error(kExitBusy, "the mail base in " + home_ +
                                    " is in use by another program (PKTLOAD, REPMAKE or mbtool); try again later");
  // A home the user cannot write to and that has no lock file yet can still
  // be read.
  if (r == kMailbaseNoLock && !(mode == MB_LockMode::Read && !platform::file_exists(MB_LockPath())))
    throw Tool_Error(kExitFailure, std::string("cannot lock the mail base (") + MB_LockPath() + "): " + Error_Text());
}

// Each flag is set as soon as its stage succeeds, so a throw further down leaves the destructor
// exactly the right things to close.
void Mail_Base::open(MB_LockMode mode) {
  lock(mode);
  if (!MB_MailbaseExists()) throw Tool_Error(kExitFailure, "there is no mail base in " + home_);
  if (SK2_InitKbase(MB_KbaseBuffers()) != 0)
    throw Tool_Error(kExitFailure, "cannot start the store: " + Error_Text());
  store_started_ = true;
  u_Today = SK2_GetDate();
  if (mode == MB_LockMode::Read) {
    if (MB_OpenMailbaseReadOnly() != 0)
      throw Tool_Error(kExitFailure, "cannot open the mail base: " + Error_Text() +
                                         "; if a program was stopped while writing it, run \"mbtool rebuild\"");
  } else {
    // A missing index is made again by a rebuild, never by creating an
    // empty file pair over the messages.
    IsamFileDef defs[2];
    MB_FillMailDef(&defs[0]);
    MB_FillConfDef(&defs[1]);
    for (const IsamFileDef& def : defs) {
      // A bare file name works here because the constructor has changed into the home directory.
      const std::string idx = std::string(def.fileName) + ".idx";
      if (!platform::file_exists(idx))
        throw Tool_Error(kExitFailure, idx + " is missing; run \"mbtool rebuild\" first");
    }
    LogFile = Var.LogFile();
    if (SK2_OpenMailbase() != 0) {
      // A failed open may have opened one of the two files; an assigned file number shows that,
      // and the destructor then closes it.
      files_open_ = ::mail.assignedFileNumber >= 0 || ::conferences.assignedFileNumber >= 0;
      throw Tool_Error(kExitFailure, "cannot open the mail base: " + Error_Text());
    }
  }
  files_open_ = true;
  // The whole list is read, however small the configured capacity, so
  // writing it back never drops an entry.
  int64_t len = 0;
  if (platform::file_length(std::string(SK2_SKDir()) + "BBSLIST.SK2", &len) == 0) {
    const int64_t entries = len / static_cast<int64_t>(sizeof(t_BBS));
    // The capacity is only raised: 120 entries lift a capacity of 100 to 120, while 20 entries
    // leave it alone. The cap keeps the count within int16_t. This must precede SK2_ReadBBSList.
    if (entries > Var.MaxBBSes) Var.MaxBBSes = static_cast<int16_t>(std::min<int64_t>(entries, INT16_MAX));
  }
  if (SK2_ReadBBSList() < 0) throw Tool_Error(kExitFailure, "cannot read the BBS list: " + Error_Text());
}

BBS_Config Mail_Base::bbs(const std::string& arg) {
  // The upper-case form serves a BBS that has a .CFG file but no list entry. For a listed one the
  // spelling in the list wins, as file names may be case-sensitive.
  std::string id = Upper(arg);
  for (int i = 0; i < nBBSes; ++i) {
    if (strcasecmp(BBSList[i].BBS_ID, arg.c_str()) == 0) {
      id = BBSList[i].BBS_ID;
      break;
    }
  }
  if (!MB_ValidBBSID(id.c_str()) || !platform::file_exists(home_ + id + ".CFG"))
    throw Tool_Error(kExitNoBBS, "unknown BBS \"" + arg + "\" (\"mbtool list\" shows the BBSes of " + home_ + ")");
  BBS_Config cfg{};
  if (SK2_ReadBBSConfig(&cfg, id.c_str()) != 0)
    throw Tool_Error(kExitFailure, "cannot read the record of BBS " + id + ": " + Error_Text());
  return cfg;
}

t_Conf Mail_Base::conference(const BBS_Config& bbs, const std::string& arg) {
  static const struct {
    const char* word;
    int number;
  } kWords[] = {{"personal", kPersonalConfNumber}, {"replies", kRepliesConfNumber}, {"noise", kNoiseConfNumber}};
  std::optional<long> number;
  for (const auto& w : kWords)
    if (strcasecmp(arg.c_str(), w.word) == 0) number = w.number;
  if (!number) number = Parse_Number(arg, kPersonalConfNumber, kPersonalConf - 1);
  // Parse_Number lets -4 to 65531 through, so -1 is the one number left to refuse here.
  if (!number || (*number < 0 && *number > kNoiseConfNumber))
    throw Tool_Error(kExitNoConference, "\"" + arg + "\" is not a conference number");
  t_Conf conf{};
  // A zero result is not enough; the record must also carry this BBS's identifier.
  if (SK2_OpenConference(bbs.BBS_ID, &conf, static_cast<int>(*number)) != 0 ||
      std::strcmp(conf.BBS_ID, bbs.BBS_ID) != 0)
    throw Tool_Error(kExitNoConference, "BBS " + std::string(bbs.BBS_ID) + " has no conference " + arg +
                                            " (\"mbtool confs " + bbs.BBS_ID + "\" lists them)");
  return conf;
}

std::vector<t_Conf> Mail_Base::conferences(const char* id) {
  std::vector<t_Conf> out;
  t_Conf c{};
  // Starts at the first record not below the lowest rank and steps on. The index continues into
  // the next BBS, so a changed BBS_ID ends the list. An identifier without conferences gives an
  // empty vector.
  for (int r = SK2_GetConference(id, &c, 0, 0, "", 0, kConfIdxRank, kConfNotBelow);
       r == 0 && std::strncmp(c.BBS_ID, id, sizeof c.BBS_ID) == 0;
       r = SK2_GetConference(id, &c, 0, 0, "", 0, kConfIdxRank, kConfNext))
    out.push_back(c);
  return out;
}

void Mail_Base::walk(const char* id, uint16_t sk_conf, const std::function<bool(const t_SK2_Msg&)>& f) {
  // One buffer serves the whole walk, and the next header overwrites it. f must copy what it wants
  // to keep, as find() does with its keys.
  t_SK2_Msg* m = walk_buf_.get();
  SK2_NewMsg(m);
  for (int r = SK2_ReadHeader(id, m, kMsgFrom, 0, sk_conf, kMsgIdxNumber); r == 0;
       r = SK2_ReadHeader(id, m, kMsgNext, 0, sk_conf, kMsgIdxNumber)) {
    if (!f(*m)) break;
  }
}

Msg_Key Mail_Base::find(const char* id, const t_Conf& conf, int32_t number, const Msg_Filter& filter) {
  std::vector<Msg_Key> found;
  // Goes through the whole conference even after a hit, since only then is it known whether the
  // number is unique. An unset filter matches anything: if 12 exists with dup 0 and 1, a plain 12
  // is ambiguous and --dup 1 settles it.
  walk(id, conf.number, [&](const t_SK2_Msg& m) {
    if (m.Msg_nbr == number && (!filter.origin || *filter.origin == m.Conf_nbr) &&
        (!filter.dup || *filter.dup == m.DupNumber))
      found.push_back({m.SK_Conf, m.Conf_nbr, m.Msg_nbr, m.DupNumber});
    return true;
  });
  const std::string where = "conference " + std::to_string(Conf_Number(conf.number)) + " of BBS " + id;
  if (found.empty()) throw Tool_Error(kExitNoMessage, "there is no message " + std::to_string(number) + " in " + where);
  if (found.size() > 1) {
    std::string list;
    for (const Msg_Key& k : found)
      list += "\n  --origin " + std::to_string(k.conf_nbr) + " --dup " + std::to_string(k.dup);
    throw Tool_Error(kExitAmbiguous, "message " + std::to_string(number) + " names " + std::to_string(found.size()) +
                                         " messages in " + where + "; choose one with:" + list);
  }
  return found.front();
}

void Mail_Base::read(const char* id, const Msg_Key& key, t_SK2_Msg* msg) {
  SK2_NewMsg(msg);
  // The call below takes only the number and sk_conf as arguments, so the other two key parts are
  // passed in the record, after SK2_NewMsg has reset it.
  msg->Conf_nbr = key.conf_nbr;
  msg->DupNumber = key.dup;
  const int r = SK2_ReadMessage(id, msg, kMsgFrom, key.number, key.sk_conf, kMsgIdxNumber);
  // kMsgFrom may stop at a later message when the wanted one is gone, so the key fields are
  // compared even after success.
  if (r != 0 || msg->Msg_nbr != key.number || msg->Conf_nbr != key.conf_nbr || msg->DupNumber != key.dup)
    throw Tool_Error(kExitFailure, "cannot read message " + std::to_string(key.number) + ": " + Error_Text());
}

void Mail_Base::rewrite(t_SK2_Msg* msg) {
  if (SK2_RewriteHeader(msg) != 0)
    throw Tool_Error(kExitFailure, "cannot rewrite message " + std::to_string(msg->Msg_nbr) + ": " + Error_Text());
}

void Mail_Base::save_bbs(BBS_Config* cfg) {
  // The entry in memory is updated first, but the list file is written only after the record
  // itself. A BBS without a list entry still gets its record saved.
  const bool listed = SK2_UpdateBBSList(cfg) == 0;
  if (SK2_WriteBBSConfig(cfg) != 0)
    throw Tool_Error(kExitFailure, "cannot write the record of BBS " + std::string(cfg->BBS_ID) + ": " + Error_Text());
  if (listed && SK2_WriteBBSList() != 0)
    throw Tool_Error(kExitFailure, "cannot write the BBS list: " + Error_Text());
}

std::string Mail_Base::bbs_file(const BBS_Config& bbs, const std::string& name) const {
  return home_ + bbs.BBS_ID + "/" + name;
}

}  // namespace companion
