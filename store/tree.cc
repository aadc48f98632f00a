// The B-link tree of one index: descent with right moves, searches and the
// key scan position, insertion with node splits up to a new root, deletion
// with release of empty leaves and the fix-up of their parents, the
// free-node stack, and index file creation (CREIDX, CREMEM).
//
// Index file layout:
//
//   0          header of the first index
//   64 * m     member header of index m (1 <= m <= memberCount <= 31)
//   ...        zero filler up to the first multiple of the node size
//   nodes      node-size blocks, shared by all indexes of the file
#include <algorithm>
#include <cstring>

#include "store/isam.h"
#include "store/tree.h"
#include "util/bytes.h"

namespace kb {

namespace {

struct PathEl {
  uint32_t pos;
  int n;
  bool tight;  // fewer than keyLength bytes to spare (trailing compression)
};

// The non-leaf nodes of one descent, root first (kept on the stack).
class Path {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  void push_back(const PathEl& e) { el_[n_++] = e; }
  const PathEl& back() const { return el_[n_ - 1]; }
  void pop_back() { --n_; }
  const PathEl& operator[](size_t i) const { return el_[i]; }

 private:
  PathEl el_[kMaxPath];
  size_t n_ = 0;
};

void clear_pos(FileControl* fc, uint8_t* out) {
  fc->curLeaf = 0;
  fc->curEntry = 0;
  if (out) out[0] = 0;
}

// Steps a walk may take on one level: no more than the file has nodes.  A
// walk that needs more goes round in circles through damaged links.
uint64_t node_bound(const Ix& x) {
  uint64_t span = static_cast<uint64_t>(x.own->g32(H_LEND)) + 1;
  return span / (x.nodeSize + (x.var ? 6u : 0u)) + 1;
}

// A damaged tree met by a walk: the file is marked for the rebuild and the
// walk ends with the error.
NodeBuffer* broken(const Ix& x, int code) {
  damaged(x.fc, code);
  return nullptr;
}

// Finds the entry for key on the level of the node at pos, moving right as
// the node contents demand.  Non-leaf nodes are searched in mode 'L'; leaves
// in leafMode ('L', 'S' or 'E').  Returns the node (nullptr on I/O failure).
NodeBuffer* level_search(const Ix& x, uint32_t pos, const uint8_t* key, char leafMode, int* n, int* cmp) {
  uint8_t last[kMaxKey + 4];
  for (uint64_t steps = 0;; ++steps) {
    if (steps > node_bound(x)) return broken(x, KB_ERR_CORRUPT);
    NodeBuffer* b = getnod(pos, x.fc);
    if (!b) return nullptr;
    int count = b->count();
    uint32_t right = b->right();
    if (b->leaf()) {
      if (right && x.cmp(node_highkey(x, *b), key) < 0) {
        pos = right;
        continue;
      }
      if (leafMode == 'S' && count == 0 && right) {
        pos = right;
        continue;
      }
    } else if (count > 0 && right) {
      node_entry(x, *b, count, last, nullptr);
      if (x.cmp(last, key) < 0) {
        pos = right;
        continue;
      }
    }
    if (count == 0) {
      *n = 0;
      *cmp = -1;
      return b;
    }
    *n = node_find(x, *b, key, cmp);
    if (*n > count && b->leaf() && leafMode == 'S' && right) {
      pos = right;
      continue;
    }
    return b;
  }
}

// Descends from the root to the leaf for key.  With a path, the non-leaf
// nodes passed and their entry numbers are recorded (at most kMaxPath).
NodeBuffer* descend(const Ix& x, const uint8_t* key, char leafMode, int* n, int* cmp,
                    Path* path, int fatalMiss, int fatalZero) {
  uint32_t pos = x.fc->g32(H_ROOT);
  for (int depth = 0;; ++depth) {
    NodeBuffer* b = level_search(x, pos, key, leafMode, n, cmp);
    if (!b || b->leaf()) return b;
    // Searches over damaged nodes end in an error, not in the fatal exit.
    if (*n < 1 || *n > b->count()) return broken(x, fatalMiss);
    uint32_t child;
    node_entry(x, *b, *n, nullptr, &child);
    if (child == 0) return broken(x, fatalZero);
    if (depth >= kMaxPath) return broken(x, KB_FATAL_PATH_DEPTH);
    if (path) {
      bool tight = x.tc && (x.limit(*b) - b->used()) < x.kl;
      path->push_back({b->pos, *n, tight});
    }
    pos = child;
  }
}

void copy_out(const Ix& x, NodeBuffer& b, int n, uint8_t* out) {
  if (out) node_entry(x, b, n, out, nullptr);
}

// Chooses how many entries of an overflowing node stay in it.
int split_point(const Ix& x, NodeBuffer& b, int mode) {
  int i = b.count();
  int j = mode == 1 ? (6 * i) / 7 : mode == 2 ? i / 7 + 1 : i / 2;
  j = std::clamp(j, 1, i - 1);
  if (x.lc) {
    std::vector<unsigned> E = node_ends(x, b);
    auto end = [&](int e) { return static_cast<long>(E[e - 1]); };
    long w = static_cast<long>(x.kl + x.cb) + (x.hasPtr(b) ? 4 : 0);
    long t = 2 * w - 4 - static_cast<long>(x.cb);
    long limit = x.limit(b);
    long target = -1;
    if (end(j) > limit) {
      j = 1;
      target = limit - w;
    } else if (end(j) < t) {
      j = j + 1;
      target = t;
    }
    if (target >= 0) {
      while (j < i && end(j) < target) ++j;
    }
    j = std::clamp(j, 1, i - 1);
  }
  return j;
}

}  // namespace

FileControl* index_control(int keyno) {
  FileControl* fc = tstfnm(keyno);
  if (!fc) return nullptr;
  if (fc->type() != kTypeIndex) return fail(KB_ERR_FILE_MODE), nullptr;
  return fc;
}

NodeBuffer* newnod(const Ix& x, bool leaf) {
  FileControl* o = x.own;
  uint32_t head = o->g32(H_FREE);
  NodeBuffer* b;
  uint32_t pos;
  if (head) {
    b = getnod(head, o);
    if (!b) return nullptr;
    if (b->left() != kReleased) return fail(KB_ERR_BAD_FREE_LINK), nullptr;
    o->s32(H_FREE, b->right());
    pos = head;
  } else {
    // The buffer first: a failed write-back must not leave space allocated
    // for a node that never comes.
    b = lrubuf(nullptr);
    if (!b) return nullptr;
    if (x.var) {
      uint32_t oldEnd = o->g32(H_LEND);
      uint32_t p = extfil(o, x.nodeSize + 6);
      if (!p) return nullptr;
      uint8_t bh[6];
      util::put16(bh, kMarkNode);
      util::put16(bh + 2, static_cast<uint16_t>(x.nodeSize));
      util::put16(bh + 4, static_cast<uint16_t>(x.nodeSize));
      if (fileio(true, o, p, bh, 6)) {
        o->s32(H_LEND, oldEnd);  // keep the block chain ending where it did
        return nullptr;
      }
      pos = p + 6;
    } else {
      pos = extfil(o, x.nodeSize);
      if (!pos) return nullptr;
    }
  }
  ++store.treeChanges;
  assign_buffer(b, x.fnum, pos);
  std::fill(b->img.begin(), b->img.end(), 0);
  b->img[N_LEAF] = leaf ? 1 : 0;
  b->img[N_MEMBER] = static_cast<uint8_t>(x.member);
  putnod(b, 0);
  return b;
}

void relnod(const Ix& x, NodeBuffer* b) {
  FileControl* o = x.own;
  ++store.treeChanges;
  b->set_left(kReleased);
  b->set_right(o->g32(H_FREE));
  b->set_used(0);
  b->img[N_MEMBER] = 0;
  o->s32(H_FREE, b->pos);
  assign_buffer(b, o->fileNumber, b->pos);
  putnod(b, 0);
}

namespace {

// What addkey and addkey_along share before the descent: the checks, the
// key as stored (position appended with duplicates) and the first leaf of an
// empty tree.  1 when the caller goes on to descend, else 0 or the error.
int add_begin(FileControl* fc, const uint8_t* keyIn, uint32_t pos, const Ix& x, uint8_t* key) {
  if (chkredf(fc)) return uerr_cod;
  if (pos == 0) return fail(KB_ERR_ZERO_KEY_POSITION);
  if (fc->type() == kTypeVar && fc->freeBound != kFreeBoundUnknown) {
    // A free block enters the space index: keep the bound of their sizes above it.
    fc->freeBound = std::max<uint32_t>(fc->freeBound, util::get16be(keyIn));
  }
  std::memcpy(key, keyIn, x.kl);
  if (x.dup) util::put32be(key + x.kl - 4, pos);
  if (fc->g32(H_ROOT) == 0) {
    if (int err = tstupd(fc)) return err;
    NodeBuffer* b = newnod(x, true);
    if (!b) return uerr_cod;
    node_insert(x, *b, 1, key, pos);
    std::memset(node_highkey(x, *b), 0xFF, x.kl);
    putnod(b, b->count());
    fc->s32(H_ROOT, b->pos);
    return 0;
  }
  return 1;
}

// The add below the descent: key into the leaf at entry n, then splits
// upwards along path while a node overflows.
int add_at(const Ix& x, FileControl* fc, const uint8_t* key, uint32_t pos, int splitMode, Path& path,
           NodeBuffer* leaf, int n, int cmp) {
  if (!leaf) return uerr_cod;
  if (n >= 1 && n <= leaf->count() && cmp == 0) return fail(KB_ERR_KEY_EXISTS);
  if (int err = tstupd(fc)) return err;
  if (n < 1) n = 1;

  // Insert at the leaf, then split upwards while a node overflows.
  uint8_t ins[kMaxKey + 4];
  std::memcpy(ins, key, x.kl);
  uint32_t insPtr = pos;
  NodeBuffer* b = leaf;
  uint32_t undoPtr = 0;  // child the parent entry pointed to before the split below
  for (;;) {
    uint8_t sep[kMaxKey + 4];
    uint32_t oldPos, newPos;
    {
      Pin pb(b);
      uint8_t high[kMaxKey + 4];
      if (b->leaf()) std::memcpy(high, node_highkey(x, *b), x.kl);
      node_insert(x, *b, n, ins, insPtr);
      if (b->used() <= x.limit(*b)) {
        putnod(b, b->count());
        return 0;
      }
      // Gather every node the split touches before changing anything, so a
      // failure leaves the tree as it was.
      NodeBuffer* rb = nullptr;
      if (b->leaf() && b->right()) rb = getnod(b->right(), fc);
      Pin prb(rb);
      NodeBuffer* nb = (!b->leaf() || !b->right() || rb) ? newnod(x, b->leaf()) : nullptr;
      if (!nb) {
        int err = uerr_cod;
        node_remove(x, *b, n);
        if (b->leaf()) std::memcpy(node_highkey(x, *b), high, x.kl);
        if (undoPtr) node_setptr(x, *b, n, undoPtr);
        putnod(b, b->count());
        return err;
      }
      Pin pnb(nb);
      int j = split_point(x, *b, splitMode);
      node_entry(x, *b, j, sep, nullptr);
      node_move_tail(x, *b, j, *nb);
      if (b->leaf()) {
        std::memcpy(node_highkey(x, *nb), high, x.kl);
        std::memcpy(node_highkey(x, *b), sep, x.kl);
        nb->set_left(b->pos);
        if (rb) {
          rb->set_left(nb->pos);
          putnod(rb, rb->count());
        }
      }
      nb->set_right(b->right());
      b->set_right(nb->pos);
      putnod(nb, nb->count());
      putnod(b, b->count());
      oldPos = b->pos;
      newPos = nb->pos;
    }
    if (path.empty()) {
      NodeBuffer* r = newnod(x, false);
      if (!r) return uerr_cod;
      uint8_t top[kMaxKey + 4];
      std::memset(top, 0xFF, x.kl);
      node_insert(x, *r, 1, sep, oldPos);
      node_insert(x, *r, 2, top, newPos);
      putnod(r, r->count());
      fc->s32(H_ROOT, r->pos);
      return 0;
    }
    PathEl up = path.back();
    path.pop_back();
    int pcmp;
    NodeBuffer* p = level_search(x, up.pos, sep, 'L', &n, &pcmp);
    if (!p) return uerr_cod;
    if (n < 1 || n > p->count()) return broken(x, KB_FATAL_ADD_MISS), uerr_cod;
    node_setptr(x, *p, n, newPos);
    std::memcpy(ins, sep, x.kl);
    insPtr = oldPos;
    undoPtr = oldPos;
    b = p;
  }
}

}  // namespace

int addkey(FileControl* fc, const uint8_t* keyIn, uint32_t pos, int splitMode) {
  Ix x(fc);
  uint8_t key[kMaxKey + 4];
  if (int r = add_begin(fc, keyIn, pos, x, key); r != 1) return r;
  Path path;
  int n, cmp;
  NodeBuffer* leaf = descend(x, key, 'L', &n, &cmp, &path, KB_FATAL_ADD_MISS, KB_FATAL_ADD_ZERO);
  return add_at(x, fc, key, pos, splitMode, path, leaf, n, cmp);
}

void look_ahead(FileControl* fc, const uint8_t* keyIn, uint32_t pos, const Descent* before, Descent* d) {
  d->ok = false;
  d->changes = store.treeChanges;
  d->fnum = fc->fileNumber;
  d->root = fc->g32(H_ROOT);
  d->depth = 0;
  d->leafBuf = nullptr;
  uint32_t at = d->root;
  if (at == 0) return;
  Ix x(fc);
  std::memcpy(d->key, keyIn, x.kl);
  if (x.dup) util::put32be(d->key + x.kl - 4, pos);
  const uint8_t* key = d->key;
  // With the tree unchanged since the descent before, its height is known,
  // so the leaf need not be read to be told from the nodes above it.
  int height = -1;
  if (before && before->ok && before->changes == d->changes && before->fnum == d->fnum && before->root == d->root) {
    height = before->depth;
    if (x.cmp(before->key, key) <= 0) {
      // The levels whose entry still covers the key are passed as before.
      int l = before->depth - 1;
      while (l >= 0 && x.cmp(key, before->steps[l].sep) > 0) --l;
      if (l >= 0) {
        std::copy(before->steps, before->steps + l + 1, d->steps);
        d->depth = l + 1;
        at = l + 1 < before->depth ? before->steps[l + 1].pos : before->leaf;
      }
    }
  }
  for (;;) {
    if (d->depth == height) break;
    NodeBuffer* b = held_node(x.fnum, at);
    if (!b) return;
    if (b->leaf()) break;
    // Only what descend would find without moving right.
    int count = b->count();
    if (count <= 0 || d->depth >= kMaxPath) return;
    Descent::Step& s = d->steps[d->depth];
    if (b->right()) {
      node_entry(x, *b, count, s.sep, nullptr);
      if (x.cmp(s.sep, key) < 0) return;
    }
    int cmp;
    int n = node_find(x, *b, key, &cmp);
    if (n < 1 || n > count) return;
    uint32_t child;
    node_entry(x, *b, n, s.sep, &child);
    if (child == 0) return;
    s.pos = at;
    s.n = n;
    s.tight = x.tc && (x.limit(*b) - b->used()) < x.kl;
    s.buf = b;
    ++d->depth;
    at = child;
  }
  d->leaf = at;
  d->ok = true;
  prefetch_held(d->fnum, at);
}

void fetch_leaf(Descent* d, int step) {
  if (!d->ok) return;
  if (step == 1) {
    d->leafBuf = held_node(d->fnum, d->leaf);
    if (d->leafBuf) {
      __builtin_prefetch(d->leafBuf);
      __builtin_prefetch(&d->leafBuf->img);
    }
    return;
  }
  if (!d->leafBuf || d->leafBuf->fnum != d->fnum || d->leafBuf->pos != d->leaf) return;
  const uint8_t* img = d->leafBuf->img.data();
  const LruLink& link = store.lru[d->leafBuf->id];
  if (step == 2) {
    // The header, the high key and the buffer's place in the recency list.
    const FileControl& fc = store.files[d->fnum];
    unsigned high = kNodeHeader + fc.g16(H_LEAFLIMIT);
    __builtin_prefetch(img);
    __builtin_prefetch(img + high);
    __builtin_prefetch(img + high + fc.g16(H_KEYLEN) - 1);
    __builtin_prefetch(&link);
    return;
  }
  // Its neighbours in the recency list, and the entries the search and the
  // insertion go through.
  if (link.older >= 0) __builtin_prefetch(&store.lru[link.older]);
  if (link.newer >= 0) __builtin_prefetch(&store.lru[link.newer]);
  unsigned end = kNodeHeader + util::get16(img + N_USED);
  for (unsigned off = 64; off < end; off += 64) __builtin_prefetch(img + off);
}

int addkey_along(FileControl* fc, const uint8_t* keyIn, uint32_t pos, int splitMode, const Descent* d) {
  if (!d || !d->ok || d->changes != store.treeChanges || d->fnum != fc->fileNumber) {
    return addkey(fc, keyIn, pos, splitMode);
  }
  Ix x(fc);
  uint8_t key[kMaxKey + 4];
  if (int r = add_begin(fc, keyIn, pos, x, key); r != 1) return r;
  if (std::memcmp(key, d->key, x.kl) != 0) {  // made for another key
    Path path;
    int n, cmp;
    NodeBuffer* leaf = descend(x, key, 'L', &n, &cmp, &path, KB_FATAL_ADD_MISS, KB_FATAL_ADD_ZERO);
    return add_at(x, fc, key, pos, splitMode, path, leaf, n, cmp);
  }
  Path path;
  int n, cmp;
  for (int l = 0; l < d->depth; ++l) {
    if (held_node(x.fnum, d->steps[l].pos) != d->steps[l].buf) {
      // A node of the path has left the pool since (never while the pool
      // holds the whole tree): the usual descent, which reads it again.
      NodeBuffer* leaf = descend(x, key, 'L', &n, &cmp, &path, KB_FATAL_ADD_MISS, KB_FATAL_ADD_ZERO);
      return add_at(x, fc, key, pos, splitMode, path, leaf, n, cmp);
    }
  }
  // The upper nodes are used, for the recency order, as descend uses them.
  for (int l = 0; l < d->depth; ++l) {
    const Descent::Step& s = d->steps[l];
    stamp_buffer(s.buf);
    path.push_back({s.pos, s.n, s.tight});
  }
  NodeBuffer* leaf = level_search(x, d->leaf, key, 'L', &n, &cmp);
  if (leaf && !leaf->leaf()) {
    // Not a leaf after all (never while the tree is as the descent saw
    // it): the usual descent.
    path = Path();
    leaf = descend(x, key, 'L', &n, &cmp, &path, KB_FATAL_ADD_MISS, KB_FATAL_ADD_ZERO);
  }
  return add_at(x, fc, key, pos, splitMode, path, leaf, n, cmp);
}

namespace {

// Finds the left neighbour, on the level of path[lv]'s node, of that node.
// Non-leaf nodes keep no left link: go up while the path takes first entries,
// step one entry left, and come down along last children.
NodeBuffer* left_of(const Ix& x, const Path& path, int lv) {
  int u = lv - 1;
  while (u >= 0 && path[u].n == 1) --u;
  if (u < 0) return nullptr;
  NodeBuffer* b = getnod(path[u].pos, x.fc);
  if (!b) return nullptr;
  uint32_t pos;
  node_entry(x, *b, path[u].n - 1, nullptr, &pos);
  for (int d = u + 1; d < lv; ++d) {
    b = getnod(pos, x.fc);
    if (!b) return nullptr;
    if (b->count() < 1) terr(KB_FATAL_DELETE_MISS);
    node_entry(x, *b, b->count(), nullptr, &pos);
  }
  return getnod(pos, x.fc);
}

// Entry of node b pointing at child (the path's entry when it still does).
int child_entry(const Ix& x, NodeBuffer& b, int hint, uint32_t child) {
  uint32_t p = 0;
  if (hint >= 1 && hint <= b.count()) {
    node_entry(x, b, hint, nullptr, &p);
    if (p == child) return hint;
  }
  for (int i = 1; i <= b.count(); ++i) {
    node_entry(x, b, i, nullptr, &p);
    if (p == child) return i;
  }
  terr(KB_FATAL_DELETE_MISS);
}

}  // namespace

int delkey(FileControl* fc, const uint8_t* key, uint32_t pos) {
  if (chkredf(fc)) return uerr_cod;
  if (fc->g32(H_ROOT) == 0) return fail(KB_ERR_KEY_NOT_FOUND);
  Ix x(fc);
  Path path;
  int n, cmp;
  NodeBuffer* leaf = descend(x, key, 'L', &n, &cmp, &path, KB_FATAL_DELETE_MISS, KB_FATAL_DELETE_ZERO);
  if (!leaf) return uerr_cod;
  if (n < 1 || n > leaf->count() || cmp != 0) return fail(KB_ERR_KEY_NOT_FOUND);
  if (node_recpos(x, *leaf, n) != pos) return fail(KB_ERR_DELETE_MISMATCH);
  if (int err = tstupd(fc)) return err;
  node_remove(x, *leaf, n);
  putnod(leaf, leaf->count());
  if (leaf->count() > 0 || leaf->right() == 0) return 0;
  // Taken now: the buffer may be reused by the reads below.
  uint32_t leafPos = leaf->pos, right = leaf->right(), left = leaf->left();
  if (x.tc) {
    // Replacing higher keys could overflow a nearly full node: keep the leaf.
    for (int lv = static_cast<int>(path.size()) - 1; lv >= 0; --lv) {
      if (path[lv].tight) return 0;
      NodeBuffer* pb = getnod(path[lv].pos, fc);
      if (!pb) return uerr_cod;
      if (path[lv].n != pb->count()) break;
    }
  }
  if (path.empty()) terr(KB_FATAL_RELEASE_ROOT);

  // Release the leaf and unlink it from its level.
  if (left) {
    NodeBuffer* lb = getnod(left, fc);
    if (!lb) return uerr_cod;
    lb->set_right(right);
    putnod(lb, lb->count());
  }
  leaf = getnod(leafPos, fc);
  if (!leaf) return uerr_cod;
  relnod(x, leaf);

  // Parent fix-up, level by level.
  uint32_t child = leafPos;
  int lv = static_cast<int>(path.size()) - 1;
  for (;;) {
    NodeBuffer* p = getnod(path[lv].pos, fc);
    if (!p) return uerr_cod;
    Pin pp(p);
    int e = child_entry(x, *p, path[lv].n, child);
    if (lv == 0 && p->count() < 3) {
      if (e != 1) terr(KB_FATAL_ROOT_ENTRY);
      uint32_t newRoot;
      node_entry(x, *p, 2, nullptr, &newRoot);
      if (newRoot == 0) terr(KB_FATAL_ZERO_ROOT);
      relnod(x, p);
      fc->s32(H_ROOT, newRoot);
      break;
    }
    bool wasLast = e == p->count();
    node_remove(x, *p, e);
    putnod(p, p->count());
    if (p->count() == 0) {
      if (lv == 0) terr(KB_FATAL_ROOT_ENTRY);
      uint32_t pRight = p->right();
      NodeBuffer* lb = left_of(x, path, lv);
      if (lb) {
        lb->set_right(pRight);
        putnod(lb, lb->count());
      } else if (uerr_cod) {
        return uerr_cod;
      }
      child = p->pos;
      p = getnod(child, fc);
      if (!p) return uerr_cod;
      relnod(x, p);
      --lv;
      continue;
    }
    if (wasLast) {
      uint8_t high[kMaxKey + 4];
      node_entry(x, *p, p->count(), high, nullptr);
      uint32_t changed = p->pos;
      for (int u = lv - 1; u >= 0; --u) {
        int m, gcmp;
        NodeBuffer* g = level_search(x, path[u].pos, high, 'L', &m, &gcmp);
        if (!g) return uerr_cod;
        Pin pg(g);
        m = child_entry(x, *g, m, changed);
        bool gLast = m == g->count();
        node_insert(x, *g, m, high, changed);
        node_remove(x, *g, m + 1);
        if (g->used() > x.limit(*g)) terr(KB_FATAL_REPLACE_OVERFLOW);
        putnod(g, g->count());
        if (!gLast) break;
        changed = g->pos;
      }
    }
    break;
  }
  if (right) {
    NodeBuffer* rb = getnod(right, fc);
    if (!rb) return uerr_cod;
    rb->set_left(left);
    putnod(rb, rb->count());
  }
  return 0;
}

int delchk(FileControl* fc, const uint8_t* keyIn, uint32_t pos) {
  Ix x(fc);
  uint8_t key[kMaxKey + 4];
  std::memcpy(key, keyIn, x.kl);
  if (x.dup) util::put32be(key + x.kl - 4, pos);
  return delkey(fc, key, pos);
}

uint32_t fndkey(FileControl* fc, const uint8_t* key, char mode, uint8_t* out) {
  if (fc->g32(H_ROOT) == 0) {
    clear_pos(fc, mode == 'E' ? nullptr : out);
    return 0;
  }
  Ix x(fc);
  int n, cmp;
  NodeBuffer* b = descend(x, key, mode, &n, &cmp, nullptr, KB_FATAL_SEARCH_MISS, KB_FATAL_SEARCH_ZERO);
  if (!b) {
    clear_pos(fc, out);
    return 0;
  }
  int count = b->count();
  if (mode == 'E') {
    fc->curLeaf = b->pos;
    fc->curEntry = n;
    if (n < 1 || n > count || cmp != 0) return 0;
  } else {
    if (n < 1 || n > count) {
      clear_pos(fc, out);
      return 0;
    }
    fc->curLeaf = b->pos;
    fc->curEntry = n;
  }
  copy_out(x, *b, n, out);
  return node_recpos(x, *b, n);
}

uint32_t frskey(FileControl* fc, uint8_t* out) {
  uint32_t pos = fc->g32(H_ROOT);
  if (pos == 0) return clear_pos(fc, out), 0;
  Ix x(fc);
  for (uint64_t steps = 0;; ++steps) {
    if (steps > node_bound(x)) return broken(x, KB_FATAL_FIRST_NO_LEAF), clear_pos(fc, out), 0;
    NodeBuffer* b = getnod(pos, fc);
    if (!b) return clear_pos(fc, out), 0;
    if (!b->leaf()) {
      if (b->count() >= 1) node_entry(x, *b, 1, nullptr, &pos);
      if (b->count() < 1 || pos == 0) return broken(x, KB_FATAL_FIRST_NO_LEAF), clear_pos(fc, out), 0;
      continue;
    }
    if (b->count() == 0) {
      if (!b->right()) return clear_pos(fc, out), 0;
      pos = b->right();
      continue;
    }
    fc->curLeaf = b->pos;
    fc->curEntry = 1;
    copy_out(x, *b, 1, out);
    return node_recpos(x, *b, 1);
  }
}

uint32_t lstkey(FileControl* fc, uint8_t* out) {
  uint32_t pos = fc->g32(H_ROOT);
  if (pos == 0) return clear_pos(fc, out), 0;
  Ix x(fc);
  for (uint64_t steps = 0;; ++steps) {
    if (steps > 2 * node_bound(x)) return broken(x, KB_FATAL_LAST_NO_LEAF), clear_pos(fc, out), 0;
    NodeBuffer* b = getnod(pos, fc);
    if (!b) return clear_pos(fc, out), 0;
    if (!b->leaf()) {
      if (b->right()) {
        pos = b->right();
        continue;
      }
      if (b->count() >= 1) node_entry(x, *b, b->count(), nullptr, &pos);
      if (b->count() < 1 || pos == 0) return broken(x, KB_FATAL_LAST_NO_LEAF), clear_pos(fc, out), 0;
      continue;
    }
    if (b->count() == 0) {
      if (!b->left()) return clear_pos(fc, out), 0;
      pos = b->left();
      continue;
    }
    fc->curLeaf = b->pos;
    fc->curEntry = b->count();
    copy_out(x, *b, b->count(), out);
    return node_recpos(x, *b, b->count());
  }
}

uint32_t nxtkey(FileControl* fc, uint8_t* out) {
  if (fc->curLeaf == 0) return clear_pos(fc, out), 0;
  Ix x(fc);
  NodeBuffer* b = getnod(fc->curLeaf, fc);
  if (!b) return clear_pos(fc, out), 0;
  int n = fc->curEntry + 1;
  uint8_t last[kMaxKey + 4];
  bool haveLast = false;
  uint64_t steps = 0;
  while (n > b->count()) {
    uint32_t right = b->right();
    if (!right) return clear_pos(fc, out), 0;
    if (++steps > node_bound(x)) return broken(x, KB_ERR_CORRUPT), clear_pos(fc, out), 0;
    if (b->count() > 0) {
      node_entry(x, *b, b->count(), last, nullptr);
      haveLast = true;
    }
    b = getnod(right, fc);
    if (!b) return clear_pos(fc, out), 0;
    n = 1;
    // The leaf chain runs in key order; a link back is damage.
    if (b->count() > 0) {
      uint8_t first[kMaxKey + 4];
      node_entry(x, *b, 1, first, nullptr);
      if (haveLast && x.cmp(first, last) <= 0) return broken(x, KB_ERR_CORRUPT), clear_pos(fc, out), 0;
    }
  }
  if (n < 1) n = 1;
  fc->curLeaf = b->pos;
  fc->curEntry = n;
  copy_out(x, *b, n, out);
  return node_recpos(x, *b, n);
}

uint32_t prvkey(FileControl* fc, uint8_t* out) {
  if (fc->curLeaf == 0) return clear_pos(fc, out), 0;
  Ix x(fc);
  NodeBuffer* b = getnod(fc->curLeaf, fc);
  if (!b) return clear_pos(fc, out), 0;
  int n = std::min(fc->curEntry - 1, b->count());
  uint64_t steps = 0;
  while (n < 1) {
    uint32_t here = b->pos, left = b->left();
    if (!left) return clear_pos(fc, out), 0;
    if (++steps > node_bound(x)) return broken(x, KB_ERR_PREDECESSOR), clear_pos(fc, out), 0;
    b = getnod(left, fc);
    if (!b) return clear_pos(fc, out), 0;
    if (b->right() != here) {
      clear_pos(fc, out);
      return fail(KB_ERR_PREDECESSOR), 0;
    }
    n = b->count();
  }
  fc->curLeaf = b->pos;
  fc->curEntry = n;
  copy_out(x, *b, n, out);
  return node_recpos(x, *b, n);
}

Capacities capacities(unsigned nodeSize, unsigned keyLength, unsigned keyType, bool dup) {
  unsigned k = keyLength + ((keyType & 4) ? 1 : 0) + ((keyType & 8) ? 1 : 0);
  Capacities c{};
  c.nodeRoom = nodeSize - kNodeHeader;
  c.branchCapacity = c.nodeRoom / (k + 4);
  if (dup) {
    c.leafCapacity = c.nodeRoom / k;
    c.leafLimit = c.leafCapacity ? (c.leafCapacity - 1) * k : 0;
  } else {
    c.leafCapacity = c.branchCapacity;
    c.leafLimit = c.branchCapacity * (k + 4) >= k ? c.branchCapacity * (k + 4) - k : 0;
  }
  return c;
}

namespace {

// Fills the per-index fields of a header (first or member) after the checks
// CREIDX and CREMEM share.
int index_fields(uint8_t* h, unsigned keyLength, unsigned keyType, unsigned dup) {
  unsigned nodeSize = store.maxNode();
  Capacities c = capacities(nodeSize, keyLength, keyType, dup != 0);
  if (keyLength == 0 || c.branchCapacity < 3) return KB_ERR_KEY_TOO_LONG;
  if (keyLength > kMaxKey) return KB_ERR_MAXLEN;
  if (keyType == 2 || keyType == 3) return KB_ERR_VARKEY_DISABLED;
  if (dup && keyLength <= 4) return KB_ERR_KEY_TOO_LONG;
  util::put16(h + H_VERSION, kVersion);
  util::put16(h + H_NODESIZE, static_cast<uint16_t>(nodeSize));
  util::put16(h + H_TYPE, kTypeIndex);
  h[H_KEYTYPE] = static_cast<uint8_t>(keyType);
  h[H_DUP] = dup ? 1 : 0;
  util::put16(h + H_LEAFLIMIT, static_cast<uint16_t>(c.leafLimit));
  util::put16(h + H_NODEROOM, static_cast<uint16_t>(c.nodeRoom));
  util::put16(h + H_LEAFCAP, static_cast<uint16_t>(c.leafCapacity));
  util::put16(h + H_BRANCHCAP, static_cast<uint16_t>(c.branchCapacity));
  util::put16(h + H_KEYLEN, static_cast<uint16_t>(keyLength));
  return 0;
}

}  // namespace

}  // namespace kb

using namespace kb;

int CREIDX(int fileno, const char* name, unsigned keyLength, unsigned keyType, unsigned duplicates,
           unsigned memberCount, unsigned extent, unsigned mode) {
  uerr_cod = 0;
  if (memberCount > kMaxMembers) return fail(KB_ERR_MEMBER_INFO);
  if (!store.started()) return fail(KB_ERR_NOT_STARTED);
  if (fileno < 0 || static_cast<size_t>(fileno) + memberCount >= store.files.size()) return fail(KB_ERR_FILE_RANGE);
  for (unsigned m = 0; m <= memberCount; ++m) {
    if (store.files[fileno + m].state != SlotState::Free) return fail(KB_ERR_FILE_IN_USE);
  }
  uint8_t h[kHeaderSize] = {};
  if (int err = index_fields(h, keyLength, keyType, duplicates)) return fail(err);
  FileControl* fc = &store.files[fileno];
  std::memcpy(fc->hdr, h, kHeaderSize);
  fc->s16(H_MODE, static_cast<uint16_t>(mode & ~(KB_MODE_PLAIN | KB_MODE_READONLY)));
  fc->fileNumber = fileno;
  fc->name = name ? std::string(name).substr(0, 64) : std::string();
  {
    platform::File probe;
    if (probe.open(fc->name, platform::OpenMode::ReadWrite) == 0) return fail(KB_ERR_INDEX_EXISTS);
  }
  if (mbcrat(fc)) return fail(KB_ERR_CREATE_INDEX);
  unsigned nodeSize = store.maxNode();
  uint32_t first = (kHeaderSize * (memberCount + 1) + nodeSize - 1) / nodeSize * nodeSize;
  fc->s16(H_MEMBERS, static_cast<uint16_t>(memberCount));
  fc->s16(H_EXTENT, static_cast<uint16_t>(extent));
  fc->s32(H_LEND, first - 1);
  fc->s32(H_PEND, first - 1);
  fc->state = SlotState::Active;
  fc->lockCount = 0;
  fc->curLeaf = 0;
  fc->curEntry = 0;
  fc->serialSeg = 0;
  for (unsigned m = 1; m <= memberCount; ++m) {
    FileControl& s = store.files[fileno + m];
    std::memset(s.hdr, 0, kHeaderSize);
    s.state = SlotState::Reserved;
    s.fileNumber = fileno + static_cast<int>(m);
    s.name = fc->name;
    s.curLeaf = 0;
    s.curEntry = 0;
  }
  std::vector<uint8_t> filler(first, 0);
  int err = fileio(true, fc, 0, filler.data(), first);
  if (!err) err = wrthdr(fc);
  stamp_file(fc);
  return err ? fail(err) : 0;
}

int CREMEM(int fileno, unsigned keyLength, unsigned keyType, unsigned duplicates, unsigned memberNumber) {
  uerr_cod = 0;
  FileControl* fc = tstfnm(fileno);
  if (!fc) return uerr_cod;
  if (fc->type() != kTypeIndex || fc->memberNo() != 0) return fail(KB_ERR_FILE_MODE);
  if (memberNumber < 1 || memberNumber > fc->g16(H_MEMBERS)) return fail(KB_ERR_MEMBER_INFO);
  FileControl& s = store.files[fileno + memberNumber];
  if (s.state != SlotState::Reserved) return fail(KB_ERR_FILE_IN_USE);
  uint8_t h[kHeaderSize] = {};
  if (int err = index_fields(h, keyLength, keyType, duplicates)) return fail(err);
  util::put16(h + H_EXTENT, 0xFFFF);
  util::put16(h + H_MODE, 0xFFFF);
  util::put32(h + H_LEND, 0xFFFFFFFF);
  util::put32(h + H_PEND, 0xFFFFFFFF);
  util::put16(h + H_MEMBERS, 0xFFFF);
  util::put16(h + H_MEMBERNO, static_cast<uint16_t>(memberNumber));
  std::memcpy(s.hdr, h, kHeaderSize);
  s.state = SlotState::Active;
  s.fileNumber = fileno + static_cast<int>(memberNumber);
  s.name = fc->name;
  s.curLeaf = 0;
  s.curEntry = 0;
  int err = wrthdr(fc);
  return err ? fail(err) : 0;
}

int ADDKEY(int keyno, const void* key, uint32_t position, int splitMode) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return uerr_cod;
  return addkey(fc, static_cast<const uint8_t*>(key), position, splitMode);
}

int DELCHK(int keyno, const void* key, uint32_t position) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return uerr_cod;
  return delchk(fc, static_cast<const uint8_t*>(key), position);
}

uint32_t DELBLD(int keyno, const void* key) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return 0;
  if (fc->hdr[H_DUP]) return fail(KB_ERR_DELETE_DUPLICATES), 0;
  uint32_t pos = fndkey(fc, static_cast<const uint8_t*>(key), 'E', nullptr);
  if (!pos) return uerr_cod ? 0 : (fail(KB_ERR_KEY_NOT_FOUND), 0);
  if (delkey(fc, static_cast<const uint8_t*>(key), pos)) return 0;
  return pos;
}

uint32_t EQLKEY(int keyno, const void* key) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return 0;
  return fndkey(fc, static_cast<const uint8_t*>(key), 'E', nullptr);
}

uint32_t GTEKEY(int keyno, const void* key, void* out) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return 0;
  return fndkey(fc, static_cast<const uint8_t*>(key), 'S', static_cast<uint8_t*>(out));
}

uint32_t GTKEY(int keyno, const void* key, void* out) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return 0;
  uint8_t found[kMaxKey + 4];
  uint32_t pos = fndkey(fc, static_cast<const uint8_t*>(key), 'S', found);
  if (pos && compar(fc->hdr[H_KEYTYPE], found, static_cast<const uint8_t*>(key), fc->g16(H_KEYLEN)) == 0) {
    return nxtkey(fc, static_cast<uint8_t*>(out));
  }
  if (out) {
    if (pos) std::memcpy(out, found, fc->g16(H_KEYLEN));
    else static_cast<uint8_t*>(out)[0] = 0;
  }
  return pos;
}

uint32_t LTEKEY(int keyno, const void* key, void* out) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return 0;
  uint32_t pos = fndkey(fc, static_cast<const uint8_t*>(key), 'E', nullptr);
  if (pos) {
    if (out) std::memcpy(out, key, fc->g16(H_KEYLEN));
    return pos;
  }
  if (uerr_cod) return 0;
  return prvkey(fc, static_cast<uint8_t*>(out));
}

uint32_t LTKEY(int keyno, const void* key, void* out) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  if (!fc) return 0;
  fndkey(fc, static_cast<const uint8_t*>(key), 'E', nullptr);
  if (uerr_cod) return 0;
  return prvkey(fc, static_cast<uint8_t*>(out));
}

namespace {

// One step along an index from its current position (or its first or last
// key), with the error number cleared first; 0 when keyno names no index.
uint32_t walk(int keyno, void* out, uint32_t (*step)(FileControl*, uint8_t*)) {
  uerr_cod = 0;
  FileControl* fc = index_control(keyno);
  return fc ? step(fc, static_cast<uint8_t*>(out)) : 0;
}

}  // namespace

uint32_t FRSKEY(int keyno, void* out) { return walk(keyno, out, frskey); }
uint32_t LSTKEY(int keyno, void* out) { return walk(keyno, out, lstkey); }
uint32_t NXTKEY(int keyno, void* out) { return walk(keyno, out, nxtkey); }
uint32_t PRVKEY(int keyno, void* out) { return walk(keyno, out, prvkey); }
