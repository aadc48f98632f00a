// The rebuild (RBLIFIL): repairs a data file from its own record marks and
// recreates its index file from the records.
//
//   RBLIFIL ── RBLDAT ── header upgrade and repair, then scndat:
//          │             fixed: delete chain rebuilt from the 0xFF records
//          │             variable: blocks re-marked and merged, space index anew
//          ├─ RBLIDX ─── index file created anew, index 0 loaded (getdt)
//          └─ RBLMEM ─── each further index defined and loaded (getdt)
//   getdt ── walks the data file in physical order (through a mapped
//            window), forms each record's key and loads the keys in sorted
//            batches (addbat, srtbat), each key's descent made ahead
//            (look_ahead)
//   drop_rejected ── a record that lost a unique key to another record is
//            taken out of every index and freed (see there)
//
// Sort area (kSortArea bytes) for an index of key length k, n entries:
//
//   OFFSET     SIZE   MEANING
//   0          4 n    record positions (native order; memory only)
//   4 n        2 n    order array, the only thing the sort permutes
//   6 n        k n    keys
//
// What the rebuild guarantees after a crash: a data record reaches the disk
// as soon as its write returns; index nodes and headers reach it lazily.  The
// rebuild trusts only the record marks of the data file, so every record
// whose write completed is found again and indexed, while a record cut short
// by the end of the file (fixed length: a partial last record; variable
// length: a block whose data area passes the end) lies beyond the new
// logical end and is given back as free space.
//
// Failure: the files are closed without being declared clean (a data file
// left in the middle of its repair keeps updateFlag 0xFF on disk) and a
// partly loaded index file is removed, so the next open fails and the
// rebuild can start over.
#include "store/rebuild.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/terminal.h"
#include "store/isam.h"
#include "store/isam_internal.h"
#include "store/rebuild_sort.h"
#include "store/tree.h"
#include "util/bytes.h"

namespace kb {

bool rebuild_looks_ahead = true;

namespace {

// Smallest node of a space index: 14 bytes of node header and room for
// three branch entries of 10 bytes.
constexpr unsigned kMinSpaceNode = kNodeHeader + 3 * 10;

void default_print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// One line of standard input; without a terminal only a line already there.
void default_wait_return() {
  int timeout = platform::stdout_is_terminal() ? -1 : 0;
  for (;;) {
    int c = platform::input_byte(timeout);
    if (c < 0 || c == '\n' || c == '\r') return;
  }
}

RebuildConsole console;

void say(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (console.print) console.print(text);
  else default_print(text);
}

void wait_return() {
  if (console.waitReturn) console.waitReturn();
  else default_wait_return();
}

// State of one RBLIFIL call.
struct Rebuild {
  IsamFileDef* def;
  int s;                         // data file number; s + 1 the index file
  std::string dat, idx;
  std::vector<uint8_t> area;     // sort area
  std::vector<uint8_t> rec;      // record buffer
  bool indexCreated = false;
  int err = 0, errFile = 0;
  // Records that lost a unique key to another record: position and the
  // index that rejected them.  They are left out of the indexes loaded
  // later and taken out of the earlier ones and freed at the end.
  std::vector<std::pair<uint32_t, int>> rejected;
  std::set<uint32_t> rejectedAt;

  int fail(int code, int file) {
    err = code;
    errFile = file;
    return code;
  }
};

void block_header(uint8_t* h, uint16_t mark, unsigned space, unsigned used) {
  util::put16(h, mark);
  util::put16(h + 2, static_cast<uint16_t>(space));
  util::put16(h + 4, static_cast<uint16_t>(used));
}

// --- data file -------------------------------------------------------------

// What the last rebuild could not recover.
RebuildLoss loss;

void lose(uint64_t bytes, bool record) {
  loss.bytes += bytes;
  if (record) ++loss.records;
}

// A file cut inside its header area gets its zero filler back, so that the
// logical end never lies past the end of the file.
int pad_header_area(FileControl* fc, uint64_t fileLen, uint32_t areaEnd) {
  if (fileLen >= areaEnd) return 0;
  std::vector<uint8_t> zeros(areaEnd - fileLen, 0);
  return fileio(true, fc, static_cast<uint32_t>(fileLen), zeros.data(), static_cast<unsigned>(zeros.size()));
}

// Delete chain and counts of a fixed-length file from its records: every
// record whose byte 0 is 0xFF joins the chain (highest position first), the
// rest are active; a partial last record lies beyond the new logical end.
int scndat_fixed(FileControl* fc, uint64_t fileLen) {
  unsigned len = fc->g16(H_RECLEN);
  if (len < 5) return fail(KB_ERR_RECORD_TOO_SHORT);
  uint64_t pos = first_record(len);
  if (int err = pad_header_area(fc, fileLen, static_cast<uint32_t>(pos))) return err;
  uint32_t freeHead = 0, active = 0;
  std::vector<uint8_t> buf(len);
  while (pos + len <= fileLen && pos + len - 1 <= 0xFFFFFFFFull) {
    if (int err = fileio(false, fc, static_cast<uint32_t>(pos), buf.data(), len)) return err;
    if (buf[0] == 0xFF) {
      uint8_t link[5] = {0xFF};
      util::put32(link + 1, freeHead);
      if (int err = fileio(true, fc, static_cast<uint32_t>(pos), link, 5)) return err;
      freeHead = static_cast<uint32_t>(pos);
    } else {
      ++active;
    }
    pos += len;
  }
  if (fileLen > pos) {  // a record cut short, unless it is only growth filler
    size_t got = 0;
    bool filler = owner(fc)->handle.read_at(static_cast<int64_t>(pos), buf.data(), 1, &got) == 0 && got == 1 &&
                  buf[0] == 0xFF;
    if (!filler) lose(fileLen - pos, true);
  }
  fc->s32(H_FREE, freeHead);
  fc->s32(H_ACTIVE, active);
  fc->s32(H_LEND, static_cast<uint32_t>(pos - 1));
  fc->s32(H_PEND, static_cast<uint32_t>(pos - 1));
  return 0;
}

// Block chain checks of the first pass.  A block is sound when its mark is
// one of the three, it ends inside the file, an active block's record fits
// its space with no more slack than a split leaves, and the block after it
// is also marked (or it ends the file).
struct Blocks {
  FileControl* fc;
  uint64_t fileLen;
  unsigned maxSlack;

  bool read(uint64_t at, uint8_t* h) const {
    return at + 6 <= fileLen && fileio(false, fc, static_cast<uint32_t>(at), h, 6) == 0;
  }
  static bool marked(const uint8_t* h) {
    uint16_t m = util::get16(h);
    return m == kMarkActive || m == kMarkFree || m == kMarkNode;
  }
  bool fits(uint64_t at, const uint8_t* h) const {
    unsigned space = util::get16(h + 2), used = util::get16(h + 4);
    if (at + 6 + space > fileLen) return false;
    if (util::get16(h) == kMarkActive && used > 0 && (used > space || space - used > maxSlack)) return false;
    return true;
  }
  // Only 0xFF growth filler from at to the end of the file.
  bool filler(uint64_t at) const {
    std::vector<uint8_t> chunk(4096);
    while (at < fileLen) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), fileLen - at)), got = 0;
      if (owner(fc)->handle.read_at(static_cast<int64_t>(at), chunk.data(), want, &got) || got == 0) return false;
      for (size_t i = 0; i < got; ++i) {
        if (chunk[i] != 0xFF) return false;
      }
      at += got;
    }
    return true;
  }
  // What may follow a sound block at next: the end of the file, a marked
  // block that fits, or the growth filler.
  bool follows(uint64_t next) const {
    uint8_t n[6];
    if (next == fileLen) return true;
    if (!read(next, n)) return next + 6 > fileLen && next <= fileLen;  // a tail too short for a header
    return (marked(n) && fits(next, n)) || (util::get16(n) == 0xFFFF && filler(next));
  }
  bool sound(uint64_t at) const {
    uint8_t h[6];
    if (!read(at, h) || !marked(h) || !fits(at, h)) return false;
    return follows(at + 6 + util::get16(h + 2));
  }
  // The next sound block after a damaged one, or fileLen.
  uint64_t resync(uint64_t from) const {
    std::vector<uint8_t> chunk(65536);
    for (uint64_t at = from; at + 6 <= fileLen;) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), fileLen - at));
      size_t got = 0;
      if (owner(fc)->handle.read_at(static_cast<int64_t>(at), chunk.data(), want, &got) || got < 2) return fileLen;
      for (size_t i = 0; i + 1 < got; ++i) {
        uint8_t a = chunk[i];
        if (a != chunk[i + 1] || (a != 0xFA && a != 0xFD && a != 0xFB)) continue;
        if (sound(at + i)) return at + i;
      }
      at += got - 1;
    }
    return fileLen;
  }
};

// Free-space structure of a variable-length file from its block marks.
int scndat_var(FileControl* fc, uint64_t fileLen) {
  fc->s32(H_ROOT, 0);
  fc->s32(44, 0);
  fc->s32(H_FREE, 0);
  fc->s16(H_KEYLEN, 6);
  fc->hdr[H_DUP] = 1;
  fc->hdr[H_KEYTYPE] = 0;
  fc->s32(H_ACTIVE, 0);
  unsigned nodeSize = fc->g16(H_NODESIZE);
  if (nodeSize > store.maxNode()) return fail(KB_ERR_NODE_TOO_LARGE);
  int nodeRoom = static_cast<int>(nodeSize) - 14;
  int branchCapacity = nodeRoom / 10;
  if (nodeRoom < 0 || branchCapacity < 3) {
    // The rebuild fails; the program goes on to report it.
    say("\n\nKey length too long for node size. (KMIN_ERR)");
    return fail(KB_ERR_KEY_TOO_LONG);
  }
  int leafCapacity = nodeRoom / 6;
  fc->s16(H_NODEROOM, static_cast<uint16_t>(nodeRoom));
  fc->s16(H_BRANCHCAP, static_cast<uint16_t>(branchCapacity));
  fc->s16(H_LEAFCAP, static_cast<uint16_t>(leafCapacity));
  fc->s16(H_LEAFLIMIT, static_cast<uint16_t>((leafCapacity - 1) * 6));

  if (int err = pad_header_area(fc, fileLen, nodeSize)) return err;

  // First pass: nodes and empty active blocks become free blocks, and each
  // run of free blocks becomes one block as far as 16 bits allow.
  // A damaged block header does not end the pass: the scan goes on at the
  // next sound block, and the bytes between become one block again, the
  // damaged record kept when its length still fits them, else free space
  // counted as lost.
  uint64_t hp = nodeSize;  // block header position
  int64_t runAt = -1;      // header of the free block being grown
  int64_t prevAt = -1;     // header of the block before hp
  uint32_t runSpace = 0;
  // The free blocks the pass leaves, in file order: header position and space.
  std::vector<std::pair<uint32_t, uint32_t>> freeBlocks;
  auto end_run = [&]() {
    if (runAt >= 0) freeBlocks.emplace_back(static_cast<uint32_t>(runAt), runSpace);
    runAt = -1;
  };
  uint8_t h[6];
  Blocks blocks{fc, fileLen, std::max<unsigned>(64, fc->g16(H_RECLEN) + 6u)};
  while (hp + 6 <= fileLen) {
    if (int err = fileio(false, fc, static_cast<uint32_t>(hp), h, 6)) return err;
    if (Blocks::marked(h) && blocks.fits(hp, h) && !blocks.sound(hp) && util::get16(h) == kMarkActive) {
      // The block after is not where this block's length says: a length
      // grown by damage within the slack is taken back to the next sound
      // block behind the record.
      unsigned used = util::get16(h + 4), space = util::get16(h + 2);
      for (unsigned s = used; s < space; ++s) {
        if (blocks.sound(hp + 6 + s)) {
          block_header(h, kMarkActive, s, used);
          if (int err = fileio(true, fc, static_cast<uint32_t>(hp), h, 6)) return err;
          break;
        }
      }
    }
    if (util::get16(h) == 0xFFFF && blocks.filler(hp)) break;  // growth filler: the end
    unsigned hs = util::get16(h + 2), hu = util::get16(h + 4);
    if (!Blocks::marked(h) && hp + 6 + hs <= fileLen && blocks.follows(hp + 6 + hs)) {
      // Only the mark is damaged: the length still leads to a sound block.
      bool keep = hu > 0 && hu <= hs && hs - hu <= blocks.maxSlack && !(hu == hs && hs == nodeSize);
      if (!keep && hu != 0) lose(6u + hs, true);
      block_header(h, keep ? kMarkActive : kMarkFree, hs, keep ? hu : 0);
      if (int err = fileio(true, fc, static_cast<uint32_t>(hp), h, 6)) return err;
    }
    if (!Blocks::marked(h) || !blocks.fits(hp, h)) {
      uint64_t q = blocks.resync(hp + 1);
      if (q - hp < 6 && prevAt < 0) q = blocks.resync(hp + 6);  // no block before to take the bytes
      uint64_t gap = q - hp;
      unsigned used = util::get16(h + 4);
      bool wasNode = util::get16(h) == kMarkNode || (used == util::get16(h + 2) && used == nodeSize);
      if (q == fileLen) {
        lose(fileLen - hp, true);  // nothing sound follows: the rest is lost
        break;
      }
      if (gap < 6) {
        // Too short for a header: the block before takes the bytes as slack.
        uint8_t p[6];
        if (int err = fileio(false, fc, static_cast<uint32_t>(prevAt), p, 6)) return err;
        unsigned space = util::get16(p + 2) + static_cast<unsigned>(gap);
        if (space <= 0xFFFF) {
          block_header(p, util::get16(p), space, util::get16(p + 4));
          if (int err = fileio(true, fc, static_cast<uint32_t>(prevAt), p, 6)) return err;
          if (runAt == prevAt) runSpace = space;
          hp = q;
          continue;
        }
        q = blocks.resync(hp + 6);
        gap = q - hp;
      }
      if (gap > 6 + 0xFFFFu) {
        // Free blocks of the largest size over what cannot be read.
        lose(gap, !wasNode);
        while (gap > 6 + 0xFFFFu) {
          uint64_t part = gap - 0xFFFF >= 6 ? 0xFFFF : 0xFFFF - 6;
          block_header(h, kMarkFree, static_cast<unsigned>(part - 6), 0);
          if (int err = fileio(true, fc, static_cast<uint32_t>(hp), h, 6)) return err;
          hp += part;
          gap -= part;
        }
        runAt = -1;
        block_header(h, kMarkFree, static_cast<unsigned>(gap - 6), 0);
      } else {
        unsigned space = static_cast<unsigned>(gap - 6);
        if (used > 0 && used <= space && space - used <= blocks.maxSlack && !wasNode) {
          block_header(h, kMarkActive, space, used);  // the record is still whole
        } else {
          if (util::get16(h) != kMarkFree && !wasNode) lose(gap, true);
          block_header(h, kMarkFree, space, 0);
        }
      }
      if (int err = fileio(true, fc, static_cast<uint32_t>(hp), h, 6)) return err;
    }
    uint16_t mark = util::get16(h);
    unsigned space = util::get16(h + 2), used = util::get16(h + 4);
    if (mark != kMarkActive && mark != kMarkFree && mark != kMarkNode) break;
    if (hp + 6 + space > fileLen) {  // cut short by the end of the file
      lose(fileLen - hp, mark == kMarkActive && used > 0);
      break;
    }
    if (mark == kMarkNode && space != nodeSize) return fail(KB_ERR_NODE_TOO_LARGE);
    prevAt = static_cast<int64_t>(hp);
    bool isFree = mark != kMarkActive || used == 0;
    if (!isFree) {
      end_run();
    } else if (runAt >= 0 && runSpace + space + 6 <= 0xFFFF) {
      runSpace += space + 6;
      block_header(h, kMarkFree, runSpace, 0);
      if (int err = fileio(true, fc, static_cast<uint32_t>(runAt), h, 6)) return err;
    } else {
      end_run();
      runAt = static_cast<int64_t>(hp);
      runSpace = space;
      if (mark != kMarkFree || used != 0) {
        block_header(h, kMarkFree, space, 0);
        if (int err = fileio(true, fc, static_cast<uint32_t>(hp), h, 6)) return err;
      }
    }
    hp += 6 + space;
  }
  end_run();
  uint32_t end = static_cast<uint32_t>(hp - 1);
  fc->s32(H_LEND, end);
  fc->s32(H_PEND, end);

  // Then every free block into the (empty) space index, in file order.
  for (auto [at, space] : freeBlocks) {
    uint8_t key[6];
    uint32_t pos = at + 6;
    frmlkey(key, space, pos);
    if (int err = addkey(fc, key, pos, KB_SPLIT_HALF)) return err;
  }
  return 0;
}

// Opens the data file into its slot without the header checks of OPNFIL
// (the header is what the rebuild repairs).
int open_raw(Rebuild& r, FileControl* fc, uint8_t* h, uint64_t* fileLen) {
  fc->name = r.dat.substr(0, 64);
  fc->lockCount = 0;
  fc->fileNumber = r.s;
  std::memset(fc->hdr, 0, kHeaderSize);
  fc->s16(H_MODE, static_cast<uint16_t>(r.def->dataMode & ~(KB_MODE_PLAIN | KB_MODE_READONLY)));
  if (mbopen(fc)) return fail(KB_ERR_OPEN);
  int64_t len = 0;
  int err = platform::file_length(r.dat, &len) ? fail(KB_ERR_READ) : fileio(false, fc, 0, h, kHeaderSize);
  if (err) {
    mbclos(fc);
    return err;
  }
  *fileLen = static_cast<uint64_t>(len);
  return 0;
}

int rbldat(Rebuild& r) {
  FileControl* fc = &store.files[r.s];
  if (fc->state != SlotState::Free) return fail(KB_ERR_FILE_IN_USE);
  uint8_t h[kHeaderSize];
  uint64_t fileLen = 0;
  if (int err = open_raw(r, fc, h, &fileLen)) return err;
  uint8_t before[kHeaderSize];
  auto g16 = [&](unsigned off) { return util::get16(h + off); };
  auto s16 = [&](unsigned off, unsigned v) { util::put16(h + off, static_cast<uint16_t>(v)); };

  // Headers of older versions.
  if (g16(H_VERSION) < 0x50) {
    for (unsigned off : {H_MODE, H_MEMBERNO, H_MEMBERS, H_NODESIZE, H_KEYLEN}) s16(off, 0);
  }
  if (g16(H_VERSION) < 0x60 && (g16(H_MODE) & KB_MODE_VARLEN)) {
    s16(H_NODEROOM, g16(H_NODESIZE) - 14u);
    s16(H_LEAFLIMIT, (g16(H_LEAFCAP) - 1u) * 6u);
  }
  std::memcpy(before, h, kHeaderSize);
  s16(H_MEMBERS, 0);
  s16(H_MEMBERNO, 0);
  if (h[H_UPDATE] == kUpdateCompacted) h[H_UPDATE] = 0;
  s16(H_RECLEN, r.def->recordLength);
  s16(H_EXTENT, r.def->dataExtent);
  bool var = (r.def->dataMode & KB_MODE_VARLEN) != 0;
  if (var && ((g16(H_NODESIZE) != 128 && g16(H_NODESIZE) != 256) || !(g16(H_MODE) & KB_MODE_VARLEN))) {
    // A damaged header over variable-length blocks: the node size is where
    // the first sound block starts.  A file without one is not of this kind.
    Blocks blocks{fc, fileLen, std::max<unsigned>(64, r.def->recordLength + 6u)};
    bool found = false;
    for (unsigned size : {256u, 128u}) {
      if (size <= store.maxNode() && (blocks.sound(size) || fileLen == size)) {
        s16(H_NODESIZE, size);
        s16(H_MODE, g16(H_MODE) | KB_MODE_VARLEN);
        found = true;
        break;
      }
    }
    const unsigned nodeSize = g16(H_NODESIZE);
    if (!found && nodeSize != 128 && nodeSize != 256 && (fileLen <= 256 || nodeSize < kMinSpaceNode)) {
      // Nothing past the header to tell, or a node size no space index can
      // have (damage: the store never makes one): the size the store creates.
      s16(H_NODESIZE, store.maxNode() >= 256 ? 256 : 128);
    }
  } else if (!var && (g16(H_MODE) & KB_MODE_VARLEN) && g16(H_TYPE) == kTypeFixed) {
    s16(H_MODE, g16(H_MODE) & ~KB_MODE_VARLEN);  // only the mode bit is wrong
  }
  if (((g16(H_MODE) & KB_MODE_VARLEN) != 0) != var) {
    mbclos(fc);
    return fail(KB_ERR_FIXED_VS_VAR);
  }
  s16(H_TYPE, var ? kTypeVar : kTypeFixed);
  if (!var) {
    // Fields a fixed-length file keeps at their initial values; garbage in
    // them would make every later open fail.
    for (unsigned off : {H_NODESIZE, H_LEAFLIMIT, H_NODEROOM, H_LEAFCAP, H_BRANCHCAP, H_KEYLEN}) s16(off, 0);
    util::put32(h + H_ROOT, 0);
    h[H_KEYTYPE] = 0;
    h[H_DUP] = 1;
  }
  std::memcpy(fc->hdr, h, kHeaderSize);
  fc->state = SlotState::Active;
  stamp_file(fc);
  int err = 0;
  if (std::memcmp(before, h, kHeaderSize) != 0) err = wrthdr(fc);
  if (!err) {
    fc->s16(H_VERSION, kVersion);
    fc->hdr[H_UPDATE] = kUpdateOpen;
    fc->s32(H_ACTIVE, 0);
    err = wrthdr(fc);
  }
  if (!err) err = var ? scndat_var(fc, fileLen) : scndat_fixed(fc, fileLen);
  if (err) return err;  // the caller abandons the slot, leaving updateFlag 0xFF
  return CLSFIL(r.s, 0);
}

// --- loading an index -------------------------------------------------------

// ADDKEY along a descent made ahead (see look_ahead).
int add_along(int keyno, const uint8_t* key, uint32_t pos, int split, const Descent* d) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return uerr_cod;
  return addkey_along(fc, key, pos, split, d);
}

// One index being loaded: its batch in the sort area, the highest key of the
// batches loaded so far and the count of rejected duplicates.
struct Loader {
  int k;                    // index number
  unsigned kl, kt;          // key length and key type
  unsigned n;               // batch capacity
  uint32_t* positions;
  uint16_t* order;
  uint8_t* keys;
  unsigned m = 0;           // entries in the batch
  bool firstBatch = true;
  std::vector<uint8_t> highKey;
  std::vector<SortLead> lead;  // work space of the bytewise batch sort
  static constexpr unsigned kAhead = 4;          // descents made ahead of their add
  static constexpr unsigned kRing = kAhead + 1;  // ... kept: those ahead and the current one
  Descent descents[kRing];
  int duplicates = 0;
  Rebuild* r;

  Loader(Rebuild* rebuild, int index, std::vector<uint8_t>& area) : k(index), r(rebuild) {
    FileControl& ix = store.files[index];
    kl = ix.g16(H_KEYLEN);
    kt = ix.hdr[H_KEYTYPE] & ~0x10u;
    n = batch_capacity(kl);
    positions = reinterpret_cast<uint32_t*>(area.data());
    order = reinterpret_cast<uint16_t*>(area.data() + 4u * n);
    keys = area.data() + 6u * n;
    highKey.assign(kl, 0);
    lead.assign(n, SortLead{});
  }
  const uint8_t* key(unsigned x) const { return keys + static_cast<size_t>(x) * kl; }
  int cmp(const uint8_t* a, const uint8_t* b) const {
    return (kt & ~12u) ? compar(kt, a, b, kl) : compare_bytes(a, b, kl);
  }

  // addbat: sorts the batch and adds it to the index.
  int load() {
    if (m == 0) return 0;
    for (unsigned x = 0; x < m; ++x) order[x] = static_cast<uint16_t>(x);
    if (!(kt & ~12u)) {
      srtbat_bytes(order, m, keys, kl, lead.data());
    } else {
      srtbat(order, 0, static_cast<int>(m) - 1,
             [this](uint16_t a, uint16_t b) { return cmp(key(a), key(b)); });
    }
    const uint8_t* firstKey = key(order[0]);
    const uint8_t* lastKey = key(order[m - 1]);
    int split = firstBatch || cmp(highKey.data(), firstKey) <= 0 ? KB_SPLIT_ASCENDING : KB_SPLIT_HALF;
    if (firstBatch || cmp(lastKey, highKey.data()) > 0) std::memcpy(highKey.data(), lastKey, kl);
    firstBatch = false;
    // Each key's descent is made kAhead keys before its add, and its leaf
    // is brought towards the processor in the adds between.
    auto ahead_for = [&](unsigned x) {
      unsigned e = order[x];
      look_ahead(&store.files[k], key(e), positions[e], &descents[(x + kRing - 1) % kRing], &descents[x % kRing]);
    };
    auto fetch = [&](unsigned x) {  // the fetch steps of the descents ahead of x
      for (int step = 1; step < static_cast<int>(kAhead); ++step) {
        if (x + kAhead - step < m) fetch_leaf(&descents[(x + kAhead - step) % kRing], step);
      }
    };
    const bool ahead = rebuild_looks_ahead;
    for (unsigned x = 0; x < kAhead && ahead; ++x) {
      if (x < m) ahead_for(x);
      for (unsigned step = 1; step <= x; ++step) {
        if (x - step < m) fetch_leaf(&descents[(x - step) % kRing], static_cast<int>(step));
      }
    }
    for (unsigned x = 0; x < m; ++x) {
      if (ahead) {
        if (x + kAhead < m) ahead_for(x + kAhead);
        fetch(x);
      }
      unsigned e = order[x];
      int err = add_along(k, key(e), positions[e], split, ahead ? &descents[x % kRing] : nullptr);
      if (err == KB_ERR_KEY_EXISTS) {
        std::string text;
        char part[64];
        std::snprintf(part, sizeof part, "\nDuplicate key rejected for record at offset %lxx [",
                      static_cast<unsigned long>(positions[e]));
        text = part;
        for (unsigned b = 0; b < kl; ++b) {
          std::snprintf(part, sizeof part, "%02x", key(e)[b]);
          text += part;
        }
        text += "]\n";
        say("%s", text.c_str());
        ++duplicates;
        r->rejected.emplace_back(positions[e], k);
        r->rejectedAt.insert(positions[e]);
      } else if (err) {
        say("\nADDKEY terminating with code %d", err);
        m = 0;
        return err;
      }
    }
    m = 0;
    return 0;
  }

  int append(const uint8_t* k0, uint32_t pos) {
    if (m == n) {
      if (int err = load()) return err;
    }
    positions[m] = pos;
    std::memcpy(keys + static_cast<size_t>(m) * kl, k0, kl);
    ++m;
    return 0;
  }
};

// Grows the record buffer to hold len bytes (and at least the fixed part).
bool grow_record(Rebuild& r, size_t len) {
  if (r.rec.size() >= len) return true;
  try {
    r.rec.resize(len);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// getdt: loads index k from the records of the data file.
int getdt(Rebuild& r, int k) {
  uint16_t serialSeg = store.files[r.s].serialSeg;
  if (int err = OPNFIL(r.s, r.dat.c_str(), KB_MODE_KEEPOPEN)) return r.fail(err, r.s);
  FileControl* d = &store.files[r.s];
  d->serialSeg = serialSeg;
  bool var = d->type() == kTypeVar;
  unsigned fixedLen = d->g16(H_RECLEN);
  uint32_t lend = d->g32(H_LEND);
  uint32_t serial = d->g32(H_SERIAL);
  bool raised = false;
  Loader batch(&r, k, r.area);
  const bool whole = isam_whole_record(k);  // the index takes variable fields
  uint8_t key[kMaxKey + 4];
  int err = 0;
  int errFile = r.s;
  // The records are read through a view of the whole file: a mapping, so
  // that each pass over them copies nothing it does not key.
  FileView view;
  err = view.open(d);
  uint64_t pos = var ? d->g16(H_NODESIZE) + 6u : first_record(fixedLen);
  while (!err && pos <= lend) {
    view.ahead(static_cast<uint32_t>(pos));
    uint64_t next;
    size_t len;
    const uint8_t* rec = r.rec.data();  // the record's bytes (len of them, at least the fixed part)
    if (var) {
      const uint8_t* h;
      uint8_t hbuf[6];
      if ((err = view.get(static_cast<uint32_t>(pos - 6), 6, hbuf, &h)) != 0) break;
      uint16_t mark = util::get16(h);
      next = pos + util::get16(h + 2) + 6u;
      if (mark == kMarkFree || mark == kMarkNode) {
        pos = next;
        continue;
      }
      if (mark != kMarkActive) {
        err = KB_ERR_BAD_MARK;
        break;
      }
      len = util::get16(h + 4);
      if (!grow_record(r, std::max<size_t>(len, fixedLen))) {
        err = KB_ERR_REBUILD_RECORD;
        break;
      }
      if (len == 0) {
        err = fail(KB_ERR_ZERO_LENGTH);  // as reading it would report
        break;
      }
      if (!whole && len >= fixedLen) {
        // Keys of this index come from the fixed part only, read in place.
        if ((err = view.get(static_cast<uint32_t>(pos), fixedLen, r.rec.data(), &rec)) != 0) break;
      } else {
        // The whole record (or a record shorter than the fixed part), padded
        // with zeros in the record buffer.
        size_t part = whole ? len : std::min<size_t>(len, fixedLen);
        const uint8_t* from;
        if ((err = view.get(static_cast<uint32_t>(pos), static_cast<unsigned>(part), r.rec.data(), &from)) != 0) break;
        if (from != r.rec.data()) std::memcpy(r.rec.data(), from, part);
        std::memset(r.rec.data() + part, 0, r.rec.size() - part);
      }
    } else {
      next = pos + fixedLen;
      len = fixedLen;
      if ((err = view.get(static_cast<uint32_t>(pos), fixedLen, r.rec.data(), &rec)) != 0) break;
      if (rec[0] == 0xFF) {
        pos = next;
        continue;
      }
    }
    if (r.rejectedAt.count(static_cast<uint32_t>(pos))) {
      pos = next;
      continue;
    }
    if (serialSeg && serialSeg - 1u + 4u <= len) {
      uint32_t v = util::get32(rec + serialSeg - 1);
      if (v > serial) serial = v, raised = true;
    }
    if (isam_form_key(k, rec, len, key, static_cast<uint32_t>(pos)) != 0) {
      if ((err = batch.append(key, static_cast<uint32_t>(pos))) != 0) {
        errFile = k;
        break;
      }
    }
    pos = next;
  }
  if (!err && (err = batch.load()) != 0) errFile = k;
  if (!err && batch.duplicates) {
    say("\nWARNING: %d record(s) contained rejected duplicate key values.\n", batch.duplicates);
    say("\nPress RETURN to continue ...");
    wait_return();
  }
  if (!err && raised) {
    d->s32(H_SERIAL, serial);
    err = wrthdr(d);
  }
  int cerr = CLSFIL(r.s, 0);
  if (!err) err = cerr;
  return err ? r.fail(err, errFile) : 0;
}

// --- index file ---------------------------------------------------------------

int rblidx(Rebuild& r) {
  const IsamIndexDef& i0 = r.def->indexes[0];
  int f = r.s + 1;
  platform::remove_file(r.idx);
  if (int err = CREIDX(f, r.idx.c_str(), i0.keyLength, i0.keyType, i0.duplicates, r.def->indexCount - 1u,
                       r.def->indexExtent, r.def->indexMode)) {
    return r.fail(err, f);
  }
  r.indexCreated = true;
  if (int err = CLSFIL(f, 0)) return r.fail(err, f);
  if (int err = OPNFIL(f, r.idx.c_str(), r.def->indexMode)) return r.fail(err, f);
  if (int err = getdt(r, f)) return err;
  if (int err = CLSFIL(f, 0)) return r.fail(err, f);
  return 0;
}

int rblmem(Rebuild& r, unsigned i) {
  int f = r.s + 1, k = f + static_cast<int>(i);
  const IsamIndexDef& d = r.def->indexes[i];
  if (int err = OPNFIL(f, r.idx.c_str(), KB_MODE_KEEPOPEN)) return r.fail(err, f);
  if (i < 1 || i > store.files[f].g16(H_MEMBERS)) return r.fail(KB_ERR_MEMBER_INFO, f);
  // A member not defined yet is read back as an empty header: it waits for CREMEM.
  FileControl& m = store.files[k];
  if (m.memberNo() == 0) m.state = SlotState::Reserved;
  if (int err = CREMEM(f, d.keyLength, d.keyType, d.duplicates, i)) return r.fail(err, k);
  if (int err = getdt(r, k)) return err;
  if (int err = CLSFIL(f, 0)) return r.fail(err, f);
  return 0;
}

// Reads the record at pos whole into the record buffer; its length or 0.
size_t read_record(Rebuild& r, FileControl* d, uint32_t pos) {
  if (d->type() != kTypeVar) return REDREC(r.s, pos, r.rec.data()) ? 0 : d->g16(H_RECLEN);
  uint8_t h[6];
  if (getvhdr(d, pos, h)) return 0;
  size_t len = util::get16(h + 4);
  if (!grow_record(r, std::max<size_t>(len, d->g16(H_RECLEN)))) return 0;
  std::memset(r.rec.data(), 0, r.rec.size());
  return RDVREC(r.s, pos, r.rec.data(), static_cast<unsigned>(len)) ? 0 : len;
}

// A record that lost a unique key keeps no entry in any index and its space
// is freed: a record reachable through some indexes only could be neither
// rewritten nor deleted, and an unindexed copy left active would compete
// again, with the record that won, at every later rebuild.  (After a crash
// in the middle of a rewrite that moved a record, the two copies are the
// old and the new version of it.)
int drop_rejected(Rebuild& r) {
  if (r.rejected.empty()) return 0;
  int f = r.s + 1;
  if (int err = OPNFIL(r.s, r.dat.c_str(), KB_MODE_KEEPOPEN)) return r.fail(err, r.s);
  if (int err = OPNFIL(f, r.idx.c_str(), KB_MODE_KEEPOPEN)) {
    CLSFIL(r.s, 0);
    return r.fail(err, f);
  }
  FileControl* d = &store.files[r.s];
  int err = 0, errFile = r.s;
  uint8_t key[kMaxKey + 4];
  for (auto [pos, rejectedBy] : r.rejected) {
    size_t len = read_record(r, d, pos);
    if (!len) {
      err = uerr_cod ? uerr_cod : KB_ERR_READ;
      break;
    }
    for (int k = f; k < rejectedBy && !err; ++k) {
      if (!isam_form_key(k, r.rec.data(), len, key, pos)) continue;
      int e = DELCHK(k, key, pos);
      if (e != 0 && e != KB_ERR_DELETE_MISMATCH && e != KB_ERR_KEY_NOT_FOUND) err = e, errFile = k;  // it had no entry there
    }
    if (!err) err = d->type() == kTypeVar ? RETVREC(r.s, pos) : RETREC(r.s, pos);
    if (err) break;
  }
  if (err) return r.fail(err, errFile);  // the caller abandons both files unclean
  int cerr = CLSFIL(f, 0);
  if (!err && cerr) err = cerr, errFile = f;
  cerr = CLSFIL(r.s, 0);
  if (!err && cerr) err = cerr, errFile = r.s;
  return err ? r.fail(err, errFile) : 0;
}

// Gives up every slot of the pair without declaring anything clean: node
// buffers are dropped unwritten and handles closed without a header write.
void abandon(Rebuild& r) {
  int last = r.s + r.def->indexCount;
  for (auto& b : store.bufs) {
    if (b.fnum >= r.s && b.fnum <= last) free_buffer(&b);
  }
  for (int f = r.s; f <= last && static_cast<size_t>(f) < store.files.size(); ++f) {
    FileControl& c = store.files[f];
    if (c.state == SlotState::Active && c.handle.is_open()) mbclos(&c);
    c.state = SlotState::Free;
    c.stamp = 0;
    c.curLeaf = 0;
    c.curEntry = 0;
  }
}

}  // namespace

RebuildLoss last_rebuild_loss() { return loss; }

RebuildConsole set_rebuild_console(RebuildConsole c) {
  RebuildConsole before = console;
  console = std::move(c);
  return before;
}

}  // namespace kb

using namespace kb;

int RBLIFIL(IsamFileDef* def) {
  isam_err = 0;
  uerr_cod = 0;
  if (!store.started()) {
    isam_fil = 0;
    return isam_err = KB_ERR_NOT_STARTED;
  }
  int s = isam_choose(def);
  if (s < 0) {
    isam_fil = def->fileNumber < 0 ? 0 : def->fileNumber;
    return isam_err = KB_ERR_FILE_IN_USE;
  }
  loss = RebuildLoss{};
  Rebuild r;
  r.def = def;
  r.s = s;
  std::string base = def->fileName ? std::string(def->fileName).substr(0, 64) : std::string();
  r.dat = base + ".dat";
  r.idx = base + ".idx";
  try {
    r.area.assign(kSortArea, 0);
  } catch (const std::bad_alloc&) {
    isam_fil = s;
    return isam_err = KB_ERR_SORT_SPACE;
  }
  if (!grow_record(r, def->recordLength)) {
    isam_fil = s;
    return isam_err = KB_ERR_REBUILD_RECORD;
  }
  def->assignedFileNumber = static_cast<int16_t>(s);
  // While the pair is rebuilt, the repair pass reads the data file in long
  // spans (the key passes map it, see getdt) and a growing node pool may
  // hold a whole index, so that each of its nodes is read and written once;
  // both go back to their sizes afterwards.
  const size_t poolLimit = store.poolLimit;
  const unsigned cacheSpan = store.cacheSpan;
  set_pool_limit(std::max(poolLimit, kRebuildPoolBudget / node_bytes()));
  store.cacheSpan = kRebuildCacheSpan;
  if (int err = rbldat(r)) {
    r.fail(err, s);
  } else {
    store.files[s].serialSeg = 0;
    if (def->indexCount > 0) {
      if (isam_define(s, 0, def)) r.fail(isam_err, isam_fil);
      else rblidx(r);
      for (unsigned i = 1; i < def->indexCount && !r.err; ++i) {
        if (isam_define(s, i, def)) r.fail(isam_err, isam_fil);
        else rblmem(r, i);
      }
      if (!r.err) drop_rejected(r);
    }
  }
  if (r.err) {
    abandon(r);
    if (r.indexCreated) platform::remove_file(r.idx);
  } else {
    // Index slots CREIDX reserved and the rebuild never reopened stay free.
    for (int f = s; f <= s + def->indexCount; ++f) {
      if (store.files[f].state == SlotState::Reserved) store.files[f].state = SlotState::Free;
    }
  }
  store.files[s].serialSeg = 0;
  isam_undefine(s);
  def->assignedFileNumber = -1;
  store.cacheSpan = cacheSpan;
  set_pool_limit(poolLimit);
  isam_err = r.err;
  isam_fil = r.errFile;
  return r.err;
}
