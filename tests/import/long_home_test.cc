// A home directory of 60 characters, longer than the configuration's
// 32-character directory fields: the built PKTLOAD imports a packet into it
// and the built REPMAKE exports a reply from it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "packet_builder.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "support/pktload_run.h"
#include "support/scratch_dir.h"

namespace {

using packet_test::Message;
using packet_test::Packet_Builder;

TEST(LongHome, ImportAndExport) {
  testing_support::Scratch_Dir scratch{"longhome"};
  ASSERT_LT(scratch.path().size(), 59u);
  const std::string home = scratch.path() + "/" + std::string(59 - scratch.path().size(), 'h');
  ASSERT_EQ(home.size(), 60u);
  ASSERT_EQ(platform::make_directory(home), 0);

  Packet_Builder b;
  b.bbs_id = "LONG";
  b.conference(0, "Main Board");
  Message m;
  m.conference = 0;
  b.add(m);
  const std::string packet = testing_support::Zip_Packet(home, "LONG.QWK", b.files());
  testing_support::Run_Result r = testing_support::Run_Pktload(home, {packet});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(" Main Board: 1 new messages"), std::string::npos) << r.err;

  // A reply of the user, added through the library with the configuration
  // read the way the programs read it.
  std::string old_cwd;
  ASSERT_EQ(platform::current_directory(&old_cwd), 0);
  const char* old_home = std::getenv("SKIMBT");
  const std::string saved_home = old_home ? old_home : "";
  setenv("SKIMBT", (home + "/").c_str(), 1);
  ASSERT_EQ(platform::change_directory(home), 0);
  {
    ASSERT_EQ(Read_ReaderConfig(Var, false), 0) << ReaderConfig_Problem();
    EXPECT_EQ(config::text(Var.Work_Directory), "WORK/");
    LogFile = false;
    ASSERT_EQ(SK2_Init(), 0);
    ASSERT_EQ(SK2_OpenMailbase(), 0);
    auto reply = std::make_unique<t_SK2_Msg>();
    std::memset(reply.get(), 0, sizeof *reply);
    SK2_SetBBS(reply.get(), "LONG");
    SK2_MsgNumber(reply.get(), 1);
    SK2_SKMsgConference(reply.get(), kRepliesConf);
    SK2_MsgTo(reply.get(), "A SENDER", 25);
    std::strcpy(reply->text, "A reply from a long home\n");
    static t_Conf replies;
    EXPECT_EQ(SK2_OpenConference("LONG", &replies, kRepliesConfNumber), 0);
    EXPECT_EQ(SK2_AddMessageToConference(&replies, reply.get()), 0);
    SK2_CloseConference(&replies);
    SK2_CloseMailbase();
    SK2_CloseKbase();
    MB_FreeBBSList();
  }
  platform::change_directory(old_cwd);
  if (old_home) setenv("SKIMBT", saved_home.c_str(), 1);
  else unsetenv("SKIMBT");

  r = testing_support::Run_Program("REPMAKE", home, {"LONG"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(platform::file_exists(home + "/LONG.REP")) << r.err;
}

}  // namespace
