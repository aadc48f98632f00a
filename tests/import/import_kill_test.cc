// A killed import: PKTLOAD is killed with SIGKILL at a random moment of a
// large import, then run again to its end.  That run must open the mail base
// (rebuilding what the kill left damaged), import the packet again, and leave
// files that the store checker finds sound and that hold every message of the
// packet at least once.
//
// A few rounds on a smaller packet by default; MAIL_LONG_TESTS=1 kills a
// 20,000-message import ten times.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "config/reader_vars.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "library_session.h"
#include "packet_builder.h"
#include "platform/dir.h"
#include "store/check.h"
#include "support/pktload_run.h"
#include "support/scratch_dir.h"

namespace {

using packet_test::Message;
using packet_test::Packet_Builder;

constexpr uint16_t kConferences = 5;

Packet_Builder Large_Packet(int count, unsigned seed) {
  std::mt19937 rng(seed);
  Packet_Builder b;
  b.bbs_id = "KILL";
  for (uint16_t c = 0; c < kConferences; ++c) b.conference(c, "Conference " + std::to_string(c));
  Message m;
  for (int n = 1; n <= count; ++n) {
    m.conference = static_cast<uint16_t>(n % kConferences);
    m.number = n;
    m.to = n % 17 == 0 ? "JOHN DOE" : "ALL";
    m.subject = "Subject " + std::to_string(n % 97);
    m.text.assign(200 + rng() % 800, 'a' + static_cast<char>(n % 26));
    m.text += "\n";
    b.add(m);
  }
  return b;
}

// Message numbers stored for the BBS in any of its conferences.
std::set<int32_t> Stored_Numbers(const std::string& home) {
  std::set<int32_t> out;
  Library_Session session(home);
  auto msg = std::make_unique<t_SK2_Msg>();
  for (uint16_t conf = 0; conf < kConferences + 3; ++conf) {
    const uint16_t sk_conf = conf < kConferences ? conf : static_cast<uint16_t>(kPersonalConf + conf - kConferences);
    SK2_NewMsg(msg.get());
    for (int r = SK2_ReadHeader("KILL", msg.get(), kMsgFrom, 0, sk_conf, kMsgIdxNumber); r == 0;
         r = SK2_ReadHeader("KILL", msg.get(), kMsgNext, 0, sk_conf, kMsgIdxNumber)) {
      out.insert(int32_t{msg->Msg_nbr});  // a copy: packed field
    }
  }
  return out;
}

TEST(ImportKill, KilledImportsAreImportedAgainAndTheMailBaseStaysSound) {
  const bool long_run = std::getenv("MAIL_LONG_TESTS") != nullptr;
  const int count = long_run ? 20000 : 1500;
  const int rounds = long_run ? 10 : 3;
  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);

  testing_support::Scratch_Dir scratch{"importkill"};
  const std::string& home = scratch.path();
  const auto files = Large_Packet(count, seed).files();
  const std::string packet = home + "/KILL.QWK";
  // A new packet each time (zip would add to an old one).
  auto zip = [&] {
    platform::remove_file(packet);
    testing_support::Zip_Packet(home, "KILL.QWK", files);
  };

  // A whole run first: how long an import takes here.
  zip();
  const auto start = std::chrono::steady_clock::now();
  testing_support::Run_Result r = testing_support::Run_Pktload(home, {packet});
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(r.code, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);

  for (int round = 0; round < rounds; ++round) {
    const auto at = std::chrono::milliseconds(rng() % (whole.count() + 1));
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at.count()) + " ms of " +
                 std::to_string(whole.count()));
    zip();
    const pid_t pid = testing_support::Start_Pktload(home, {packet});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(at);
    kill(pid, SIGKILL);
    testing_support::Finish_Pktload(home, pid);

    if (!platform::file_exists(packet)) zip();  // the kill came after its end
    r = testing_support::Run_Pktload(home, {packet});
    ASSERT_EQ(r.code, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    for (const char* base : {"MAIL", "AREAS"}) {
      const kb::CheckReport report = kb::check_files(home + "/" + base);
      ASSERT_TRUE(report.ok()) << base << "\n" << report.text();
    }
    const std::set<int32_t> stored = Stored_Numbers(home);
    int missing = 0;
    for (int n = 1; n <= count; ++n) missing += stored.count(n) == 0;
    EXPECT_EQ(missing, 0);
  }
}

}  // namespace
