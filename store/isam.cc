// The ISAM layer: data files with their indexes described once by parameter
// records, file numbering, key forming from records, whole-record add,
// rewrite and delete that keep every index in step (undoing partial work),
// keyed and physical retrieval around a current record per data file, and
// the lock bookkeeping.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "store/isam.h"
#include "store/isam_internal.h"
#include "store/tree.h"
#include "util/bytes.h"

int isam_err = 0;
int isam_fil = 0;

using namespace kb;

namespace {

constexpr int kMaxFiles = 50;
constexpr unsigned kMaxIndexes = 12;
constexpr unsigned kMaxSegments = 7;
constexpr size_t kLockSlots = 32;
constexpr size_t kUnknownLength = SIZE_MAX;

struct IndexInfo {
  int datno = -1;                      // data file of this index
  std::vector<IsamKeySegment> segs;
  unsigned nullKeyMode = 0;
  uint8_t emptyChar = 0;
  bool varField = false;
};

struct DataInfo {
  std::vector<int> keys;   // index numbers in definition order
  uint32_t curPos = 0;     // current record (0 = none)
  void* curImg = nullptr;  // caller's buffer holding its image
  bool isam = false;       // opened through the ISAM layer
};

struct Lock {
  int file;
  uint32_t pos;
  int kind;
};

std::vector<IndexInfo> indexes;
std::vector<DataInfo> datas;
std::vector<Lock> locks;
int lockState = KB_LOCK_FREE;

int report(int code, int file) {
  isam_err = code;
  isam_fil = file;
  return code;
}

// Error of the layer below, or a fallback when it left none.
int below(int fallback) { return uerr_cod ? uerr_cod : fallback; }

bool valid_number(int n) { return n >= 0 && static_cast<size_t>(n) < datas.size(); }

bool is_index(int n) { return valid_number(n) && indexes[n].datno >= 0; }

std::string base_name(const IsamFileDef* def) {
  std::string s = def->fileName ? def->fileName : "";
  return s.substr(0, 64);
}

// First of n + 1 consecutive free file numbers (or the caller's); -1 if none.
int choose(const IsamFileDef* def) {
  int need = def->indexCount + 1;
  int total = static_cast<int>(store.files.size());
  auto free_run = [&](int s) {
    if (s < 0 || s + need > total) return false;
    for (int i = s; i < s + need; ++i) {
      if (store.files[i].state != SlotState::Free) return false;
    }
    return true;
  };
  if (def->fileNumber >= 0) return free_run(def->fileNumber) ? def->fileNumber : -1;
  for (int s = 0; s + need <= total; ++s) {
    if (free_run(s)) return s;
  }
  return -1;
}

// Defines index i of data file s (setimap).
int setimap(int s, unsigned i, const IsamFileDef* def) {
  const IsamIndexDef& d = def->indexes[i];
  int k = s + 1 + static_cast<int>(i);
  if (d.segmentCount > kMaxSegments) return report(KB_ERR_TOO_MANY_SEGMENTS, k);
  IndexInfo& info = indexes[k];
  info = IndexInfo{};
  info.datno = s;
  info.nullKeyMode = d.nullKeyMode;
  info.emptyChar = static_cast<uint8_t>(d.emptyChar);
  unsigned sum = 0;
  for (unsigned g = 0; g < d.segmentCount; ++g) {
    IsamKeySegment seg = d.segments[g];
    info.segs.push_back(seg);
    unsigned mode = seg.segmentMode & 0x0F;
    if (mode == 3) store.files[s].serialSeg = static_cast<uint16_t>(seg.segmentOffset + 1);
    if (mode == 4 || mode == 5) info.varField = true;
    // A segment must lie inside the fixed part the store reads and keys from.
    else if (static_cast<unsigned>(seg.segmentOffset) + seg.segmentLength > def->recordLength) {
      info.datno = -1;
      return report(KB_ERR_SEGMENT_LENGTHS, k);
    }
    sum += seg.segmentLength;
  }
  if (sum != (d.duplicates ? d.keyLength - 4u : d.keyLength)) {
    info.datno = -1;
    return report(KB_ERR_SEGMENT_LENGTHS, k);
  }
  datas[s].keys.push_back(k);
  return 0;
}

void undefine(int s) {
  for (int k : datas[s].keys) indexes[k] = IndexInfo{};
  datas[s] = DataInfo{};
}

// Forms the key of index k from a record of known length (kUnknownLength
// when only the terminators of variable fields bound it).
int form_key(int k, const uint8_t* rec, size_t recLen, uint8_t* key, uint32_t pos) {
  const IndexInfo& info = indexes[k];
  FileControl& ix = store.files[k];
  unsigned kl = ix.g16(H_KEYLEN);
  bool dup = ix.hdr[H_DUP] != 0;
  unsigned fixedLen = store.files[info.datno].g16(H_RECLEN);
  unsigned p = 0;
  for (const IsamKeySegment& seg : info.segs) {
    unsigned len = seg.segmentLength, off = seg.segmentOffset;
    unsigned mode = seg.segmentMode & 0x0F;
    uint8_t* out = key + p;
    switch (mode) {
      case 0:
        std::memcpy(out, rec + off, len);
        break;
      case 1:
      case 3:
      case 8:
      case 9:
        for (unsigned i = 0; i < len; ++i) out[i] = rec[off + len - 1 - i];
        if (mode == 8 && len) out[0] ^= 0x80;
        if (mode == 9 && len) {
          if (!(out[0] & 0x80)) out[0] |= 0x80;
          else for (unsigned i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(~out[i]);
        }
        break;
      case 2:
        for (unsigned i = 0; i < len; ++i) {
          uint8_t ch = rec[off + i];
          out[i] = (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 32) : ch;
        }
        break;
      case 4:
      case 5: {
        size_t at = fixedLen;
        for (unsigned f = 0; f < off; ++f) {
          while (at < recLen && rec[at] != 0) ++at;
          if (at < recLen) ++at;
        }
        unsigned i = 0;
        while (i < len && at + i < recLen && rec[at + i] != 0) {
          uint8_t ch = rec[at + i];
          out[i++] = (mode == 5 && ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 32) : ch;
        }
        while (i < len) out[i++] = ' ';
        break;
      }
      default:
        terr(KB_FATAL_SEGMENT_MODE);
    }
    // Flag 0x20 (alternate collating table): no table is installed in this
    // store, so the bytes stay as they are.
    if (seg.segmentMode & 0x10) {
      for (unsigned i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(~out[i]);
    }
    p += len;
  }
  if (dup) util::put32be(key + p, pos);
  if (info.nullKeyMode == 1) {
    bool empty = true;
    for (unsigned i = 0; i < p && empty; ++i) empty = key[i] == info.emptyChar;
    if (empty) return 0;
  }
  return static_cast<int>(kl);
}

int lock_record(int datno, uint32_t pos) {
  if (lockState != KB_LOCK_ENABLE && lockState != KB_LOCK_READ) return 0;
  for (const Lock& l : locks) {
    if (l.file == datno && l.pos == pos && l.kind == lockState) return 0;
  }
  if (locks.size() >= kLockSlots) return KB_ERR_LOCK_TABLE_FULL;
  locks.push_back({datno, pos, lockState});
  return 0;
}

// Checks a data file number for a record operation.
FileControl* data_file(int datno) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(datno);
  if (!fc) return report(uerr_cod, datno), nullptr;
  if (fc->type() == kTypeIndex) return report(KB_ERR_FILE_MODE, datno), nullptr;
  return fc;
}

bool is_var(FileControl* fc) { return fc->type() == kTypeVar; }

// Reads the stored image of the current record: its fixed part, or the
// whole record when an index takes variable fields.
int stored_image(int datno, FileControl* fc, std::vector<uint8_t>* img) {
  DataInfo& d = datas[datno];
  bool whole = false;
  for (int k : d.keys) whole = whole || indexes[k].varField;
  if (is_var(fc) && whole) {
    unsigned len = GTVLEN(datno, d.curPos);
    if (!len) return uerr_cod;
    img->assign(std::max<size_t>(len, fc->g16(H_RECLEN)), 0);
    return RDVREC(datno, d.curPos, img->data(), len);
  }
  img->assign(fc->g16(H_RECLEN), 0);
  return REDREC(datno, d.curPos, img->data());
}

// Takes back the index changes of a rewrite or delete (iundo): for each index
// the key `added` is removed and the key `removed` put back.
struct KeyChange {
  int k;
  std::vector<uint8_t> oldKey, newKey;  // empty = null key
  uint32_t oldPos, newPos;
};

void iundo(const std::vector<KeyChange>& done) {
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    if (!it->newKey.empty() && DELCHK(it->k, it->newKey.data(), it->newPos)) isam_err = KB_ERR_UNDO;
    if (!it->oldKey.empty() && ADDKEY(it->k, it->oldKey.data(), it->oldPos, 0)) isam_err = KB_ERR_UNDO;
  }
}

std::vector<uint8_t> key_of(int k, const uint8_t* rec, size_t len, uint32_t pos) {
  std::vector<uint8_t> key(kMaxKey + 4);
  int n = form_key(k, rec, len, key.data(), pos);
  key.resize(static_cast<size_t>(n));
  return key;
}

int add_record(int datno, void* record, unsigned length, bool var) {
  isam_err = 0;
  FileControl* fc = data_file(datno);
  if (!fc) return isam_err;
  if (is_var(fc) != var) return report(KB_ERR_FILE_MODE, datno);
  if (var && length < fc->g16(H_RECLEN)) return report(KB_ERR_VAR_TOO_SHORT, datno);
  // A variable-length block from the end of the file is written whole (header
  // and record in one transfer) once its record is complete; until then its
  // space is given back by moving the end back.
  bool atEnd = false;
  uint32_t oldEnd = 0;
  auto release = [&](uint32_t pos) {
    if (atEnd) {
      unextend(fc, oldEnd);
      return;
    }
    int e = var ? RETVREC(datno, pos) : RETREC(datno, pos);
    if (e) isam_err = KB_ERR_UNDO;
  };
  uint32_t pos;
  if (var) {
    uerr_cod = 0;
    pos = newvrec(fc, length, true, &atEnd, &oldEnd);
  } else {
    pos = NEWREC(datno);
  }
  if (!pos) return report(below(KB_ERR_NO_MORE_RECORDS), datno);
  uint8_t* rec = static_cast<uint8_t*>(record);
  if (fc->serialSeg) util::put32(rec + fc->serialSeg - 1, store.lastSerial);
  if (lock_record(datno, pos)) {
    report(KB_ERR_LOCK_TABLE_FULL, datno);
    release(pos);
    return isam_err;
  }
  int err = atEnd ? putvblock(fc, pos, rec, length) : var ? WRTVREC(datno, pos, rec, length) : WRTREC(datno, pos, rec);
  if (err) {
    report(err, datno);
    release(pos);
    return isam_err;
  }
  atEnd = false;  // the block is written: from here on it is freed as a record
  size_t len = var ? length : fc->g16(H_RECLEN);
  // Keys added so far, for taking them back when a later index refuses its key.
  struct Added {
    int k;
    uint8_t key[kMaxKey + 4];
  } done[kMaxIndexes];
  size_t ndone = 0;
  for (int k : datas[datno].keys) {
    uint8_t key[kMaxKey + 4];
    if (form_key(k, rec, len, key, 0) == 0) continue;
    if (ADDKEY(k, key, pos, 0)) {
      report(uerr_cod, k);
      release(pos);
      for (size_t i = ndone; i-- > 0;) {
        if (DELCHK(done[i].k, done[i].key, pos)) isam_err = 105;
      }
      return isam_err;
    }
    done[ndone].k = k;
    std::memcpy(done[ndone].key, key, sizeof key);
    ++ndone;
  }
  datas[datno].curPos = pos;
  datas[datno].curImg = record;
  return 0;
}

// The data file of a rewrite or delete: it has a current record, is of the
// kind asked for (variable-length or fixed) and is open for writing.
// nullptr when not, with the error reported.
FileControl* changeable_current(int datno, bool var) {
  isam_err = 0;
  FileControl* fc = data_file(datno);
  if (!fc) return nullptr;
  if (datas[datno].curPos == 0) return report(KB_ERR_NO_CURRENT, datno), nullptr;
  if (is_var(fc) != var) return report(KB_ERR_FILE_MODE, datno), nullptr;
  if (fc->mode() & KB_MODE_READONLY) return report(KB_ERR_READ_ONLY, datno), nullptr;
  return fc;
}

int rewrite_record(int datno, void* record, unsigned length, bool var) {
  FileControl* fc = changeable_current(datno, var);
  if (!fc) return isam_err;
  DataInfo& d = datas[datno];
  if (var && length < fc->g16(H_RECLEN)) return report(KB_ERR_VAR_TOO_SHORT, datno);
  uint32_t cur = d.curPos, target = cur;
  bool moving = false;
  // The old keys come from the record as stored: the caller may have changed
  // the buffer that holds the current image.
  std::vector<uint8_t> old;
  if (int e = stored_image(datno, fc, &old)) return report(e, datno);
  if (var) {
    uint8_t h[6];
    if (getvhdr(fc, cur, h)) return report(uerr_cod, datno);
    unsigned space = util::get16(h + 2);
    if (length > space) {
      bool grown = false;
      if (int e = grow_vblock(fc, cur, h, length, &grown)) return report(e, datno);
      if (!grown) {
        target = NEWVREC(datno, length);
        if (!target) return report(below(KB_ERR_NO_MORE_RECORDS), datno);
        moving = true;
      }
    }
  }
  auto drop_new = [&]() {
    if (moving && RETVREC(datno, target)) isam_err = KB_ERR_UNDO;
  };
  const uint8_t* rec = static_cast<const uint8_t*>(record);
  size_t newLen = var ? length : fc->g16(H_RECLEN);
  std::vector<KeyChange> done;
  for (int k : d.keys) {
    std::vector<uint8_t> oldKey = key_of(k, old.data(), old.size(), cur);
    std::vector<uint8_t> newKey = key_of(k, rec, newLen, target);
    if (target == cur && oldKey == newKey) continue;
    if (!oldKey.empty() && DELCHK(k, oldKey.data(), cur)) {
      report(uerr_cod, k);
      iundo(done);
      drop_new();
      return isam_err;
    }
    if (!newKey.empty() && ADDKEY(k, newKey.data(), target, 0)) {
      report(uerr_cod, k);
      if (!oldKey.empty() && ADDKEY(k, oldKey.data(), cur, 0)) isam_err = KB_ERR_UNDO;
      iundo(done);
      drop_new();
      return isam_err;
    }
    done.push_back({k, oldKey, newKey, cur, target});
  }
  int err = var ? WRTVREC(datno, target, rec, length) : WRTREC(datno, target, rec);
  if (err) {
    report(err, datno);
    iundo(done);
    drop_new();
    return isam_err;
  }
  d.curPos = target;
  d.curImg = record;
  if (moving) {
    if (int e = RETVREC(datno, cur)) return report(e, datno);
  }
  return 0;
}

int delete_record(int datno, bool var) {
  FileControl* fc = changeable_current(datno, var);
  if (!fc) return isam_err;
  DataInfo& d = datas[datno];
  std::vector<uint8_t> old;
  if (int e = stored_image(datno, fc, &old)) return report(e, datno);
  std::vector<KeyChange> done;
  for (int k : d.keys) {
    std::vector<uint8_t> key = key_of(k, old.data(), old.size(), d.curPos);
    if (key.empty()) continue;
    if (DELCHK(k, key.data(), d.curPos)) {
      report(uerr_cod, k);
      iundo(done);
      return isam_err;
    }
    done.push_back({k, key, {}, d.curPos, d.curPos});
  }
  int err = var ? RETVREC(datno, d.curPos) : RETREC(datno, d.curPos);
  if (err) {
    report(err, datno);
    iundo(done);
    return isam_err;
  }
  return 0;
}

// Reads the record at pos into buffer and makes it current.
int read_record(int datno, uint32_t pos, void* buffer) {
  if (lock_record(datno, pos)) return report(KB_ERR_LOCK_TABLE_FULL, datno);
  if (int err = REDREC(datno, pos, buffer)) return report(err, datno);
  FileControl& fc = store.files[datno];
  if (fc.type() == kTypeFixed && static_cast<uint8_t*>(buffer)[0] == 0xFF) return report(KB_ERR_DELETE_FLAG, datno);
  isam_err = 0;
  isam_fil = 0;
  datas[datno].curPos = pos;
  datas[datno].curImg = buffer;
  return 0;
}

FileControl* key_file(int keyno) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(keyno);
  if (!fc) return report(uerr_cod, keyno), nullptr;
  if (!is_index(keyno)) return report(KB_ERR_FILE_MODE, keyno), nullptr;
  return fc;
}

// A record reached through an index must form the key of its entry.  One
// that does not means a damaged index or record (and a walk from it could
// come back to it for ever): the index is marked for the rebuild and the
// read fails with 14.
int check_entry(int keyno, const uint8_t* indexKey, uint32_t pos, const void* record) {
  const IndexInfo& info = indexes[keyno];
  if (info.varField) return 0;  // variable fields lie beyond the part read
  FileControl& ix = store.files[keyno];
  uint8_t key[kMaxKey + 4];
  int n = form_key(keyno, static_cast<const uint8_t*>(record), store.files[info.datno].g16(H_RECLEN), key, pos);
  if (n != 0 && compar(ix.hdr[H_KEYTYPE], key, indexKey, ix.g16(H_KEYLEN)) == 0) return 0;
  datas[info.datno].curPos = 0;
  mark_damaged(&ix);
  return report(KB_ERR_CORRUPT, keyno);
}

template <typename Search>
int keyed_read(int keyno, void* buffer, Search search) {
  isam_err = 0;
  if (!key_file(keyno)) return isam_err;
  uint8_t out[kMaxKey + 4];
  uint32_t pos = search(out);
  if (!pos) return report(below(KB_ERR_NOT_FOUND), keyno);
  if (int err = read_record(indexes[keyno].datno, pos, buffer)) return err;
  return check_entry(keyno, out, pos, buffer);
}

// Physical order scan; returns the position of the next active record from
// cand in direction dir (+1/-1), or 0 with the error in *err.
uint32_t scan_fixed(FileControl* fc, int64_t cand, int dir, int* err) {
  unsigned len = fc->g16(H_RECLEN);
  int64_t first = first_record(len);
  for (;;) {
    if (cand > static_cast<int64_t>(fc->g32(H_LEND))) return *err = KB_ERR_PAST_END, 0;
    if (cand < first) return *err = KB_ERR_BEFORE_FIRST, 0;
    uint8_t flag;
    if (int e = fileio(false, fc, static_cast<uint32_t>(cand), &flag, 1)) return *err = e, 0;
    if (flag != 0xFF) return static_cast<uint32_t>(cand);
    cand += dir * static_cast<int64_t>(len);
  }
}

uint32_t scan_var(FileControl* fc, uint64_t cand, int* err) {
  for (;;) {
    if (cand - 6 > fc->g32(H_LEND)) return *err = KB_ERR_PAST_END, 0;
    uint8_t h[6];
    if (int e = fileio(false, fc, static_cast<uint32_t>(cand - 6), h, 6)) return *err = e, 0;
    uint16_t mark = util::get16(h);
    if (mark == kMarkActive) return static_cast<uint32_t>(cand);
    if (mark != kMarkFree && mark != kMarkNode) return *err = KB_ERR_NOT_ACTIVE_RECORD, 0;
    cand += util::get16(h + 2) + 6u;
  }
}

enum class Dir { First, Last, Next, Prev };

int physical(int datno, void* buffer, Dir dir) {
  isam_err = 0;
  FileControl* fc = data_file(datno);
  if (!fc) return isam_err;
  DataInfo& d = datas[datno];
  if ((dir == Dir::Next || dir == Dir::Prev) && d.curPos == 0) return report(KB_ERR_NO_CURRENT, datno);
  int err = 0;
  uint32_t pos;
  if (is_var(fc)) {
    if (dir == Dir::Last || dir == Dir::Prev) return report(KB_ERR_FILE_MODE, datno);
    uint64_t cand = fc->g16(H_NODESIZE) + 6u;
    if (dir == Dir::Next) {
      uint8_t h[6];
      if (getvhdr(fc, d.curPos, h)) return report(uerr_cod, datno);
      cand = static_cast<uint64_t>(d.curPos) + util::get16(h + 2) + 6;
    }
    pos = scan_var(fc, cand, &err);
  } else {
    int64_t len = fc->g16(H_RECLEN);
    int64_t cand = dir == Dir::First  ? first_record(static_cast<unsigned>(len))
                   : dir == Dir::Last ? static_cast<int64_t>(fc->g32(H_LEND)) - len + 1
                   : dir == Dir::Next ? static_cast<int64_t>(d.curPos) + len
                                      : static_cast<int64_t>(d.curPos) - len;
    pos = scan_fixed(fc, cand, (dir == Dir::Last || dir == Dir::Prev) ? -1 : 1, &err);
  }
  uerr_cod = 0;
  if (!pos) return report((err == KB_ERR_BEFORE_FIRST || err == KB_ERR_PAST_END || err == KB_ERR_READ) ? KB_ERR_NOT_FOUND : err, datno);
  return read_record(datno, pos, buffer);
}

// Next/previous in an index from the current record of its data file.
int step_keyed(int keyno, void* buffer, bool next) {
  isam_err = 0;
  if (!key_file(keyno)) return isam_err;
  int datno = indexes[keyno].datno;
  DataInfo& d = datas[datno];
  if (d.curPos == 0 || !d.curImg) return report(KB_ERR_NO_CURRENT, datno);
  FileControl& fc = store.files[datno];
  size_t len = fc.type() == kTypeVar ? kUnknownLength : fc.g16(H_RECLEN);
  uint8_t key[kMaxKey + 4], out[kMaxKey + 4];
  if (!form_key(keyno, static_cast<const uint8_t*>(d.curImg), len, key, d.curPos)) return report(KB_ERR_NOT_FOUND, keyno);
  uint32_t pos = next ? GTKEY(keyno, key, out) : LTKEY(keyno, key, out);
  if (!pos) return report(below(KB_ERR_NOT_FOUND), keyno);
  if (int err = read_record(datno, pos, buffer)) return err;
  return check_entry(keyno, out, pos, buffer);
}

}  // namespace

// Internals the rebuild shares with the ISAM layer (declared in kbase.h).
namespace kb {
int isam_choose(const IsamFileDef* def) { return choose(def); }
int isam_define(int s, unsigned i, const IsamFileDef* def) { return setimap(s, i, def); }
void isam_undefine(int s) {
  if (valid_number(s)) undefine(s);
}
int isam_form_key(int k, const uint8_t* rec, size_t len, uint8_t* key, uint32_t pos) {
  return is_index(k) ? form_key(k, rec, len, key, pos) : 0;
}
bool isam_whole_record(int k) { return !is_index(k) || indexes[k].varField; }
}  // namespace kb

int INTISAM(int buffers, int files, int nodeSectors) {
  isam_err = 0;
  if (files > kMaxFiles) return report(KB_ERR_TOO_MANY_FILES, 0);
  if (int err = INTREE(buffers, files, nodeSectors)) return report(err, 0);
  indexes.assign(static_cast<size_t>(files), IndexInfo{});
  datas.assign(static_cast<size_t>(files), DataInfo{});
  locks.clear();
  lockState = KB_LOCK_FREE;
  return 0;
}

namespace {

// What creating and opening a file set both begin with: the store started,
// a slot for the set, the index count within bounds, and the two file names.
// 0 with *slot and the names set, or the error number (reported).
int begin_set(IsamFileDef* def, int* slot, std::string* dat, std::string* idx) {
  isam_err = 0;
  if (!store.started()) return report(KB_ERR_NOT_STARTED, 0);
  int s = choose(def);
  if (s < 0) return report(KB_ERR_FILE_IN_USE, def->fileNumber < 0 ? 0 : def->fileNumber);
  if (def->indexCount > kMaxIndexes) return report(KB_ERR_TOO_MANY_KEYS, s);
  std::string name = base_name(def);
  *slot = s;
  *dat = name + ".dat";
  *idx = name + ".idx";
  return 0;
}

}  // namespace

int CREIFIL(IsamFileDef* def) {
  int s = 0;
  std::string dat, idx;
  if (int err = begin_set(def, &s, &dat, &idx)) return err;
  if (int err = CREDAT(s, dat.c_str(), def->recordLength, def->dataExtent, def->dataMode)) return report(err, s);
  def->assignedFileNumber = static_cast<int16_t>(s);
  auto abandon = [&]() {
    def->assignedFileNumber = -1;
    undefine(s);
    int keep = isam_err, keepFil = isam_fil;
    CLSFIL(s, 0);
    platform::remove_file(dat);
    if (def->indexCount) {
      if (store.files[s + 1].state != SlotState::Free) CLSFIL(s + 1, 0);
      for (int m = 1; m < def->indexCount; ++m) store.files[s + 1 + m].state = SlotState::Free;
      platform::remove_file(idx);
    }
    isam_err = keep;
    isam_fil = keepFil;
    return isam_err;
  };
  if (def->indexCount) {
    const IsamIndexDef& i0 = def->indexes[0];
    if (int err = CREIDX(s + 1, idx.c_str(), i0.keyLength, i0.keyType, i0.duplicates, def->indexCount - 1u,
                         def->indexExtent, def->indexMode)) {
      def->assignedFileNumber = -1;
      CLSFIL(s, 0);
      platform::remove_file(dat);
      return report(err, s + 1);
    }
    if (setimap(s, 0, def)) return abandon();
    datas[s + 1].isam = true;
  }
  datas[s].isam = true;
  for (unsigned i = 1; i < def->indexCount; ++i) {
    const IsamIndexDef& d = def->indexes[i];
    if (int err = CREMEM(s + 1, d.keyLength, d.keyType, d.duplicates, i)) {
      report(err, s + 1 + static_cast<int>(i));
      return abandon();
    }
    if (setimap(s, i, def)) return abandon();
  }
  return 0;
}

int OPNIFIL(IsamFileDef* def) {
  int s = 0;
  std::string dat, idx;
  if (int err = begin_set(def, &s, &dat, &idx)) return err;
  if (int err = OPNFIL(s, dat.c_str(), def->dataMode)) return report(err, s);
  // Headers that disagree with the definition would size reads and keys
  // wrongly: the pair is corrupt and must be rebuilt.
  const FileControl& d = store.files[s];
  if (d.g16(H_RECLEN) != def->recordLength ||
      (d.type() == kTypeVar) != ((def->dataMode & KB_MODE_VARLEN) != 0)) {
    CLSFIL(s, 0);
    return report(KB_ERR_CORRUPT, s);
  }
  if (def->indexCount) {
    if (int err = OPNFIL(s + 1, idx.c_str(), def->indexMode)) {
      CLSFIL(s, 0);
      return report(err, s + 1);
    }
    if (store.files[s + 1].g16(H_MEMBERS) + 1u != def->indexCount) {
      CLSFIL(s + 1, 0);
      CLSFIL(s, 0);
      def->assignedFileNumber = -1;
      return report(KB_ERR_INDEX_COUNT, s);
    }
    for (unsigned i = 0; i < def->indexCount; ++i) {
      const FileControl& x = store.files[s + 1 + i];
      const IsamIndexDef& xd = def->indexes[i];
      if (x.g16(H_KEYLEN) != xd.keyLength || x.hdr[H_KEYTYPE] != xd.keyType ||
          x.hdr[H_DUP] != (xd.duplicates ? 1 : 0)) {
        CLSFIL(s + 1, 0);
        CLSFIL(s, 0);
        def->assignedFileNumber = -1;
        return report(KB_ERR_CORRUPT, s + 1 + static_cast<int>(i));
      }
    }
    datas[s + 1].isam = true;
  }
  datas[s].isam = true;
  def->assignedFileNumber = static_cast<int16_t>(s);
  for (unsigned i = 0; i < def->indexCount; ++i) {
    if (setimap(s, i, def)) {
      int keep = isam_err, keepFil = isam_fil;
      undefine(s);
      if (def->indexCount) {
        datas[s + 1] = DataInfo{};
        CLSFIL(s + 1, 0);
      }
      CLSFIL(s, 0);
      def->assignedFileNumber = -1;
      return report(keep, keepFil);
    }
  }
  return 0;
}

int CLIFIL(IsamFileDef* def) {
  isam_err = 0;
  int s = def->assignedFileNumber;
  if (!valid_number(s)) return report(s < 0 ? KB_ERR_NOT_ACTIVE : KB_ERR_FILE_RANGE, s < 0 ? 0 : s);
  if (int err = CLSFIL(s, 0)) return report(err, s);
  def->assignedFileNumber = -1;
  bool hasIndex = !datas[s].keys.empty();
  undefine(s);
  if (hasIndex) {
    datas[s + 1] = DataInfo{};
    if (int err = CLSFIL(s + 1, 0)) return report(err, s);
  }
  return 0;
}

int CLISAM() {
  if (!store.started()) return 0;
  int first = 0, firstFil = 0;
  for (size_t n = 0; n < datas.size(); ++n) {
    if (!datas[n].isam) continue;
    int err = CLSFIL(static_cast<int>(n), 0);
    if (!err) {
      datas[n].isam = false;
      datas[n].curPos = 0;
      datas[n].curImg = nullptr;
    } else if (!first) {
      first = err;
      firstFil = static_cast<int>(n);
    }
  }
  // Files opened below the ISAM layer are closed too, so their nodes reach
  // the disk and their headers are marked clean.
  for (size_t n = 0; n < store.files.size(); ++n) {
    FileControl& f = store.files[n];
    if (f.state == SlotState::Active && !(f.type() == kTypeIndex && f.memberNo() > 0)) {
      int err = CLSFIL(static_cast<int>(n), 0);
      if (err && !first) first = err, firstFil = static_cast<int>(n);
    }
  }
  store = Store{};
  indexes.clear();
  datas.clear();
  locks.clear();
  lockState = KB_LOCK_FREE;
  if (first) return report(first, firstFil);
  isam_err = 0;
  return 0;
}

int ADDREC(int datno, void* record) { return add_record(datno, record, 0, false); }
int ADDVREC(int datno, void* record, unsigned length) { return add_record(datno, record, length, true); }
int RWTREC(int datno, void* record) { return rewrite_record(datno, record, 0, false); }
int RWTVREC(int datno, void* record, unsigned length) { return rewrite_record(datno, record, length, true); }
int DELREC(int datno) { return delete_record(datno, false); }
int DELVREC(int datno) { return delete_record(datno, true); }

int EQLREC(int keyno, const void* key, void* buffer) {
  return keyed_read(keyno, buffer, [&](uint8_t* out) {
    uint32_t pos = EQLKEY(keyno, key);
    if (pos) std::memcpy(out, key, store.files[keyno].g16(H_KEYLEN));
    return pos;
  });
}
int GTEREC(int keyno, const void* key, void* buffer) {
  return keyed_read(keyno, buffer, [&](uint8_t* out) { return GTEKEY(keyno, key, out); });
}
int LTEREC(int keyno, const void* key, void* buffer) {
  return keyed_read(keyno, buffer, [&](uint8_t* out) { return LTEKEY(keyno, key, out); });
}

int NXTREC(int fileno, void* buffer) {
  if (is_index(fileno)) return step_keyed(fileno, buffer, true);
  return physical(fileno, buffer, Dir::Next);
}
int PRVREC(int fileno, void* buffer) {
  if (is_index(fileno)) return step_keyed(fileno, buffer, false);
  return physical(fileno, buffer, Dir::Prev);
}
int FRSREC(int fileno, void* buffer) {
  if (is_index(fileno)) return keyed_read(fileno, buffer, [&](uint8_t* out) { return FRSKEY(fileno, out); });
  return physical(fileno, buffer, Dir::First);
}
int LSTREC(int fileno, void* buffer) {
  if (is_index(fileno)) return keyed_read(fileno, buffer, [&](uint8_t* out) { return LSTKEY(fileno, out); });
  return physical(fileno, buffer, Dir::Last);
}

int RRDREC(int datno, void* buffer) {
  isam_err = 0;
  if (!data_file(datno)) return isam_err;
  DataInfo& d = datas[datno];
  if (d.curPos == 0) return report(KB_ERR_NO_CURRENT, datno);
  if (lock_record(datno, d.curPos)) return report(KB_ERR_LOCK_TABLE_FULL, datno);
  if (int err = REDREC(datno, d.curPos, buffer)) return report(err, datno);
  d.curImg = buffer;
  return 0;
}

int REDVREC(int datno, void* buffer, unsigned bufferSize) {
  isam_err = 0;
  if (!data_file(datno)) return isam_err;
  DataInfo& d = datas[datno];
  if (d.curPos == 0) return report(KB_ERR_NO_CURRENT, datno);
  if (lock_record(datno, d.curPos)) return report(KB_ERR_LOCK_TABLE_FULL, datno);
  if (int err = RDVREC(datno, d.curPos, buffer, bufferSize)) return report(err, datno);
  d.curImg = buffer;
  return 0;
}

unsigned GETVLEN(int datno) {
  isam_err = 0;
  if (!data_file(datno)) return 0;
  DataInfo& d = datas[datno];
  if (d.curPos == 0) return report(KB_ERR_NO_CURRENT, datno), 0u;
  unsigned len = GTVLEN(datno, d.curPos);
  if (!len) report(uerr_cod, datno);
  return len;
}

int frmkey(int keyno, const void* record, uint8_t* key, uint32_t position) {
  if (!is_index(keyno)) return 0;
  int datno = indexes[keyno].datno;
  FileControl& fc = store.files[datno];
  size_t len = fc.type() == kTypeVar ? kUnknownLength : fc.g16(H_RECLEN);
  return form_key(keyno, static_cast<const uint8_t*>(record), len, key, position);
}

int LKISAM(int mode) {
  // The lock state is the mode the locks are taken in: none (free), write
  // locks (enable), suspended, or read locks.
  switch (mode) {
    case KB_LOCK_FREE:
      locks.clear();
      lockState = KB_LOCK_FREE;
      break;
    case KB_LOCK_RESET:
      locks.clear();
      lockState = KB_LOCK_ENABLE;
      break;
    case KB_LOCK_ENABLE:
      if (!locks.empty()) return report(KB_ERR_PENDING_LOCKS, 0);
      lockState = KB_LOCK_ENABLE;
      break;
    case KB_LOCK_SUSPEND:
      if (lockState == KB_LOCK_ENABLE || lockState == KB_LOCK_READ) lockState = KB_LOCK_SUSPEND;
      break;
    case KB_LOCK_RESUME:
      if (lockState == KB_LOCK_SUSPEND) lockState = KB_LOCK_ENABLE;
      break;
    case KB_LOCK_RESUME_READ:
      if (lockState == KB_LOCK_SUSPEND) lockState = KB_LOCK_READ;
      break;
    case KB_LOCK_READ:
      if (lockState == KB_LOCK_ENABLE) lockState = KB_LOCK_READ;
      break;
    default:
      break;
  }
  isam_err = 0;
  return 0;
}

int STPUSR() {
  uerr_cod = 0;
  return 0;
}
