// Fuzz target: a store file pair opened, walked and read by the store's own
// code, the way the mail base uses MAIL and AREAS.  The pair is opened
// (OPNIFIL), the data file walked in physical order and every index walked
// forwards and backwards record by record (each record read, fixed part and
// variable part) and key by key, a few keyed searches made, and the pair
// closed; the store is stopped after every input, so nothing carries over.
//
// Input: the first byte chooses what is done (bit 0: the MAIL definition,
// variable-length, else AREAS, fixed-length; bit 1: the pair is rebuilt from
// its data file first; bit 2: the pair is opened through the mail base's
// bridge, which checks, rebuilds or creates it; bit 3: the store is started
// with a small node pool of fixed size, so nodes are written back and read
// again all the time, else with the mail base's growing pool; bit 4: after
// the walks records are added, one rewritten and one deleted, and the first
// index walked again).  The rest is split at its
// first 0xFF 0xFE 0xFD marker into the data file and the index file; without
// a marker there is no index file.
//
// Seeds are pairs made by the store itself:
//   FUZZ_STORE_SEEDS=DIR build-fuzz/fuzz_store_open   writes them into DIR.
// Of what a run's merge adds, the corpus in the repository keeps only the
// inputs of at most 10 KB, so that it stays small.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mailbase/bridge.h"
#include "mailbase/files.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "store/isam.h"
#include "store/rebuild.h"

namespace {

constexpr uint8_t kUseMail = 1;
constexpr uint8_t kRebuildFirst = 2;
constexpr uint8_t kThroughBridge = 4;
constexpr uint8_t kSmallPool = 8;
constexpr uint8_t kChange = 16;
const std::string kMarker = "\xFF\xFE\xFD";

// Steps of one walk at most: a damaged index may link back on itself, and
// the walk (not the store) is what would go round for ever.
constexpr int kMaxSteps = 3000;
// Room for any key of the store (70 bytes and a record position).
constexpr size_t kKeyRoom = 74;
// Largest variable part read.
constexpr unsigned kMaxVarLength = 1u << 20;

// The store is started as the mail base starts it, or with a pool too small
// to grow.
constexpr int kBuffers = 12, kSmallBuffers = 4, kFiles = 15, kNodeSectors = 32;

const std::string& work_dir() {
  static const std::string dir = [] {
    std::string d = "/dev/shm/fuzz_store_open." + std::to_string(getpid()) + "/";
    platform::make_directory(d);
    return d;
  }();
  return dir;
}

struct Pair {
  IsamFileDef def{};
  std::string base;
  bool variable = false;
};

Pair make_pair(bool mail_def) {
  Pair p;
  if (mail_def) MB_FillMailDef(&p.def);
  else MB_FillConfDef(&p.def);
  p.base = work_dir() + p.def.fileName;
  p.def.fileName = p.base.c_str();
  p.variable = (p.def.dataMode & KB_MODE_VARLEN) != 0;
  return p;
}

void quiet_rebuild() {
  kb::set_rebuild_console({[](const std::string&) {}, [] {}});
}

void no_exit(int) {}

// Reads the variable part of the current record the way the mail base does:
// its length, then the whole record into a buffer that holds it.  The buffer
// becomes the store's image of the current record, so it stays as it is
// until the next step.
void read_variable(int datno, std::vector<uint8_t>* var, unsigned fixed) {
  unsigned len = GETVLEN(datno);
  if (len == 0) return;
  const unsigned room = std::min(std::max(len, fixed), kMaxVarLength);
  var->assign(room, 0);
  REDVREC(datno, var->data(), room);
}

// One walk from first to last (or last to first) through file number n, an
// index or, with the data file's number, the records in physical order.
// Keys of records reached are kept for the searches.
void walk_records(const Pair& p, int n, bool forward, std::vector<std::vector<uint8_t>>* keys) {
  const int datno = p.def.assignedFileNumber;
  std::vector<uint8_t> rec(p.def.recordLength);
  std::vector<uint8_t> var;
  int r = forward ? FRSREC(n, rec.data()) : LSTREC(n, rec.data());
  int step = 0;
  for (; r == 0 && step < kMaxSteps; ++step) {
    if (p.variable) read_variable(datno, &var, p.def.recordLength);
    if (keys && n > datno && keys->size() < 3 && step % 7 == 0) {
      std::vector<uint8_t> key(kKeyRoom, 0);
      if (frmkey(n, rec.data(), key.data(), 0) > 0) keys->push_back(key);
    }
    r = forward ? NXTREC(n, rec.data()) : PRVREC(n, rec.data());
  }
  if (std::getenv("FUZZ_STORE_TRACE"))
    std::fprintf(stderr, "file %d %s: %d records, then error %d\n", n, forward ? "forwards" : "backwards", step, r);
}

void walk_keys(int keyno, bool forward) {
  uint8_t out[kKeyRoom];
  uint32_t pos = forward ? FRSKEY(keyno, out) : LSTKEY(keyno, out);
  for (int step = 0; pos != 0 && step < kMaxSteps; ++step)
    pos = forward ? NXTKEY(keyno, out) : PRVKEY(keyno, out);
}

void search(const Pair& p, int keyno, const std::vector<uint8_t>& key) {
  std::vector<uint8_t> rec(p.def.recordLength);
  uint8_t out[kKeyRoom];
  EQLREC(keyno, key.data(), rec.data());
  GTEREC(keyno, key.data(), rec.data());
  LTEREC(keyno, key.data(), rec.data());
  EQLKEY(keyno, key.data());
  GTKEY(keyno, key.data(), out);
  LTKEY(keyno, key.data(), out);
}

void walk_pair(const Pair& p, const uint8_t* data, size_t size) {
  const int datno = p.def.assignedFileNumber;
  walk_records(p, datno, true, nullptr);
  if (!p.variable) walk_records(p, datno, false, nullptr);  // physical order backwards: fixed files only
  for (int i = 0; i < p.def.indexCount; ++i) {
    const int keyno = datno + 1 + i;
    std::vector<std::vector<uint8_t>> keys;
    walk_records(p, keyno, true, &keys);
    walk_records(p, keyno, false, nullptr);
    walk_keys(keyno, true);
    walk_keys(keyno, false);
    // Keys of records found, the lowest and highest keys, and one made of
    // the input's last bytes.
    keys.push_back(std::vector<uint8_t>(kKeyRoom, 0x00));
    keys.push_back(std::vector<uint8_t>(kKeyRoom, 0xFF));
    std::vector<uint8_t> tail(kKeyRoom, 0);
    const size_t take = std::min(size, tail.size());
    std::memcpy(tail.data(), data + size - take, take);
    keys.push_back(tail);
    for (const auto& key : keys) search(p, keyno, key);
  }
}

// Adds three records made from the first one of the first index (new key
// values), rewrites the last one added and deletes it, and walks the first
// index again: the store's inserts, splits and deletes over the tree as the
// input left it.
void change_pair(const Pair& p) {
  const int datno = p.def.assignedFileNumber;
  const unsigned length = p.def.recordLength + (p.variable ? 40u : 0u);
  std::vector<uint8_t> rec(std::max<unsigned>(length, p.def.recordLength), ' ');
  if (p.def.indexCount > 0 && FRSREC(datno + 1, rec.data()) != 0) std::fill(rec.begin(), rec.end(), ' ');
  // A byte of each record's number field (MAIL: Msg_nbr, AREAS: number) and
  // of a name field (MAIL: subject, AREAS: name).
  const size_t number = p.variable ? 2 : 11, name = p.variable ? 98 : 13;
  for (uint8_t i = 0; i < 3; ++i) {
    rec[number] = static_cast<uint8_t>(rec[number] + 0x5B + i);
    rec[name + 1] = static_cast<uint8_t>('a' + i);
    if (rec[0] == 0xFF) rec[0] = 'N';  // a fixed record beginning 0xFF is a deleted one
    if (p.variable) ADDVREC(datno, rec.data(), length);
    else ADDREC(datno, rec.data());
  }
  rec[name] ^= 1;
  if (p.variable) RWTVREC(datno, rec.data(), length);
  else RWTREC(datno, rec.data());
  if (p.variable) DELVREC(datno);
  else DELREC(datno);
  if (p.def.indexCount > 0) walk_records(p, datno + 1, true, nullptr);
}

// Writes a file without the flush to the disk of write_file_atomic: the
// files live in memory (/dev/shm) and are written anew for every input.
bool write_plain(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Writes the pair of one input; false when the input is too short to say
// anything.
bool write_pair(const Pair& p, const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const size_t cut = raw.find(kMarker);
  const std::string dat = raw.substr(0, cut);
  const std::string dat_path = p.base + ".dat", idx_path = p.base + ".idx";
  if (!write_plain(dat_path, dat)) return false;
  if (cut == std::string::npos) {
    platform::remove_file(idx_path);
    return true;
  }
  const std::string idx = raw.substr(cut + kMarker.size());
  return write_plain(idx_path, idx);
}

// ---------------------------------------------------------------------------
// Seeds: pairs made by the store, written as inputs of this target.

void put_seed(const std::string& dir, const std::string& name, uint8_t mode, const Pair& p) {
  std::string dat, idx;
  platform::read_file(p.base + ".dat", &dat);
  platform::read_file(p.base + ".idx", &idx);
  const std::string seed = std::string(1, static_cast<char>(mode)) + dat + kMarker + idx;
  platform::write_file_atomic(dir + "/" + name, seed.data(), seed.size());
}

// A MAIL record: the fixed part as the mail base fills it, then text.
void add_message(const Pair& p, int i) {
  std::vector<uint8_t> rec(p.def.recordLength + 10 + (i % 7) * 10, ' ');
  std::memcpy(rec.data() + 244, i % 3 ? "TESTBBS" : "OTHERBBS", i % 3 ? 7 : 8);
  for (int b = 0; b < 6; ++b) rec[b] = static_cast<uint8_t>(b < 2 ? i >> (8 * b) : b == 2 ? i : 0);
  rec[151] = static_cast<uint8_t>(i % 4);
  std::snprintf(reinterpret_cast<char*>(rec.data()) + 6, 25, "TO %d", i * 7 % 13);
  std::snprintf(reinterpret_cast<char*>(rec.data()) + 52, 25, "FROM %d", i % 11);
  std::snprintf(reinterpret_cast<char*>(rec.data()) + 98, 25, "Subject %d", i % 17);
  ADDVREC(p.def.assignedFileNumber, rec.data(), static_cast<unsigned>(rec.size()));
}

// An AREAS record (59 bytes): BBS, rank, number, name, member.
void add_conference(const Pair& p, int i) {
  std::vector<uint8_t> rec(p.def.recordLength, 0);
  std::memcpy(rec.data(), i % 4 ? "TESTBBS" : "OTHERBBS", i % 4 ? 7 : 8);
  rec[9] = static_cast<uint8_t>(i % 9);
  rec[11] = static_cast<uint8_t>(i);
  rec[12] = static_cast<uint8_t>(i >> 8);
  std::snprintf(reinterpret_cast<char*>(rec.data()) + 13, 20, "Conference %d", i);
  rec[34] = static_cast<uint8_t>(i % 3);
  ADDREC(p.def.assignedFileNumber, rec.data());
}

void make_seeds(const std::string& dir) {
  quiet_rebuild();
  platform::make_directory(dir);
  struct Seed {
    const char* name;
    uint8_t mode;
    int records;
    int deleted;      // every deleted-th record is deleted again (0: none)
    int nodeSectors;  // small nodes give several tree levels from a few records
    bool exact;       // files grow by what they need, not by the definition's extents
  };
  const Seed seeds[] = {
      {"areas_small", 0, 5, 0, 4, true},
      {"areas_levels", kSmallPool, 60, 7, 1, true},
      {"mail_small", kUseMail, 4, 0, 4, true},
      {"mail_levels", kUseMail | kSmallPool, 40, 5, 2, true},
      {"mail_levels_rebuilt", kUseMail | kRebuildFirst, 40, 5, 2, true},
      {"areas_bridge", kThroughBridge, 5, 0, 32, false},
      {"areas_levels_changed", kSmallPool | kChange, 60, 7, 1, true},
      {"mail_levels_changed", kUseMail | kChange, 40, 5, 2, true},
  };
  for (const Seed& s : seeds) {
    const bool mail_def = s.mode & kUseMail;
    Pair p = make_pair(mail_def);
    if (s.exact) p.def.dataExtent = p.def.indexExtent = 0;
    platform::remove_file(p.base + ".dat");
    platform::remove_file(p.base + ".idx");
    if (INTISAM(kBuffers, kFiles, s.nodeSectors) != 0 || CREIFIL(&p.def) != 0) {
      std::fprintf(stderr, "cannot create %s (error %d)\n", p.base.c_str(), isam_err);
      std::exit(1);
    }
    for (int i = 0; i < s.records; ++i) {
      if (mail_def) add_message(p, i);
      else add_conference(p, i);
    }
    if (s.deleted) {
      const int datno = p.def.assignedFileNumber;
      std::vector<uint8_t> rec(mail_def ? 16385 : p.def.recordLength);
      int i = 0;
      for (int r = FRSREC(datno + 1, rec.data()); r == 0; r = NXTREC(datno + 1, rec.data())) {
        if (++i % s.deleted == 0) mail_def ? DELVREC(datno) : DELREC(datno);
      }
    }
    CLIFIL(&p.def);
    CLISAM();
    put_seed(dir, s.name, s.mode, p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("FUZZ_STORE_SEEDS")) {
    make_seeds(dir);
    std::exit(0);
  }
  quiet_rebuild();
  KBase_EndProcess = no_exit;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  Pair p = make_pair(mode & kUseMail);
  if (!write_pair(p, data + 1, size - 1)) return 0;
  if (INTISAM((mode & kSmallPool) ? kSmallBuffers : kBuffers, kFiles, kNodeSectors) != 0) return 0;
  if (mode & kRebuildFirst) RBLIFIL(&p.def);
  const int opened = (mode & kThroughBridge) ? KBase_OpenFile(&p.def) : OPNIFIL(&p.def);
  if (opened == 0) {
    walk_pair(p, data, size);
    if (mode & kChange) change_pair(p);
    if (mode & kThroughBridge) KBase_CloseFile(&p.def);
    else CLIFIL(&p.def);
  }
  CLISAM();
  return 0;
}
