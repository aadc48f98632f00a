// mailbase_list: shows what a mail base holds, read through the mail-base
// library without changing anything: every BBS (one per .CFG file in the
// home directory) with its conferences in list order, each with the messages
// found in the message file and the counters of its conference record.
//
//   mailbase_list HOME [BBS_ID]
//
// Exit status: 0 listed, 1 the mail base could not be opened, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "mailbase/files.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "platform/dir.h"

namespace {

// Messages filed in one mail-base conference of a BBS.
long Count_Messages(const char* id, uint16_t sk_conf, t_SK2_Msg* msg) {
  long n = 0;
  SK2_NewMsg(msg);
  for (int r = SK2_ReadHeader(id, msg, kMsgFrom, 0, sk_conf, kMsgIdxNumber); r == 0;
       r = SK2_ReadHeader(id, msg, kMsgNext, 0, sk_conf, kMsgIdxNumber)) {
    ++n;
  }
  return n;
}

void List_BBS(const std::string& id, t_SK2_Msg* msg) {
  BBS_Config cfg{};
  if (SK2_ReadBBSConfig(&cfg, id.c_str()) != 0) {
    std::printf("BBS %s: its record cannot be read\n", id.c_str());
    return;
  }
  std::printf("BBS %s: %s (user %s)\n", cfg.BBS_ID, cfg.BBS_Name, cfg.UserName);
  std::printf("  %6s  %-20s  %-6s  %8s  %8s  %8s\n", "number", "conference", "member", "messages", "counted",
              "unread");
  long total = 0;
  static t_Conf conf;  // the store keeps it as its current record
  conf = t_Conf{};
  for (int r = SK2_GetConference(cfg.BBS_ID, &conf, 0, 0, "", 0, kConfIdxRank, kConfNotBelow);
       r == 0 && strncasecmp(conf.BBS_ID, cfg.BBS_ID, sizeof conf.BBS_ID) == 0;
       r = SK2_GetConference(cfg.BBS_ID, &conf, 0, 0, "", 0, kConfIdxRank, kConfNext)) {
    const t_Conf c = conf;
    const long stored = Count_Messages(cfg.BBS_ID, c.number, msg);
    total += stored;
    char number[8];
    if (c.number >= kPersonalConf && c.number <= kNoiseConf) {
      std::snprintf(number, sizeof number, "%d", static_cast<int>(c.number) - 65536);
    } else {
      std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(c.number));
    }
    std::printf("  %6s  %-20s  %-6s  %8ld  %8d  %8d\n", number, c.name, c.member ? "yes" : "no", stored,
                static_cast<int>(c.num_msgs), static_cast<int>(c.num_unread_msgs));
  }
  std::printf("  %ld messages in %u conferences\n", total, static_cast<unsigned>(cfg.nConfs));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: mailbase_list HOME [BBS_ID]\n");
    return 2;
  }
  std::string home = argv[1];
  if (home.back() != '/') home += '/';
  if (platform::change_directory(home) != 0) {
    std::fprintf(stderr, "mailbase_list: cannot enter %s\n", home.c_str());
    return 1;
  }
  setenv("SKIMBT", home.c_str(), 1);
  if (Read_ReaderConfig(Var, false) != 0) {
    std::fprintf(stderr, "mailbase_list: %s\n", Get_String(SK2_errno));
    return 1;
  }
  LogFile = false;
  Var.set_StatusLine(false);  // no status lines: standard output holds the listing only
  if (SK2_Init() != 0 || SK2_OpenMailbase() != 0) {
    std::fprintf(stderr, "mailbase_list: the mail base cannot be opened: %s\n", Get_String(SK2_errno));
    return 1;
  }
  std::vector<std::string> ids;
  if (argc == 3) {
    ids.push_back(argv[2]);
  } else {
    std::vector<std::string> cfgs;
    platform::list_files(home, "*.CFG", &cfgs);
    for (const std::string& f : cfgs) ids.push_back(f.substr(0, f.size() - 4));
  }
  auto msg = std::make_unique<t_SK2_Msg>();
  for (const std::string& id : ids) List_BBS(id, msg.get());
  // Closed without SK2_Exit: nothing is written back.
  SK2_CloseMailbase();
  SK2_CloseKbase();
  MB_FreeBBSList();
  return 0;
}
