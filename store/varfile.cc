// Variable-length data files: blocks with their 6-byte headers, best-fit
// reuse of free blocks through the space index kept in the same file, and
// the block operations NEWVREC, RETVREC, WRTVREC, RDVREC and GTVLEN, and the
// growth of a block in place for a longer record (RWTVREC).
//
// File layout: header and zero filler up to nodeSize, then a gapless run of
// blocks up to logicalEnd.  Block header (at record position - 6):
//
//   OFFSET SIZE MEANING
//    0     2    recordMark   0xFAFA active, 0xFDFD free, 0xFBFB space-index node
//    2     2    spaceLength  bytes in the data area
//    4     2    usedLength   record length (active), 0 (free), nodeSize (node)
//
// Space-index key (6 bytes, compares bytewise): spaceLength big-endian (2),
// then the block's record position big-endian (4): size first, then position.
#include <cstring>
#include <vector>

#include "store/isam.h"
#include "store/tree.h"
#include "util/bytes.h"

namespace kb {

int getvhdr(FileControl* fc, uint32_t pos, uint8_t* h) {
  if (pos == 0) return fail(KB_ERR_ZERO_RECBYT);
  if (fc->type() == kTypeFixed) return fail(KB_ERR_FILE_MODE);
  if (pos < 6) return fail(KB_ERR_ZERO_POSITION);
  return fileio(false, fc, pos - 6, h, 6);
}

int putvhdr(FileControl* fc, uint32_t pos, const uint8_t* h) {
  if (pos == 0) return fail(KB_ERR_ZERO_RECBYT);
  if (fc->type() == kTypeFixed) return fail(KB_ERR_FILE_MODE);
  if (pos < 6) return fail(KB_ERR_ZERO_POSITION);
  return fileio(true, fc, pos - 6, const_cast<uint8_t*>(h), 6);
}

int frmlkey(uint8_t* key, unsigned length, uint32_t pos) {
  util::put16be(key, static_cast<uint16_t>(length));
  util::put32be(key + 2, pos);
  return 6;
}

namespace {

void block_header(uint8_t* h, uint16_t mark, unsigned space, unsigned used) {
  util::put16(h, mark);
  util::put16(h + 2, static_cast<uint16_t>(space));
  util::put16(h + 4, static_cast<uint16_t>(used));
}

bool known_mark(uint16_t m) { return m == kMarkActive || m == kMarkFree || m == kMarkNode; }

int bump_serial(FileControl* fc) {
  uint32_t serial = fc->g32(H_SERIAL) + 1;
  fc->s32(H_SERIAL, serial);
  store.lastSerial = serial;
  return serial == 0 ? fail(KB_ERR_SERIAL_OVERFLOW) : 0;
}

// Block images are put together here: one write per block, and no
// allocation once the largest block has been seen.
std::vector<uint8_t> blockImage;

}  // namespace

int putvblock(FileControl* fc, uint32_t pos, const void* record, unsigned length) {
  if (blockImage.size() < 6u + length) blockImage.resize(6u + length);
  block_header(blockImage.data(), kMarkActive, length, length);
  std::memcpy(blockImage.data() + 6, record, length);
  return fileio(true, fc, pos - 6, blockImage.data(), 6 + length);
}

void unextend(FileControl* fc, uint32_t oldEnd) {
  fc->s32(H_LEND, oldEnd);
  store.lastSerial = 0;
}

uint32_t newvrec(FileControl* fc, unsigned length, bool deferHeader, bool* atEnd, uint32_t* oldEndOut) {
  *atEnd = false;
  if (chkredf(fc)) return 0;
  if (fc->type() != kTypeVar) return fail(KB_ERR_FILE_MODE), 0;
  uint8_t key[6], found[6];
  frmlkey(key, length, 0);
  // The space index is searched only when a free block may be large enough.
  bool search = length <= 0xFFFF && length <= fc->freeBound;
  uint32_t pos = search ? fndkey(fc, key, 'S', found) : 0;
  if (uerr_cod) {
    store.lastSerial = 0;
    return 0;
  }
  if (search && !pos && length - 1 < fc->freeBound) fc->freeBound = length - 1;
  if (pos) {
    int err = 0;
    uint8_t h[6];
    if ((err = getvhdr(fc, pos, h)) == 0) {
      if (util::get16(h) != kMarkFree) err = fail(KB_ERR_NOT_DELETED);
      else if (delchk(fc, found, pos)) err = fail(KB_ERR_FREE_SPACE);
    }
    int upd = tstupd(fc);
    int ser = bump_serial(fc);
    if (err || upd || ser) {
      if (!err) fail(upd ? upd : ser);
      store.lastSerial = 0;
      return 0;
    }
    return pos;
  }
  if (length + 6 > 0xFFFF) {
    store.lastSerial = 0;
    return fail(KB_ERR_VAR_TOO_LONG), 0;
  }
  if (bump_serial(fc)) {
    store.lastSerial = 0;
    return 0;
  }
  uint32_t oldEnd = fc->g32(H_LEND);
  uint32_t at = extfil(fc, length + 6);
  if (!at) {
    store.lastSerial = 0;
    return 0;
  }
  if (tstupd(fc)) {
    unextend(fc, oldEnd);
    return 0;
  }
  if (deferHeader) {
    *atEnd = true;
    *oldEndOut = oldEnd;
    return at + 6;
  }
  uint8_t h[6];
  block_header(h, kMarkActive, length, 0);
  if (fileio(true, fc, at, h, 6)) {
    // No block header: the space is not handed out, the chain of blocks
    // still ends where it did.
    unextend(fc, oldEnd);
    return 0;
  }
  return at + 6;
}

// Frees the block at pos, merging a free block that directly follows it.
int retvrec(FileControl* fc, uint32_t pos) {
  if (chkredf(fc)) return uerr_cod;
  uint8_t h[6];
  if (int err = getvhdr(fc, pos, h)) return err;
  uint16_t mark = util::get16(h);
  // A space-index node is never freed as a record: that would corrupt the index.
  if (!known_mark(mark) || mark == kMarkNode) return fail(KB_ERR_BAD_MARK);
  if (int err = tstupd(fc)) return err;
  uint32_t space = util::get16(h + 2);
  uint64_t next = static_cast<uint64_t>(pos) + space + 6;
  if (next <= 0xFFFFFFFFull && next - 6 <= fc->g32(H_LEND)) {
    uint8_t fh[6];
    if (fileio(false, fc, static_cast<uint32_t>(next - 6), fh, 6) == 0) {
      uerr_cod = 0;
      if (util::get16(fh) == kMarkFree) {
        uint32_t merged = space + util::get16(fh + 2) + 6;
        if (merged <= 0xFFFF) {
          uint8_t key[6];
          frmlkey(key, util::get16(fh + 2), static_cast<uint32_t>(next));
          if (delchk(fc, key, static_cast<uint32_t>(next))) return fail(KB_ERR_FREE_SPACE);
          space = merged;
        }
      }
    } else {
      uerr_cod = 0;
    }
  }
  block_header(h, kMarkFree, space, 0);
  if (int err = putvhdr(fc, pos, h)) return err;
  uint8_t key[6];
  frmlkey(key, space, pos);
  return addkey(fc, key, pos, 0);
}

int grow_vblock(FileControl* fc, uint32_t pos, uint8_t* hdr6, unsigned length, bool* grown) {
  *grown = false;
  unsigned space = util::get16(hdr6 + 2);
  uint8_t fh[6];
  uint64_t next = static_cast<uint64_t>(pos) + space + 6;
  if (next - 6 <= fc->g32(H_LEND) && fileio(false, fc, static_cast<uint32_t>(next - 6), fh, 6) == 0 &&
      util::get16(fh) == kMarkFree) {
    unsigned fspace = util::get16(fh + 2);
    if (space + fspace + 6 >= length && space + fspace + 6 <= 0xFFFF) {
      uint8_t key[6];
      frmlkey(key, fspace, static_cast<uint32_t>(next));
      if (delchk(fc, key, static_cast<uint32_t>(next))) return KB_ERR_FREE_SPACE;
      util::put16(hdr6 + 2, static_cast<uint16_t>(space + fspace + 6));
      if (tstupd(fc) || putvhdr(fc, pos, hdr6)) return uerr_cod;
      *grown = true;
    }
  }
  // A failed look at the following block only means there is nothing to absorb.
  uerr_cod = 0;
  return 0;
}

}  // namespace kb

using namespace kb;

uint32_t NEWVREC(int fileno, unsigned length) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return 0;
  bool atEnd;
  uint32_t oldEnd;
  return newvrec(fc, length, false, &atEnd, &oldEnd);
}

int RETVREC(int fileno, uint32_t position) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return uerr_cod;
  return retvrec(fc, position);
}

int WRTVREC(int fileno, uint32_t pos, const void* buffer, unsigned length) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return uerr_cod;
  if (chkredf(fc)) return uerr_cod;
  if (pos == 0) return fail(KB_ERR_ZERO_RECBYT);
  if (!buffer) return fail(KB_ERR_NULL_BUFFER);
  uint8_t h[6];
  if (int err = getvhdr(fc, pos, h)) return err;
  uint16_t mark = util::get16(h);
  // Writing a record over a space-index node would corrupt the index.
  if (!known_mark(mark) || mark == kMarkNode) return fail(KB_ERR_BAD_MARK);
  unsigned space = util::get16(h + 2);
  if (space < length) return fail(KB_ERR_NO_FIT);
  unsigned rem = space - length;
  bool split = rem > 64 && rem > static_cast<unsigned>(fc->g16(H_RECLEN)) + 6;
  if (split) space = length;
  if (int err = tstupd(fc)) return err;
  // The header of the split-off block is written before the header that
  // shortens this block, so that the chain of blocks stays whole whenever
  // the run is cut off (the rebuild walks that chain).
  uint8_t fh[6];
  block_header(fh, kMarkFree, rem - 6, 0);
  if (split) {
    if (int err = fileio(true, fc, pos + length, fh, 6)) return err;
  }
  if (blockImage.size() < 6u + length) blockImage.resize(6u + length);
  block_header(blockImage.data(), kMarkActive, space, length);
  std::memcpy(blockImage.data() + 6, buffer, length);
  if (int err = fileio(true, fc, pos - 6, blockImage.data(), 6 + length)) return err;
  if (!split) return 0;
  return retvrec(fc, pos + length + 6);
}

int RDVREC(int fileno, uint32_t pos, void* buffer, unsigned size) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return uerr_cod;
  if (pos == 0) return fail(KB_ERR_ZERO_POSITION);
  if (!buffer) return fail(KB_ERR_NULL_BUFFER);
  uint8_t h[6];
  if (int err = getvhdr(fc, pos, h)) return err;
  uint16_t mark = util::get16(h);
  if (!known_mark(mark)) return fail(KB_ERR_BAD_MARK);
  unsigned used = util::get16(h + 4);
  if (used > size) return fail(KB_ERR_BUFFER_TOO_SMALL);
  if (used == 0) return fail(KB_ERR_ZERO_LENGTH);
  if (mark != kMarkActive) return fail(KB_ERR_NOT_ACTIVE_RECORD);
  return fileio(false, fc, pos, buffer, used);
}

unsigned GTVLEN(int fileno, uint32_t pos) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return 0;
  if (fc->type() != kTypeVar) return fail(KB_ERR_FILE_MODE), 0;
  if (pos == 0) return fail(KB_ERR_ZERO_POSITION), 0;
  uint8_t h[6];
  if (getvhdr(fc, pos, h)) return 0;
  if (util::get16(h) != kMarkActive) return fail(KB_ERR_NOT_ACTIVE_RECORD), 0;
  return util::get16(h + 4);
}
