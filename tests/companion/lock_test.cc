// Programs started at once on the same home: the mail base's lock makes the
// second one wait, or refuse with a clear message when told not to wait,
// and nothing written by either is lost.
#include <chrono>
#include <set>
#include <thread>

#include "support/mbtool_fixture.h"
#include "mailbase/lock.h"
#include "platform/lock.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits until a started program says on standard error that it waits for
// the mail base (it then holds nothing and can go on once the lock is free).
bool Says_It_Waits(const Started_Program& p) {
  for (int i = 0; i < 600; ++i) {
    std::string err;
    platform::read_file(p.err_path(), &err);
    if (Has(err, "is in use by another program; waiting")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class MbtoolLock : public MbtoolTest {
 protected:
  // The lock as another program holds it.
  void Hold() { ASSERT_EQ(other_.try_lock(home_ + kMailbaseLockName, platform::LockKind::Exclusive), 0); }
  void Release() { other_.unlock(); }
  Started_Program Start_Mbtool(const std::vector<std::string>& args, const std::string& input) {
    return Start_Program("mbtool", args, "/", {{"SKIMBT", home_}, {"SKMBT", ""}}, &input);
  }
  platform::File_Lock other_;
};

TEST_F(MbtoolLock, RefusesAtOnceWhenToldNotToWait) {
  Hold();
  const auto before = Snapshot();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--no-wait", "reply", "TEST", "1", "10"}, {"--no-wait", "list"},
        {"--wait", "0", "join", "TEST", "2"}}) {
    Child_Result r = Mbtool_In(args, "text\n");
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_TRUE(Has(r.err, "is in use by another program (PKTLOAD, REPMAKE or mbtool); try again later")) << r.err;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(MbtoolLock, WaitsForTheOtherProgram) {
  Hold();
  Started_Program p = Start_Mbtool({"--wait", "-1", "reply", "TEST", "1", "10"}, "late but whole\n");
  ASSERT_TRUE(Says_It_Waits(p));
  Release();
  Child_Result r = Finish_Program(p);
  EXPECT_EQ(r.code, 0) << r.err;
  const auto replies = Messages(kRepliesConf);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(std::string(replies[0].text), "late but whole\n");
}

TEST_F(MbtoolLock, WritersStartedTogetherLoseNothing) {
  std::vector<Started_Program> started;
  for (int i = 0; i < 4; ++i)
    started.push_back(Start_Mbtool({"--wait", "-1", "post", "TEST", "1", "--subject", "n" + std::to_string(i)},
                                   "text " + std::to_string(i) + "\n"));
  for (const auto& p : started) {
    Child_Result r = Finish_Program(p);
    EXPECT_EQ(r.code, 0) << r.err;
  }
  const auto replies = Messages(kRepliesConf);
  ASSERT_EQ(replies.size(), 4u);
  std::set<std::string> subjects;
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(+replies[i].Msg_nbr, static_cast<int>(i) + 1);
    subjects.insert(replies[i].Subj);
  }
  EXPECT_EQ(subjects, (std::set<std::string>{"n0", "n1", "n2", "n3"}));
  EXPECT_EQ(+Bbs().Rep_Cnt, 4u);
}

TEST_F(MbtoolLock, PktloadWaitsForTheMailBase) {
  const std::string packet = home_ + "DEMO.QWK";
  std::string demo;
  ASSERT_EQ(platform::read_file(std::string(MAIL_SOURCE_DIR) + "/examples/DEMO.QWK", &demo), 0);
  ASSERT_EQ(platform::write_file_atomic(packet, demo.data(), demo.size()), 0);
  Hold();
  Started_Program p = Start_Program("PKTLOAD", {packet}, home_, {{"SKIMBT", home_}, {"SKMBT", ""}});
  ASSERT_TRUE(Says_It_Waits(p));
  // Nothing of the import happened while it waited.
  EXPECT_FALSE(std::filesystem::exists(home_ + "DEMO.CFG"));
  Release();
  Child_Result r = Finish_Program(p);
  EXPECT_EQ(r.code, 0) << r.err;
  Child_Result list = Mbtool({"list"});
  EXPECT_TRUE(Has(list.out, "DEMO") && Has(list.out, "TEST")) << list.out;
}

}  // namespace

namespace {

TEST_F(MbtoolLock, RepmakeWaitsForTheMailBase) {
  ASSERT_EQ(Mbtool_In({"reply", "TEST", "1", "10"}, "sent after the wait\n").code, 0);
  Hold();
  Started_Program p = Start_Program("REPMAKE", {"TEST"}, home_, {{"SKIMBT", home_}, {"SKMBT", ""}});
  ASSERT_TRUE(Says_It_Waits(p));
  // The reply is not exported while it waits.
  EXPECT_FALSE(Messages(kRepliesConf).at(0).Rdr_Exported());
  Release();
  Child_Result r = Finish_Program(p);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Messages(kRepliesConf).at(0).Rdr_Exported());
}

}  // namespace
