// The mail base as mbtool sees it: the home directory found as the packet
// tools find it, the lock shared with them, the store files opened for
// reading only or for writing, and the look-ups every command needs (BBS,
// conference, message) with their distinct failures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mailbase/lock.h"
#include "mailbase/records.h"

namespace companion {

// Exit codes of mbtool.
enum Exit_Code : int {
  kExitOk = 0,
  kExitFailure = 1,       // the mail base or a file could not be read or written
  kExitUsage = 2,         // wrong command line
  kExitNoBBS = 3,         // unknown BBS
  kExitNoConference = 4,  // unknown conference (or one that cannot take the request)
  kExitNoMessage = 5,     // unknown message, bulletin or news file
  kExitAmbiguous = 6,     // a message number that names more than one message
  kExitBusy = 7,          // another program holds the mail base
  kExitRefused = 8,       // what the user gave does not fit: nothing was written
  kExitDamaged = 9,       // the store checker found problems
};

// How a command fails: its exit code and the message for the user.
struct Tool_Error : std::runtime_error {
  Tool_Error(int exit_code, const std::string& message) : std::runtime_error(message), code(exit_code) {}
  int code;
};

// The fields that name one message in its conference (index 1 of MAIL).
struct Msg_Key {
  uint16_t sk_conf = 0;   // mail-base conference
  uint16_t conf_nbr = 0;  // conference on the BBS
  int32_t number = 0;
  uint16_t dup = 0;
};

// Optional narrowing of a message number when a conference holds more than
// one message with it (the personal conference gathers several).
struct Msg_Filter {
  std::optional<uint16_t> origin;  // Conf_nbr
  std::optional<uint16_t> dup;     // DupNumber
};

class Mail_Base {
 public:
  // Reads the configuration (home: SKIMBT, else SKMBT, else the current
  // directory; the file's own SK_Directory counts as the tools take it) and
  // changes into the home directory, where the store files live.
  explicit Mail_Base(int wait_seconds);
  ~Mail_Base();
  Mail_Base(const Mail_Base&) = delete;
  Mail_Base& operator=(const Mail_Base&) = delete;

  const std::string& home() const { return home_; }
  // A path the user gave, taken from the directory mbtool was started in.
  std::string user_path(const std::string& path) const;

  // The lock of the mail base only (commands that work on files).
  void lock(MB_LockMode mode);
  // The lock, the store, MAIL and AREAS (read only for Read) and the BBS
  // list.  A home without a mail base is an error.
  void open(MB_LockMode mode);

  // The BBS record of an identifier (any letter case).
  BBS_Config bbs(const std::string& id);
  // The conference of an argument: a number (-4, -3, -2 for the special
  // conferences) or one of the words personal, replies, noise.
  t_Conf conference(const BBS_Config& bbs, const std::string& arg);
  // Every conference of a BBS in the reader's list order.
  std::vector<t_Conf> conferences(const char* id);
  // Message headers of one mail-base conference in number order; f returns
  // false to stop.  f must not read MAIL itself.
  void walk(const char* id, uint16_t sk_conf, const std::function<bool(const t_SK2_Msg&)>& f);
  // The message with this number in conf (unknown: kExitNoMessage; several:
  // kExitAmbiguous naming them).
  Msg_Key find(const char* id, const t_Conf& conf, int32_t number, const Msg_Filter& filter = {});
  // Reads a whole message (header and text) into msg.
  void read(const char* id, const Msg_Key& key, t_SK2_Msg* msg);
  // Rewrites a message read with read() (flags changed, key fields kept).
  void rewrite(t_SK2_Msg* msg);
  // Writes the BBS record and its BBS-list entry.
  void save_bbs(BBS_Config* cfg);
  // Path of a file of the BBS's own directory.
  std::string bbs_file(const BBS_Config& bbs, const std::string& name) const;

 private:
  int wait_seconds_;
  std::string home_;
  std::string start_dir_;
  bool store_started_ = false;
  bool files_open_ = false;
  std::unique_ptr<t_SK2_Msg> walk_buf_;
};

// Parses a decimal number within [lo, hi]; nothing for anything else.
std::optional<long> Parse_Number(const std::string& text, long lo, long hi);
// A packed date and time as "YYYY-MM-DD HH:MM" ("" for a zero date).
std::string Date_Text(uint16_t date, uint16_t time);
// A conference number as the user writes it (-4, -3, -2 for the special ones).
int Conf_Number(uint16_t stored);

}  // namespace companion
