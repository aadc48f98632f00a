// A home directory with a real mail base made by the tools (two BBSes with
// conferences and messages), copied afresh for every case, and PKTLOAD run
// over it as a child under a time limit (and, when asked, a file size limit
// that stands in for a full disk).  Records are counted per BBS straight
// from the data files, without the store code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/reader_vars.h"

namespace damage {

struct Child_Run {
  int code = -1;          // exit code, 128 + signal, or -2 after the time limit
  bool timedOut = false;
  double seconds = 0;
  std::string out, err;
  bool sanitizer() const {
    return err.find("AddressSanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos ||
           err.find("LeakSanitizer") != std::string::npos;
  }
};

// Runs PKTLOAD in home with SKIMBT=home/ and the arguments; fileSizeLimit
// (bytes, 0 = none) makes writes past it fail as on a full disk.
Child_Run Run_Pktload(const std::string& home, const std::vector<std::string>& args, double timeLimit,
                uint64_t fileSizeLimit = 0);

// CONTROL.DAT of a BBS: line 5 carries the identifier as given, line 11 the
// conference count less one; conferences 1 "General" and 7 "Trading".
std::string Control(const std::string& line5, const std::string& count = "1");

// Zips files into dir/name; returns its path.
std::string Zip(const std::string& dir, const std::string& name, const std::map<std::string, std::string>& files);

// Active records per BBS identifier: MAIL from its blocks (identifier at
// offset 244 of the message header), AREAS from its 59-byte records
// (identifier at offset 0).
std::map<std::string, int> Count_Mail(const std::string& home);
std::map<std::string, int> Count_Areas(const std::string& home);

// storecheck with the pair's definition: the problems found, one per line.
std::string Check(const std::string& home, const std::string& base);

// Every regular file under dir with its size and contents' hash, for "nothing
// was written or deleted here".
std::map<std::string, std::string> Snapshot(const std::string& dir, bool recurse);

class DamageHome : public ::testing::Test {
 public:  // rows of the tables reach the home through a pointer
  // The golden home, made once: CONFIG.SK2 from a first run, BBSes ALPHA and
  // BETA imported from packets, then kMessages messages each filed into a
  // member conference through the mail base.
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;


  // The home again as the golden one (its configuration naming it).
  void Fresh();
  std::string Path(const std::string& name) const { return home_ + "/" + name; }
  std::vector<uint8_t> Bytes(const std::string& name) const;
  void Write(const std::string& name, const std::vector<uint8_t>& b) const;
  // Changes one field of the home's configuration (written with a valid CRC).
  void Configure(const std::function<void(Reader_Vars&)>& change) const;
  // The good packet of BBS ALPHA.
  std::string Packet(const std::string& control = "") const;

  static constexpr int kMessages = 260;
  static std::string golden_;     // the home made once
  static std::string goldenRoot_;
  std::string root_;              // scratch root of this case; home_ is root_/home
  std::string home_;
};

}  // namespace damage
