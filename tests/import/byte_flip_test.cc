// Byte flips: a fixed-seed run of single-byte changes at random offsets of
// each store file of a real mail base, each followed by PKTLOAD on a good
// packet under a time limit.  No run may end in a sanitizer report or run
// out of time, and afterwards storecheck must find the store sound.  The
// loop is short by default; MAIL_LONG_TESTS=1 makes it long.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "damage_fixture.h"
#include "platform/file.h"

namespace damage {
namespace {

class ByteFlips : public DamageHome {};

TEST_F(ByteFlips, NoFlipCrashesHangsOrLeavesTheStoreUnsound) {
  const bool longRun = std::getenv("MAIL_LONG_TESTS") && std::string(std::getenv("MAIL_LONG_TESTS")) == "1";
  const int flips = longRun ? 300 : 8;
  std::mt19937 rng(20261216);
  for (const char* file : {"MAIL.dat", "MAIL.idx", "AREAS.dat", "AREAS.idx"}) {
    int rebuilt = 0, failedRuns = 0;
    double slowest = 0;
    for (int i = 0; i < flips; ++i) {
      Fresh();
      auto b = Bytes(file);
      ASSERT_FALSE(b.empty());
      size_t off = std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng);
      uint8_t mask = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng));
      b[off] ^= mask;
      Write(file, b);
      SCOPED_TRACE(std::string(file) + " byte " + std::to_string(off) + " ^ " + std::to_string(mask));
      Child_Run r = Run_Pktload(home_, {"-l", Packet()}, 60);
      ASSERT_FALSE(r.timedOut);
      ASSERT_FALSE(r.sanitizer()) << r.err;
      slowest = std::max(slowest, r.seconds);
      if (r.code != 0) ++failedRuns;
      std::string log;
      platform::read_file(Path("SKIMBT.LOG"), &log);
      if (log.find("Rebuild was successful") != std::string::npos) ++rebuilt;
      EXPECT_EQ(Check(home_, "MAIL") + Check(home_, "AREAS"), "") << r.err;
    }
    std::printf("%s: %d flips, %d rebuilt, %d runs ending with an error, slowest run %.2f s\n", file, flips,
                rebuilt, failedRuns, slowest);
  }
}

}  // namespace
}  // namespace damage
