// The scan summary of a BBS, in memory and in its file.
//
// Layout of SCAN.SK2 (little-endian):
//   OFFSET SIZE MEANING
//        0    4 signature "SKSS"
//        4    2 layout version, 1
//        6    2 number of entries n
//        8    8 BBS identifier, padded with zero bytes
//       16    2 reference year the day numbers were computed in
//       18    2 zero
//       20  108 MAIL's close stamp (MAIL.CLN) written at the close after the scan
//      128 20*n the entries, as below
//  128+20n    2 CRC-16 of all bytes before it (initial value 0)
// Each entry:
//   OFFSET SIZE MEANING
//        0    2 conference number (-3 is 65533)
//        2    2 num_msgs
//        4    2 num_unread_msgs
//        6    2 marked_msgs
//        8    1 max_days of the conference when the entry was made
//        9    1 bit 0 delunread, bit 1 a message goes whatever its age
//       10    2 zero
//       12    4 highest message number seen
//       16    4 next due: first day (days since 1970-01-01 in the reference
//               year's date window) on which a message goes by its age;
//               0x7FFFFFFF none
#include "mailbase/scan_summary.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "mailbase/bridge.h"
#include "mailbase/close_stamp.h"
#include "mailbase/files.h"
#include "mailbase/reader_link.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "util/bytes.h"
#include "util/crc16.h"
#include "util/dates.h"

namespace {

constexpr char kSignature[4] = {'S', 'K', 'S', 'S'};
constexpr uint16_t kVersion = 1;
constexpr size_t kIdAt = 8, kIdSize = 8, kYearAt = 16, kStampAt = 20, kStampSize = 108;
constexpr size_t kEntriesAt = kStampAt + kStampSize, kEntrySize = 20, kCrcSize = 2;
static_assert(kEntriesAt == 128);
constexpr size_t kMaxEntries = 0xFFFF;
constexpr uint8_t kFlagDelUnread = 1, kFlagAlways = 2;

// What this process knows.
struct State {
  bool enabled = true;
  // MAIL opened on its close stamp and unchanged by this process since:
  // a summary file made with that stamp still holds.
  bool file_holds = false;
  std::string open_stamp;
  // MAIL opened on its close stamp and changed by this process only by the
  // messages it added: the summary files of the BBSes that got none still
  // describe MAIL and take the stamp of this run's close.
  bool others_hold = false;
  std::vector<std::string> touched;  // BBSes with added messages, upper case
  // The summary made by this process's last scan, kept up to date.
  bool kept = false;
  MB_ScanSummary summary;
  // The summary read from the file, for the scan that asked for it.
  MB_ScanSummary loaded;
  MB_ScanCounts counts;
};

State& state() {
  static State s;
  return s;
}

void put_i32(uint8_t* p, int32_t v) { util::put32(p, static_cast<uint32_t>(v)); }

bool same_id(const std::string& a, const char* b) { return a == b; }

}  // namespace

std::string MB_ScanSummaryPath(const char* id) { return std::string(SK2_SKDir()) + id + "/" + kScanSummaryFile; }

std::string MB_EncodeScanSummary(const MB_ScanSummary& s) {
  if (s.entries.size() > kMaxEntries || s.stamp.size() != kStampSize || s.bbs_id.size() > kIdSize) return {};
  std::string out(kEntriesAt + kEntrySize * s.entries.size() + kCrcSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  std::memcpy(p, kSignature, sizeof kSignature);
  util::put16(p + 4, kVersion);
  util::put16(p + 6, static_cast<uint16_t>(s.entries.size()));
  std::memcpy(p + kIdAt, s.bbs_id.data(), s.bbs_id.size());
  util::put16(p + kYearAt, static_cast<uint16_t>(s.reference_year));
  std::memcpy(p + kStampAt, s.stamp.data(), kStampSize);
  uint8_t* e = p + kEntriesAt;
  for (const MB_ScanEntry& x : s.entries) {
    util::put16(e, x.number);
    util::put16(e + 2, static_cast<uint16_t>(x.num_msgs));
    util::put16(e + 4, static_cast<uint16_t>(x.num_unread_msgs));
    util::put16(e + 6, static_cast<uint16_t>(x.marked_msgs));
    e[8] = x.max_days;
    e[9] = static_cast<uint8_t>((x.delunread ? kFlagDelUnread : 0) | (x.always ? kFlagAlways : 0));
    util::put32(e + 12, x.high_reply);
    put_i32(e + 16, x.next_due);
    e += kEntrySize;
  }
  util::put16(e, crc16_long(p, out.size() - kCrcSize, 0));
  return out;
}

bool MB_DecodeScanSummary(const std::string& bytes, MB_ScanSummary* s) {
  if (bytes.size() < kEntriesAt + kCrcSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = util::get16(p + 6);
  if (std::memcmp(p, kSignature, sizeof kSignature) != 0 || util::get16(p + 4) != kVersion ||
      bytes.size() != kEntriesAt + kEntrySize * n + kCrcSize ||
      util::get16(p + bytes.size() - kCrcSize) != crc16_long(p, bytes.size() - kCrcSize, 0)) {
    return false;
  }
  MB_ScanSummary out;
  out.bbs_id.assign(reinterpret_cast<const char*>(p + kIdAt), strnlen(reinterpret_cast<const char*>(p + kIdAt), kIdSize));
  out.reference_year = util::get16(p + kYearAt);
  out.stamp.assign(reinterpret_cast<const char*>(p + kStampAt), kStampSize);
  const uint8_t* e = p + kEntriesAt;
  for (size_t i = 0; i < n; ++i, e += kEntrySize) {
    MB_ScanEntry x;
    x.number = util::get16(e);
    x.num_msgs = static_cast<int16_t>(util::get16(e + 2));
    x.num_unread_msgs = static_cast<int16_t>(util::get16(e + 4));
    x.marked_msgs = static_cast<int16_t>(util::get16(e + 6));
    x.max_days = e[8];
    x.delunread = (e[9] & kFlagDelUnread) != 0;
    x.always = (e[9] & kFlagAlways) != 0;
    x.high_reply = util::get32(e + 12);
    x.next_due = static_cast<int32_t>(util::get32(e + 16));
    out.entries.push_back(x);
  }
  *s = std::move(out);
  return true;
}

void MB_ScanSummaryMailOpened() {
  State& st = state();
  st.kept = false;
  st.file_holds = KBase_OpenedOnStamp(mail.fileName, &st.open_stamp);
  st.others_hold = st.file_holds;
  st.touched.clear();
}

namespace {

std::string upper_id(const char* id) {
  std::string u(id);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The summary files of the other BBSes (one per <ID>.CFG in the home) that
// were made with the stamp MAIL opened on and whose BBS got no message in
// this run are given the new stamp; any that cannot be rewritten goes.
void restamp_others(const State& st, const std::string& stamp) {
  std::vector<std::string> configs;
  if (platform::list_files(SK2_SKDir(), "*.CFG", &configs) != 0) return;
  for (const std::string& name : configs) {
    const std::string id = name.substr(0, name.size() - 4);
    if (id.empty() || id.size() > kIdSize || id.find_first_of("/\\") != std::string::npos) continue;
    if (st.kept && upper_id(id.c_str()) == upper_id(st.summary.bbs_id.c_str())) continue;
    const std::string path = MB_ScanSummaryPath(id.c_str());
    std::string bytes;
    MB_ScanSummary s;
    if (platform::read_file(path, &bytes) != 0 || !MB_DecodeScanSummary(bytes, &s) ||
        s.stamp != st.open_stamp) {
      continue;
    }
    if (std::find(st.touched.begin(), st.touched.end(), upper_id(s.bbs_id.c_str())) != st.touched.end()) continue;
    s.stamp = stamp;
    bytes = MB_EncodeScanSummary(s);
    if (bytes.empty() || platform::write_file_atomic(path, bytes.data(), bytes.size()) != 0) {
      platform::remove_file(path);
    }
  }
}

}  // namespace

void MB_ScanSummaryMailClosed(int rc) {
  State& st = state();
  st.file_holds = false;
  // Only with the stamp this close wrote: anything else and a summary
  // would describe a pair nobody can recognise.
  std::string stamp;
  const bool stamped = rc == 0 && MB_CloseStampMatches(mail.fileName, &stamp);
  if (stamped && st.others_hold && st.enabled && stamp != st.open_stamp) restamp_others(st, stamp);
  st.others_hold = false;
  if (!st.kept) return;
  st.kept = false;
  const std::string path = MB_ScanSummaryPath(st.summary.bbs_id.c_str());
  if (!stamped) {
    platform::remove_file(path);
    return;
  }
  st.summary.stamp = stamp;
  const std::string bytes = MB_EncodeScanSummary(st.summary);
  if (bytes.empty() || platform::write_file_atomic(path, bytes.data(), bytes.size()) != 0) {
    platform::remove_file(path);
  }
}

void MB_ScanSummaryChanged() {
  State& st = state();
  st.file_holds = false;
  st.others_hold = false;
  st.kept = false;
}

// A message added: its conference's entry counts it as the walk would, and
// learns when it grows old enough to go.
void MB_ScanSummaryAdded(const t_SK2_Msg* msg) {
  State& st = state();
  st.file_holds = false;
  char id[sizeof msg->BBS + 1] = {};
  std::memcpy(id, msg->BBS, sizeof msg->BBS);
  const std::string upper = upper_id(id);
  if (std::find(st.touched.begin(), st.touched.end(), upper) == st.touched.end()) st.touched.push_back(upper);
  if (!st.kept) return;
  if (strcasecmp(id, st.summary.bbs_id.c_str()) != 0) return;  // another BBS's messages
  if (!same_id(st.summary.bbs_id, id)) {
    MB_ScanSummaryChanged();  // the same BBS spelt otherwise: take no chances
    return;
  }
  for (MB_ScanEntry& e : st.summary.entries) {
    if (e.number != msg->SK_Conf) continue;
    const bool read = msg->Rdr_Read() || msg->Rdr_NewlyRead();
    const bool kept = msg->Rdr_Save() || msg->Rdr_Marked();
    e.num_msgs = static_cast<int16_t>(e.num_msgs + 1);
    if (msg->Rdr_Marked()) e.marked_msgs = static_cast<int16_t>(e.marked_msgs + 1);
    if (!read) e.num_unread_msgs = static_cast<int16_t>(e.num_unread_msgs + 1);
    if (static_cast<uint32_t>(msg->Msg_nbr) > e.high_reply) e.high_reply = static_cast<uint32_t>(msg->Msg_nbr);
    if (msg->Rdr_Delete() && !kept) e.always = true;
    const bool ages = !kept && (read || e.delunread) && !(msg->SK_Conf == kRepliesConf && !msg->Rdr_Exported());
    if (ages) {
      if (msg->date_rcvd == 0) {
        e.always = true;
      } else {
        const long due = Packed_Day_Number(msg->date_rcvd, st.summary.reference_year) + e.max_days + 1;
        if (due < e.next_due) e.next_due = static_cast<int32_t>(due);
      }
    }
    return;
  }
}

const MB_ScanSummary* MB_ScanSummaryFor(const char* id, int reference_year) {
  State& st = state();
  if (!st.enabled) return nullptr;
  if (st.kept) {
    return same_id(st.summary.bbs_id, id) && st.summary.reference_year == reference_year ? &st.summary : nullptr;
  }
  if (!st.file_holds) return nullptr;
  std::string bytes;
  MB_ScanSummary s;
  if (platform::read_file(MB_ScanSummaryPath(id), &bytes) != 0 || !MB_DecodeScanSummary(bytes, &s) ||
      !same_id(s.bbs_id, id) || s.reference_year != reference_year || s.stamp != st.open_stamp) {
    return nullptr;
  }
  st.loaded = std::move(s);
  return &st.loaded;
}

void MB_ScanSummaryKeep(MB_ScanSummary s) {
  State& st = state();
  st.file_holds = false;
  if (!st.enabled) return;
  st.summary = std::move(s);
  st.kept = true;
}

void MB_ScanSummaryEnable(bool on) { state().enabled = on; }
bool MB_ScanSummaryEnabled() { return state().enabled; }
MB_ScanCounts& MB_LastScanCounts() { return state().counts; }
