// Bounds on what the store reads from disk: the headers of a file being
// opened and every node read into a buffer are checked against what the
// file's own definition and its length allow before any field sizes a
// transfer, indexes a buffer or names a file slot.  A damaged file gives an
// error number, never a crash; a file found damaged while open is marked so
// that its next open fails with 14 and the rebuild runs.
//
// Header checks (first header of every file, each member header of an index):
//   fixed data     recordLength >= 5; logicalEnd on a record boundary at or
//                  past the first record - 1; freeHead 0 or a record inside
//   variable data  nodeSize 128 or 256; keyLength 6; capacities those of the
//                  node size; rootNode and freeHead 0 or inside the blocks
//   index          nodeSize a multiple of 128, the same in every member;
//                  keyLength 1..70; key type one the comparison knows;
//                  capacities those of node size, key length and type;
//                  memberNumber = m in member header m; logicalEnd on a node
//                  boundary; rootNode and freeHead 0 or a node inside
//   every file     logicalEnd <= physicalEnd < file length
//
// Node checks (after each read from disk):
//   position       a node boundary inside the file (index) or a block data
//                  area inside the file (space index)
//   header         leafFlag 0 or 1; keyCount >= 0; bytesUsed within the
//                  level's byte limit; memberNumber that of the index (or 0
//                  for a released node read through the file's first header)
//   entries        plain: bytesUsed = keyCount x entry width; compressed:
//                  every entry's lead and pad within the key, the entries
//                  filling exactly bytesUsed
#include <vector>

#include "store/tree.h"
#include "util/bytes.h"

int isam_damaged = 0;

namespace kb {

namespace {


bool known_key_type(unsigned kt) {
  kt &= ~0x10u;
  return kt == 0 || kt == 1 || kt == 4 || kt == 8 || kt == 12;
}

// Index fields kept per index (first or member header).
bool index_fields_sound(const uint8_t* h, unsigned nodeSize) {
  unsigned kl = util::get16(h + H_KEYLEN);
  unsigned kt = h[H_KEYTYPE];
  bool dup = h[H_DUP] != 0;
  if (util::get16(h + H_TYPE) != kTypeIndex) return false;
  if (util::get16(h + H_NODESIZE) != nodeSize) return false;
  if (kl == 0 || kl > kMaxKey || !known_key_type(kt) || h[H_DUP] > 1) return false;
  if (dup && kl <= 4) return false;
  Capacities c = capacities(nodeSize, kl, kt, dup);
  if (c.branchCapacity < 3) return false;
  return util::get16(h + H_NODEROOM) == c.nodeRoom && util::get16(h + H_BRANCHCAP) == c.branchCapacity &&
         util::get16(h + H_LEAFCAP) == c.leafCapacity && util::get16(h + H_LEAFLIMIT) == c.leafLimit;
}

// A node position of an index file: a node boundary from first to the end.
bool node_inside(uint32_t pos, uint32_t first, unsigned nodeSize, uint32_t lend) {
  if (pos == 0) return true;
  if (pos < first || (pos - first) % nodeSize != 0) return false;
  return static_cast<uint64_t>(pos) + nodeSize - 1 <= lend;
}

}  // namespace

uint32_t first_node(unsigned nodeSize, unsigned memberCount) {
  uint32_t need = kHeaderSize * (memberCount + 1);
  return nodeSize ? (need + nodeSize - 1) / nodeSize * nodeSize : need;
}

int check_headers(const uint8_t* h, const std::vector<std::vector<uint8_t>>& members, uint64_t fileLen) {
  uint32_t lend = util::get32(h + H_LEND), pend = util::get32(h + H_PEND);
  if (lend > pend || pend >= fileLen) return KB_ERR_CORRUPT;
  uint32_t root = util::get32(h + H_ROOT), freeHead = util::get32(h + H_FREE);
  unsigned nodeSize = util::get16(h + H_NODESIZE);
  switch (util::get16(h + H_TYPE)) {
    case kTypeFixed: {
      unsigned len = util::get16(h + H_RECLEN);
      if (len < 5) return KB_ERR_CORRUPT;
      uint32_t first = first_record(len);
      if (lend + 1u < first || (lend + 1u - first) % len != 0) return KB_ERR_CORRUPT;
      if (freeHead && (freeHead < first || freeHead > lend || (freeHead - first) % len != 0)) return KB_ERR_CORRUPT;
      return 0;
    }
    case kTypeVar: {
      if (nodeSize != 128 && nodeSize != 256) return KB_ERR_CORRUPT;
      if (util::get16(h + H_KEYLEN) != 6 || lend + 1u < nodeSize) return KB_ERR_CORRUPT;
      unsigned room = nodeSize - kNodeHeader, leafCap = room / 6;
      if (util::get16(h + H_NODEROOM) != room || util::get16(h + H_BRANCHCAP) != room / 10 ||
          util::get16(h + H_LEAFCAP) != leafCap || util::get16(h + H_LEAFLIMIT) != (leafCap - 1) * 6) {
        return KB_ERR_CORRUPT;
      }
      for (uint32_t p : {root, freeHead}) {
        if (p && (p < nodeSize + 6u || static_cast<uint64_t>(p) + nodeSize - 1 > lend)) return KB_ERR_CORRUPT;
      }
      return 0;
    }
    case kTypeIndex: {
      if (nodeSize < 128 || nodeSize % 128 != 0 || !index_fields_sound(h, nodeSize)) return KB_ERR_CORRUPT;
      uint32_t first = first_node(nodeSize, util::get16(h + H_MEMBERS));
      if (lend + 1u < first || (lend + 1u - first) % nodeSize != 0) return KB_ERR_CORRUPT;
      if (!node_inside(root, first, nodeSize, lend) || !node_inside(freeHead, first, nodeSize, lend)) {
        return KB_ERR_CORRUPT;
      }
      for (size_t m = 1; m <= members.size(); ++m) {
        const uint8_t* mh = members[m - 1].data();
        if (mh[H_KEYTYPE] == 2 || mh[H_KEYTYPE] == 3) return KB_ERR_VARKEY_DISABLED;
        // A further index the rebuild has reserved but not yet defined.
        if (util::get16(mh + H_MEMBERNO) == 0 && util::get16(mh + H_KEYLEN) == 0 && util::get32(mh + H_ROOT) == 0) {
          continue;
        }
        if (util::get16(mh + H_MEMBERNO) != m || !index_fields_sound(mh, nodeSize)) return KB_ERR_CORRUPT;
        if (!node_inside(util::get32(mh + H_ROOT), first, nodeSize, lend)) return KB_ERR_CORRUPT;
      }
      return 0;
    }
    default:
      return KB_ERR_UNKNOWN_TYPE;
  }
}

int check_node_position(FileControl* ix, uint32_t pos) {
  FileControl* o = owner(ix);
  unsigned nodeSize = ix->g16(H_NODESIZE);
  uint32_t lend = o->g32(H_LEND);
  if (o->type() == kTypeVar) {
    if (pos < o->g16(H_NODESIZE) + 6u || static_cast<uint64_t>(pos) + nodeSize - 1 > lend) return KB_ERR_PAST_END;
    return 0;
  }
  if (pos == 0 || !node_inside(pos, first_node(nodeSize, o->g16(H_MEMBERS)), nodeSize, lend)) return KB_ERR_PAST_END;
  return 0;
}

int check_node(FileControl* ix, const NodeBuffer& b) {
  const uint8_t* img = b.img.data();
  int count = b.count();
  unsigned used = b.used();
  if (img[N_LEAF] > 1 || count < 0) return KB_FATAL_NEGATIVE_COUNT;
  if (b.left() == kReleased) {
    // A released node on the free-node stack: read only through the file's
    // first header, and holding nothing.
    return img[N_MEMBER] == 0 && count == 0 ? 0 : KB_FATAL_READ_MEMBER;
  }
  if (img[N_MEMBER] != ix->memberNo()) return KB_FATAL_READ_MEMBER;
  Ix x(ix);
  bool leaf = img[N_LEAF] == 1;
  unsigned limit = leaf ? x.leafLimit : x.nodeRoom;
  if (used > limit) return KB_FATAL_NEGATIVE_COUNT;
  bool ptr = !leaf || !x.dup;
  if (!x.comp()) {
    unsigned w = (ptr ? 4 : 0) + x.kl;
    return static_cast<uint64_t>(count) * w == used ? 0 : KB_FATAL_NEGATIVE_COUNT;
  }
  // Compressed entries: walk them within bytesUsed.
  unsigned off = 0;
  for (int n = 0; n < count; ++n) {
    unsigned p = off + (ptr ? 4 : 0);
    if (p + x.cb > used) return KB_FATAL_ENTRY_RANGE;
    unsigned lead = x.lc ? img[kNodeHeader + p] : 0;
    unsigned pad = x.tc ? img[kNodeHeader + p + (x.lc ? 1 : 0)] : 0;
    if (lead + pad > x.c || (n == 0 && lead != 0)) return KB_FATAL_ENTRY_RANGE;
    off = p + x.cb + (x.c - lead - pad) + (x.dup ? 4 : 0);
    if (off > used) return KB_FATAL_ENTRY_WALK;
  }
  return off == used ? 0 : KB_FATAL_ENTRY_WALK;
}

void mark_damaged(FileControl* fc) {
  FileControl* o = owner(fc);
  if (!o->damaged) ++isam_damaged;
  o->damaged = true;
  if (o->hdr[H_UPDATE] == kUpdateClean && !(o->mode() & KB_MODE_READONLY)) {
    o->hdr[H_UPDATE] = kUpdateOpen;
    if (wrthdr(o)) o->hdr[H_UPDATE] = kUpdateClean;
  }
}

int damaged(FileControl* fc, int code) {
  mark_damaged(fc);
  return fail(code);
}

}  // namespace kb
