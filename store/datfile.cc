// Fixed-length data files and the rules every store file shares: creation of
// a data file (CREDAT), growth by extents with 0xFF filler (extfil), the
// update-flag protocol (tstupd), and record slots with their delete chain
// and serial numbers (NEWREC, RETREC, REDREC, WRTREC).
//
// Fixed-length file layout:
//
//   0 .. 63            header (kbase.h)
//   64 .. first-1      zero filler; first = smallest multiple of recordLength >= 128
//   first + k*len      record k
//
// Deleted record (the chain is a stack headed by freeHead):
//
//   OFFSET SIZE MEANING
//    0     1    0xFF
//    1     4    position of the next deleted record (0 ends the chain)
//    5     ...  old contents, untouched
#include <algorithm>
#include <cstring>

#include "store/isam.h"
#include "store/kbase.h"
#include "util/bytes.h"

namespace kb {

uint32_t first_record(unsigned recordLength) {
  return (127 / recordLength + 1) * recordLength;
}

int chkredf(FileControl* fc) {
  return (owner(fc)->mode() & KB_MODE_READONLY) ? fail(KB_ERR_READ_ONLY) : 0;
}

int tstupd(FileControl* fc) {
  FileControl* o = owner(fc);
  if (o->hdr[H_UPDATE] != 0) return 0;
  o->hdr[H_UPDATE] = kUpdateOpen;
  int err = wrthdr(o);
  if (err) {
    o->hdr[H_UPDATE] = 0;
    return err;
  }
  return 0;
}

int tstrec(FileControl* fc, uint32_t pos) {
  if (pos == 0) return fail(KB_ERR_ZERO_POSITION);
  if (pos > owner(fc)->g32(H_LEND)) return fail(KB_ERR_PAST_END);
  return 0;
}

uint32_t extfil(FileControl* fc, uint32_t length) {
  FileControl* o = owner(fc);
  uint32_t oldEnd = o->g32(H_LEND);
  uint64_t want = static_cast<uint64_t>(oldEnd) + length;
  if (want > 0xFFFFFFFFull) return fail(KB_ERR_NO_MORE_RECORDS), 0;
  uint32_t result = oldEnd + 1;
  o->s32(H_LEND, static_cast<uint32_t>(want));
  uint32_t pend = o->g32(H_PEND);
  if (want <= pend) return result;
  uint32_t extent = o->g16(H_EXTENT);
  if (extent <= length) {
    o->s32(H_PEND, static_cast<uint32_t>(want));
    return result;
  }
  uint64_t grow = pend;
  while (grow < want) {
    if (grow < extent - 1u) grow = extent - 1u;
    else grow += extent;
  }
  grow = std::min<uint64_t>(grow, 0xFFFFFFFFull);
  // Slots not yet written must read as deleted.  The filler goes out in one
  // transfer; when it fails nothing of it counts as allocated and the next
  // growth writes it again.  The file's handle stays open: the new length is
  // the operating system's at once, so there is nothing to save by closing
  // and reopening it.
  static std::vector<uint8_t> filler;
  size_t fill = static_cast<size_t>(grow - pend);
  if (filler.size() < fill) filler.resize(fill, 0xFF);
  if (int err = fileio(true, o, pend + 1, filler.data(), static_cast<unsigned>(fill))) {
    o->s32(H_LEND, oldEnd);
    return fail(err), 0;
  }
  o->s32(H_PEND, static_cast<uint32_t>(grow));
  return result;
}

}  // namespace kb

using namespace kb;

int CREDAT(int fileno, const char* name, unsigned recordLength, unsigned extent, unsigned mode) {
  uerr_cod = 0;
  if (!store.started()) return fail(KB_ERR_NOT_STARTED);
  if (fileno < 0 || static_cast<size_t>(fileno) >= store.files.size()) return fail(KB_ERR_FILE_RANGE);
  FileControl* fc = &store.files[fileno];
  if (fc->state != SlotState::Free) return fail(KB_ERR_FILE_IN_USE);
  bool var = (mode & KB_MODE_VARLEN) != 0;
  unsigned nodeSize = 0, nodeRoom = 0, branchCap = 0, leafCap = 0, leafLimit = 0;
  if (var) {
    nodeSize = store.nodeSectors < 2 ? 128 : 256;
    nodeRoom = nodeSize - kNodeHeader;
    branchCap = nodeRoom / 10;
    if (branchCap < 3) return fail(KB_ERR_KEY_TOO_LONG);
    leafCap = nodeRoom / 6;
    leafLimit = (leafCap - 1) * 6;
  } else if (recordLength < 5) {
    return fail(KB_ERR_RECORD_TOO_SHORT);
  }
  std::memset(fc->hdr, 0, kHeaderSize);
  fc->s16(H_RECLEN, static_cast<uint16_t>(recordLength));
  fc->s16(H_MODE, static_cast<uint16_t>(mode & ~(KB_MODE_PLAIN | KB_MODE_READONLY)));
  fc->fileNumber = fileno;
  fc->name = name ? std::string(name).substr(0, 64) : std::string();
  {
    platform::File probe;
    if (probe.open(fc->name, platform::OpenMode::ReadWrite) == 0) return fail(KB_ERR_DATA_EXISTS);
  }
  if (mbcrat(fc)) return fail(KB_ERR_CREATE_DATA);
  fc->state = SlotState::Active;
  uint32_t end = var ? nodeSize - 1 : first_record(recordLength) - 1;
  fc->s16(H_VERSION, kVersion);
  fc->s16(H_NODESIZE, static_cast<uint16_t>(nodeSize));
  fc->s16(H_EXTENT, static_cast<uint16_t>(extent));
  fc->s16(H_TYPE, var ? kTypeVar : kTypeFixed);
  fc->hdr[H_DUP] = 1;
  fc->s32(H_LEND, end);
  fc->s32(H_PEND, end);
  fc->s16(H_LEAFLIMIT, static_cast<uint16_t>(leafLimit));
  fc->s16(H_NODEROOM, static_cast<uint16_t>(nodeRoom));
  fc->s16(H_LEAFCAP, static_cast<uint16_t>(leafCap));
  fc->s16(H_BRANCHCAP, static_cast<uint16_t>(branchCap));
  fc->s16(H_KEYLEN, var ? 6 : 0);
  fc->lockCount = 0;
  fc->curLeaf = 0;
  fc->curEntry = 0;
  fc->serialSeg = 0;
  std::vector<uint8_t> filler(static_cast<size_t>(end) + 1, 0);
  int err = fileio(true, fc, 0, filler.data(), static_cast<unsigned>(filler.size()));
  if (!err) err = wrthdr(fc);
  stamp_file(fc);
  if (var) fc->freeBound = 0;  // the space index is empty
  return err ? fail(err) : 0;
}

uint32_t NEWREC(int fileno) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return 0;
  if (chkredf(fc)) return 0;
  if (fc->type() != kTypeFixed) return fail(KB_ERR_FILE_MODE), 0;
  uint32_t active = fc->g32(H_ACTIVE);
  auto undo = [&](int code) -> uint32_t {
    fc->s32(H_ACTIVE, active);
    store.lastSerial = 0;
    fail(code);
    return 0;
  };
  fc->s32(H_ACTIVE, active + 1);
  uint32_t serial = fc->g32(H_SERIAL) + 1;
  fc->s32(H_SERIAL, serial);
  store.lastSerial = serial;
  if (serial == 0) return undo(KB_ERR_SERIAL_OVERFLOW);
  uint32_t pos;
  uint32_t head = fc->g32(H_FREE);
  uint32_t oldEnd = fc->g32(H_LEND);
  if (head == 0) {
    pos = extfil(fc, fc->g16(H_RECLEN));
    if (pos == 0) return undo(uerr_cod);
  } else {
    uint8_t link[5];
    if (int err = fileio(false, fc, head, link, 5)) return undo(err);
    if (link[0] != 0xFF) return undo(KB_ERR_CHAIN_FLAG);
    fc->s32(H_FREE, util::get32(link + 1));
    pos = head;
  }
  if (int err = tstupd(fc)) {
    // The slot is not handed out: give it back where it came from.
    if (head == 0) fc->s32(H_LEND, oldEnd);
    else fc->s32(H_FREE, head);
    return undo(err);
  }
  return pos;
}

int RETREC(int fileno, uint32_t pos) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return uerr_cod;
  if (chkredf(fc) || tstrec(fc, pos)) return uerr_cod;
  if (fc->type() != kTypeFixed) return fail(KB_ERR_FILE_MODE);
  uint32_t head = fc->g32(H_FREE);
  if (pos == head) return fail(KB_ERR_DELETED_TWICE);
  if (int err = tstupd(fc)) return err;
  uint8_t link[5];
  link[0] = 0xFF;
  util::put32(link + 1, head);
  if (int err = fileio(true, fc, pos, link, 5)) return err;
  fc->s32(H_FREE, pos);
  fc->s32(H_ACTIVE, fc->g32(H_ACTIVE) - 1);
  return 0;
}

int REDREC(int fileno, uint32_t pos, void* buffer) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return uerr_cod;
  if (tstrec(fc, pos)) return uerr_cod;
  if (!buffer) return fail(KB_ERR_NULL_BUFFER);
  return fileio(false, fc, pos, buffer, fc->g16(H_RECLEN));
}

int WRTREC(int fileno, uint32_t pos, const void* buffer) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return uerr_cod;
  if (chkredf(fc) || tstrec(fc, pos)) return uerr_cod;
  if (int err = tstupd(fc)) return err;
  if (!buffer) return fail(KB_ERR_NULL_BUFFER);
  return fileio(true, fc, pos, const_cast<void*>(buffer), fc->g16(H_RECLEN));
}
