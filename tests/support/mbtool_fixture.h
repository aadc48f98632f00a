// Fixture: a scratch home directory holding a mail base made through the
// library (one BBS with ordinary and special conferences and a few
// messages), closed again so that mbtool, run as a child program, finds it
// as the packet tools leave it.  Helpers run mbtool and reopen the mail
// base to look at what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_type.h"
#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "support/home.h"
#include "support/pktload_run.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "platform/file.h"
#include "store/check.h"
#include "util/dates.h"

struct Child_Result {
  int code = -1;
  std::string out;
  std::string err;
};

// A program of the build (or one given by its absolute path) started with
// args, standard input from the given text (none: /dev/null), in directory
// cwd, with the environment changes given (an empty value unsets).
struct Started_Program {
  pid_t pid = -1;
  std::string io;  // directory of its standard input, output and error
  std::string err_path() const { return io + "/err"; }
};

inline Started_Program Start_Program(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& cwd, const std::map<std::string, std::string>& env,
                                     const std::string* input = nullptr) {
  Started_Program p;
  char tmpl[] = "/tmp/mbtool_io_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return p;
  p.io = tmpl;
  const std::string in_path = p.io + "/in", out_path = p.io + "/out", err_path = p.io + "/err";
  if (input) platform::write_file_atomic(in_path, input->data(), input->size());
  const std::string binary = program[0] == '/' ? program : testing_support::Test_Binary(program);
  p.pid = testing_support::Start_Child({binary, args, cwd, env, input ? in_path : "", out_path, err_path});
  return p;
}

// Waits for a started program; its exit code and output.
inline Child_Result Finish_Program(const Started_Program& p) {
  Child_Result r;
  if (p.pid < 0) return r;
  r.code = testing_support::Wait_Child(p.pid);
  platform::read_file(p.io + "/out", &r.out);
  platform::read_file(p.io + "/err", &r.err);
  std::error_code ec;
  std::filesystem::remove_all(p.io, ec);
  return r;
}

inline Child_Result Run_Program(const std::string& program, const std::vector<std::string>& args,
                                const std::string& cwd, const std::map<std::string, std::string>& env,
                                const std::string* input = nullptr) {
  return Finish_Program(Start_Program(program, args, cwd, env, input));
}

class MbtoolTest : public HomeTest {
 protected:
  static constexpr const char* kId = "TEST";

  void SetUp() override {
    HomeTest::SetUp();
    // A configuration as the reader writes it, with this home in it.
    Var = Reader_Vars{};
    ASSERT_TRUE(Cheat_Config(Var));
    ASSERT_TRUE(config::set_text(Var.SK_Directory, home_));
    ASSERT_TRUE(config::set_text(Var.Work_Directory, home_ + "WORK/"));
    Var.max_days = 30;
    LogFile = false;
    Open();
    BBS_Config cfg{};
    std::strcpy(cfg.BBS_ID, kId);
    std::strcpy(cfg.BBS_Name, "Test BBS");
    std::strcpy(cfg.UserName, "JOHN DOE");
    cfg.Packet = 2;
    cfg.Compression_Pgm = METHOD_ZIP;  // REPMAKE packs with zip
    cfg.Name_Length = 25;
    cfg.Subj_Length = 25;
    cfg.set_AddConf(1);
    cfg.set_DelConf(1);
    cfg.set_ResetConf(1);
    cfg.set_RtnRcpt(1);
    ASSERT_EQ(SK2_MakeBBS(&cfg), 0);
    Add_Conf(&cfg, 1, "General", 1, 0);
    Add_Conf(&cfg, 2, "Elsewhere", 0, 0);
    Add_Conf(&cfg, 3, "Echo Net", 1, 1);
    cfg_ = cfg;
    File(1, 10, "ALICE", "JOHN DOE", "Hello there", "Hi John,\nFrom the start.\n", true);
    File(1, 11, "BOB", "ALL", "Re: Hello there", "\x1b[1;31mRed\x1b[0m text \x84\n", false);
    // The personal conference gathers two messages numbered 500 (the second
    // one filed with DupNumber 1: the addressee index holds no conference).
    File(1, 500, "CAROL", "JOHN DOE", "Mine", "one\n", false, kPersonalConf);
    File(3, 500, "DAVE", "JOHN DOE", "Mine too", "two\n", false, kPersonalConf);
    SK2_CloseBBS(&cfg_);
    Close();
  }

  void TearDown() override {
    for (const char* base : {"MAIL", "AREAS"}) {
      const kb::CheckReport report = kb::check_files(home_ + base);
      EXPECT_TRUE(report.ok()) << base << "\n" << report.text();
    }
    HomeTest::TearDown();
  }

  void Open() {
    ASSERT_EQ(SK2_Init(), 0);
    ASSERT_EQ(SK2_OpenMailbase(), 0);
  }
  void Close() {
    SK2_Exit();
    MB_FreeBBSList();
  }

  void Add_Conf(BBS_Config* cfg, int number, const char* name, int member, uint16_t network) {
    char buf[21] = {};
    std::strncpy(buf, name, 20);
    ASSERT_EQ(SK2_AddConference(cfg, member, buf, number, 0), 0);
    t_Conf c{};
    ASSERT_EQ(SK2_OpenConference(cfg->BBS_ID, &c, number), 0);
    SK2_SetNetwork(&c, network);
    ASSERT_EQ(SK2_PutConference(&c), 0);
  }

  void File(uint16_t conf, int32_t number, const char* from, const char* to, const char* subject, const char* text,
            bool is_private, uint16_t sk_conf = 0) {
    auto m = std::make_unique<t_SK2_Msg>();
    std::memset(m.get(), 0, sizeof *m);
    SK2_SetBBS(m.get(), kId);
    SK2_MsgConference(m.get(), conf);
    SK2_SKMsgConference(m.get(), sk_conf ? sk_conf : conf);
    SK2_MsgNumber(m.get(), number);
    SK2_MsgFrom(m.get(), from, 45);
    SK2_MsgTo(m.get(), to, 45);
    SK2_MsgSubject(m.get(), subject, 50);
    SK2_MsgPrivate(m.get(), is_private);
    SK2_MsgDate(m.get(), 1993, 6, 22);
    SK2_MsgTime(m.get(), 14, 5, 0);
    SK2_DateRcvd(m.get(), SK2_GetDate());
    std::strcpy(m->text, text);
    SK2_MsgSize(m.get(), static_cast<uint16_t>(std::strlen(text)));
    t_Conf c{};
    ASSERT_EQ(SK2_OpenConference(kId, &c, conf), 0);
    // As the import does: a key already taken gets the next DupNumber.
    int r;
    while ((r = SK2_AddMessageToConference(&c, m.get())) != 0 && SK2_errno == kErrKeyExists) ++m->DupNumber;
    ASSERT_EQ(r, 0);
    SK2_CloseConference(&c);
  }

  // Runs mbtool from a directory other than the home; the home comes from
  // SKIMBT.
  Child_Result Mbtool(const std::vector<std::string>& args, const std::string* input = nullptr) {
    return Run_Program("mbtool", args, "/", {{"SKIMBT", home_}, {"SKMBT", ""}}, input);
  }
  Child_Result Mbtool_In(const std::vector<std::string>& args, const std::string& text) {
    return Mbtool(args, &text);
  }

  // Every message of a mail-base conference, whole, through the library.
  std::vector<t_SK2_Msg> Messages(uint16_t sk_conf) {
    std::vector<t_SK2_Msg> out;
    Open();
    auto m = std::make_unique<t_SK2_Msg>();
    std::vector<std::pair<uint16_t, std::pair<int32_t, uint16_t>>> keys;
    SK2_NewMsg(m.get());
    for (int r = SK2_ReadHeader(kId, m.get(), kMsgFrom, 0, sk_conf, kMsgIdxNumber); r == 0;
         r = SK2_ReadHeader(kId, m.get(), kMsgNext, 0, sk_conf, kMsgIdxNumber))
      keys.push_back({uint16_t{m->Conf_nbr}, {int32_t{m->Msg_nbr}, uint16_t{m->DupNumber}}});
    for (const auto& k : keys) {
      SK2_NewMsg(m.get());
      m->Conf_nbr = k.first;
      m->DupNumber = k.second.second;
      EXPECT_EQ(SK2_ReadMessage(kId, m.get(), kMsgFrom, k.second.first, sk_conf, kMsgIdxNumber), 0);
      out.push_back(*m);
    }
    Close();
    return out;
  }

  BBS_Config Bbs() {
    BBS_Config cfg{};
    std::string data;
    EXPECT_EQ(platform::read_file(home_ + kId + ".CFG", &data), 0);
    if (data.size() == sizeof cfg) std::memcpy(&cfg, data.data(), sizeof cfg);
    return cfg;
  }

  // Every file of the home directory and its bytes.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_)) {
      if (!e.is_regular_file()) continue;
      std::string data;
      platform::read_file(e.path().string(), &data);
      files[e.path().string()] = data;
    }
    return files;
  }

  BBS_Config cfg_{};
};
