// Entries inside one node: reading, searching, inserting and removing them,
// plain or compressed, and moving the upper part of a node in a split.
//
// Compressed entry (key types 4, 8, 12; c = key length, or key length - 4
// with duplicates):
//
//   [pointer 4, if the entry kind has one]
//   [lead 1, type bit 4]  leading bytes taken from the previous entry's key
//   [pad 1, type bit 8]   trailing spaces of the first c bytes left out
//   [key bytes lead .. c - pad - 1]
//   [record position 4, duplicates only, uncompressed]
//
// The first entry of every node has lead 0; the high key of a leaf and the
// keys handed out are always expanded.
#include <algorithm>
#include <cstring>

#include "store/tree.h"
#include "util/bytes.h"

namespace kb {

Ix::Ix(FileControl* f) : fc(f), own(owner(f)) {
  fnum = f->fileNumber;
  kl = f->g16(H_KEYLEN);
  kt = f->hdr[H_KEYTYPE] & ~0x10u;
  dup = f->hdr[H_DUP] != 0;
  lc = (kt & 4) != 0;
  tc = (kt & 8) != 0;
  cb = (lc ? 1 : 0) + (tc ? 1 : 0);
  c = dup ? kl - 4 : kl;
  var = f->type() == kTypeVar;
  nodeSize = f->g16(H_NODESIZE);
  leafLimit = f->g16(H_LEAFLIMIT);
  nodeRoom = f->g16(H_NODEROOM);
  member = f->memberNo();
}

int compar(unsigned keyType, const uint8_t* a, const uint8_t* b, unsigned len) {
  switch (keyType & ~0x10u) {
    case 0:
    case 4:
    case 8:
    case 12:
      return compare_bytes(a, b, len);
    case 1:
      for (unsigned i = len; i-- > 0;) {
        if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
      }
      return 0;
    default:
      terr(KB_FATAL_KEY_TYPE);
  }
}

uint8_t* node_highkey(const Ix& x, NodeBuffer& b) { return b.img.data() + kNodeHeader + x.leafLimit; }

namespace {

unsigned width(const Ix& x, const NodeBuffer& b) { return (x.hasPtr(b) ? 4 : 0) + x.kl; }

// Walks the entries of a compressed node, expanding each key.
struct Walk {
  const Ix& x;
  NodeBuffer& b;
  bool ptr;
  int n = 0;                 // entry the fields describe (0 = before the first)
  unsigned off = kNodeHeader;  // image offset of entry n
  unsigned len = 0;
  unsigned lead = 0, pad = 0;
  uint32_t pointer = 0;
  uint8_t key[kMaxKey + 4] = {};
  Walk(const Ix& xi, NodeBuffer& bi) : x(xi), b(bi), ptr(xi.hasPtr(bi)) {}

  unsigned stored() const { return x.c - lead - pad; }
  unsigned body() const { return off + (ptr ? 4 : 0) + x.cb; }  // first stored key byte

  bool next() {
    if (n >= b.count()) return false;
    if (n > 0) off += len;
    unsigned p = off;
    const uint8_t* img = b.img.data();
    if (p + (ptr ? 4 : 0) + x.cb > b.img.size()) terr(KB_FATAL_ENTRY_RANGE);
    pointer = ptr ? util::get32(img + p) : 0;
    if (ptr) p += 4;
    lead = x.lc ? img[p++] : 0;
    pad = x.tc ? img[p++] : 0;
    if (lead + pad > x.c || (n == 0 && lead != 0)) terr(KB_FATAL_ENTRY_RANGE);
    unsigned s = x.c - lead - pad;
    if (p + s + (x.dup ? 4 : 0) > b.img.size()) terr(KB_FATAL_ENTRY_WALK);
    std::memcpy(key + lead, img + p, s);
    std::memset(key + x.c - pad, ' ', pad);
    p += s;
    if (x.dup) {
      std::memcpy(key + x.c, img + p, 4);
      p += 4;
    }
    len = p - off;
    ++n;
    return true;
  }
  bool to(int target) {
    while (n < target) {
      if (!next()) return false;
    }
    return n == target;
  }
};

unsigned trailing(const Ix& x, const uint8_t* key) {
  if (!x.tc) return 0;
  unsigned t = 0;
  while (t < x.c && key[x.c - 1 - t] == ' ') ++t;
  return t;
}

unsigned common(const uint8_t* a, const uint8_t* b, unsigned n) {
  unsigned i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Encodes an entry; prev is the expanded key of the entry before it (null for
// the first entry of a node).
std::vector<uint8_t> encode(const Ix& x, bool ptr, uint32_t pointer, const uint8_t* key,
                            const uint8_t* prev, unsigned prevPad) {
  unsigned pad = trailing(x, key);
  unsigned lead = 0;
  if (x.lc && prev) {
    lead = std::min(common(key, prev, x.c), x.c - pad);
    if (x.tc) lead = std::min(lead, x.c - prevPad);
  }
  std::vector<uint8_t> e;
  e.reserve(4 + x.cb + x.kl);
  if (ptr) {
    uint8_t p[4];
    util::put32(p, pointer);
    e.insert(e.end(), p, p + 4);
  }
  if (x.lc) e.push_back(static_cast<uint8_t>(lead));
  if (x.tc) e.push_back(static_cast<uint8_t>(pad));
  e.insert(e.end(), key + lead, key + x.c - pad);
  if (x.dup) e.insert(e.end(), key + x.c, key + x.kl);
  return e;
}

// Replaces len bytes at image offset off with data, moving the rest of the
// entries; freed bytes at the end are cleared.
void splice(NodeBuffer& b, unsigned off, unsigned len, const uint8_t* data, unsigned n) {
  uint8_t* img = b.img.data();
  unsigned end = kNodeHeader + b.used();
  unsigned newEnd = end - len + n;
  if (newEnd > b.img.size()) terr(KB_FATAL_INSERT_ROOM);
  std::memmove(img + off + n, img + off + len, end - off - len);
  if (n) std::memcpy(img + off, data, n);
  if (newEnd < end) std::memset(img + newEnd, 0, end - newEnd);
  b.set_used(newEnd - kNodeHeader);
}

}  // namespace

void node_entry(const Ix& x, NodeBuffer& b, int n, uint8_t* key, uint32_t* ptr) {
  if (n < 1 || n > b.count()) terr(KB_FATAL_INSERT_ROOM);
  if (!x.comp()) {
    unsigned w = width(x, b);
    const uint8_t* e = b.img.data() + kNodeHeader + (n - 1) * w;
    if (x.hasPtr(b)) {
      if (ptr) *ptr = util::get32(e);
      e += 4;
    } else if (ptr) {
      *ptr = 0;
    }
    if (key) std::memcpy(key, e, x.kl);
    return;
  }
  Walk w(x, b);
  if (!w.to(n)) terr(KB_FATAL_ENTRY_WALK);
  if (key) std::memcpy(key, w.key, x.kl);
  if (ptr) *ptr = w.pointer;
}

uint32_t node_recpos(const Ix& x, NodeBuffer& b, int n) {
  uint8_t key[kMaxKey + 4];
  uint32_t ptr;
  node_entry(x, b, n, key, &ptr);
  return x.dup ? util::get32be(key + x.kl - 4) : ptr;
}

int node_find(const Ix& x, NodeBuffer& b, const uint8_t* key, int* cmp) {
  int count = b.count();
  if (count < 0) terr(KB_FATAL_NEGATIVE_COUNT);
  if (!x.comp()) {
    unsigned w = width(x, b);
    unsigned ko = x.hasPtr(b) ? 4 : 0;
    const uint8_t* base = b.img.data() + kNodeHeader + ko;
    auto at = [&](int i) { return base + (i - 1) * w; };
    int lo = 1, hi = count;
    while (hi - lo + 1 > 3) {
      int mid = lo + (hi - lo + 1) / 2;
      int r = x.cmp(key, at(mid));
      if (r > 0) {
        lo = mid + 1;
      } else if (r == 0) {
        *cmp = 0;
        return mid;
      } else {
        hi = mid;
      }
    }
    if (lo > hi + 1) terr(KB_FATAL_SEARCH_BOUNDS);
    for (int i = lo; i <= hi; ++i) {
      int r = x.cmp(at(i), key);
      if (r >= 0) {
        *cmp = r;
        return i;
      }
    }
    *cmp = -1;
    return count + 1;
  }
  Walk w(x, b);
  while (w.next()) {
    int r = x.cmp(w.key, key);
    if (r >= 0) {
      *cmp = r;
      return w.n;
    }
  }
  *cmp = -1;
  return count + 1;
}

void node_setptr(const Ix& x, NodeBuffer& b, int n, uint32_t ptr) {
  if (!x.comp()) {
    util::put32(b.img.data() + kNodeHeader + (n - 1) * width(x, b), ptr);
    return;
  }
  Walk w(x, b);
  if (!w.to(n)) terr(KB_FATAL_ENTRY_WALK);
  util::put32(b.img.data() + w.off, ptr);
}

void node_insert(const Ix& x, NodeBuffer& b, int n, const uint8_t* key, uint32_t ptr) {
  int count = b.count();
  if (n < 1 || n > count + 1) terr(KB_FATAL_INSERT_POSITION);
  if (!x.comp()) {
    unsigned w = width(x, b);
    uint8_t e[4 + kMaxKey];
    if (x.hasPtr(b)) util::put32(e, ptr);
    std::memcpy(e + w - x.kl, key, x.kl);
    splice(b, kNodeHeader + (n - 1) * w, 0, e, w);
    b.set_count(count + 1);
    return;
  }
  Walk w(x, b);
  uint8_t prev[kMaxKey + 4];
  unsigned prevPad = 0;
  bool havePrev = false;
  unsigned offN = kNodeHeader + b.used();
  bool haveN = false;
  while (w.next()) {
    if (w.n == n - 1) {
      std::memcpy(prev, w.key, x.kl);
      prevPad = w.pad;
      havePrev = true;
    }
    if (w.n == n) {
      offN = w.off;
      haveN = true;
      break;
    }
  }
  std::vector<uint8_t> rep = encode(x, w.ptr, ptr, key, havePrev ? prev : nullptr, prevPad);
  unsigned replaced = 0;
  if (haveN) {
    unsigned padE = trailing(x, key);
    if (x.lc) {
      unsigned nl = std::min({common(key, w.key, x.c), x.c - w.pad, x.c - padE});
      if (nl > w.lead) {
        // N now shares more with E than with its old predecessor: drop bytes.
        unsigned drop = nl - w.lead;
        unsigned hdr = (w.ptr ? 4 : 0) + x.cb;
        std::vector<uint8_t> nb(b.img.begin() + w.off, b.img.begin() + w.off + w.len);
        nb[(w.ptr ? 4 : 0)] = static_cast<uint8_t>(nl);
        nb.erase(nb.begin() + hdr, nb.begin() + hdr + drop);
        rep.insert(rep.end(), nb.begin(), nb.end());
        replaced = w.len;
      }
    }
  }
  splice(b, offN, replaced, rep.data(), static_cast<unsigned>(rep.size()));
  b.set_count(count + 1);
}

void node_remove(const Ix& x, NodeBuffer& b, int n) {
  int count = b.count();
  if (n < 1 || n > count) terr(KB_FATAL_INSERT_POSITION);
  if (!x.comp()) {
    unsigned w = width(x, b);
    splice(b, kNodeHeader + (n - 1) * w, w, nullptr, 0);
    b.set_count(count - 1);
    return;
  }
  Walk w(x, b);
  if (!w.to(n)) terr(KB_FATAL_ENTRY_WALK);
  unsigned offD = w.off, lenD = w.len, leadD = w.lead;
  uint8_t keyD[kMaxKey + 4];
  std::memcpy(keyD, w.key, x.kl);
  std::vector<uint8_t> rep;
  unsigned replaced = lenD;
  if (w.next() && w.lead > leadD) {
    // N took bytes from D: give them back in front of its stored bytes.
    unsigned hdr = (w.ptr ? 4 : 0) + x.cb;
    rep.assign(b.img.begin() + w.off, b.img.begin() + w.off + w.len);
    rep[(w.ptr ? 4 : 0)] = static_cast<uint8_t>(leadD);
    rep.insert(rep.begin() + hdr, keyD + leadD, keyD + w.lead);
    replaced += w.len;
  }
  splice(b, offD, replaced, rep.data(), static_cast<unsigned>(rep.size()));
  b.set_count(count - 1);
}

std::vector<unsigned> node_ends(const Ix& x, NodeBuffer& b) {
  std::vector<unsigned> ends;
  if (!x.comp()) {
    unsigned w = width(x, b);
    for (int i = 1; i <= b.count(); ++i) ends.push_back(i * w);
    return ends;
  }
  Walk w(x, b);
  while (w.next()) ends.push_back(w.off + w.len - kNodeHeader);
  return ends;
}

void node_move_tail(const Ix& x, NodeBuffer& b, int j, NodeBuffer& nb) {
  int count = b.count();
  uint8_t* img = b.img.data();
  unsigned end = kNodeHeader + b.used();
  unsigned from;
  std::vector<uint8_t> moved;
  if (!x.comp()) {
    from = kNodeHeader + j * width(x, b);
    moved.assign(img + from, img + end);
  } else {
    Walk w(x, b);
    if (!w.to(j + 1)) terr(KB_FATAL_ENTRY_WALK);
    from = w.off;
    // The new node's first entry is written again with lead 0.
    moved = encode(x, w.ptr, w.pointer, w.key, nullptr, 0);
    moved.insert(moved.end(), img + w.off + w.len, img + end);
  }
  std::memcpy(nb.img.data() + kNodeHeader, moved.data(), moved.size());
  nb.set_used(static_cast<unsigned>(moved.size()));
  nb.set_count(count - j);
  std::memset(img + from, 0, b.img.size() - from);
  b.set_used(from - kNodeHeader);
  b.set_count(j);
}

}  // namespace kb
