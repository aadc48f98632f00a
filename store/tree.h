// B-link tree nodes and the key operations on one index, reachable by file
// control so that the space index of a variable-length data file and the
// rebuild use the same code as the index files.
//
// Node (node-size bytes at a node position; the space index puts a 6-byte
// block header in front of it):
//
//   OFFSET SIZE MEANING
//    0     4    rightLink   next node on the level; free-node stack link when released
//    4     4    leftLink    previous leaf; 0 in non-leaf nodes; 0xFFFFFFFF when released
//    8     2    keyCount    entries (signed)
//   10     2    bytesUsed   bytes of entries
//   12     1    leafFlag    1 leaf, 0 non-leaf
//   13     1    memberNumber index number within the file
//   14     ...  entries, packed in ascending key order
//
//   +--------+------------------------------+--------------+---------+
//   | header | entries ...                  | (free)       | highkey | leaf
//   +--------+------------------------------+--------------+---------+
//   0        14                    14+bytesUsed    14+leafLimit
//
// Entry: non-leaf  = child (4) + key (highest key under the child)
//        leaf      = record position (4) + key             (unique index)
//        leaf dup  = key whose last 4 bytes are the position, big-endian
// Compressed key types (4, 8, 12) store [pointer][lead][pad][key bytes
// lead..c-pad-1][position suffix]; see node.cc.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "store/kbase.h"

namespace kb {

// compar for the bytewise key types (0, 4, 8, 12): 0, or the 1-based place
// of the first differing byte, negative when a is below b.  Eight bytes at a
// time: the lowest differing byte of the loaded (little-endian) words is the
// first differing byte of the keys.
inline int compare_bytes(const uint8_t* a, const uint8_t* b, unsigned len) {
  unsigned i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    if (wa != wb) {
      i += static_cast<unsigned>(__builtin_ctzll(wa ^ wb)) / 8;
      return a[i] > b[i] ? static_cast<int>(i + 1) : -static_cast<int>(i + 1);
    }
  }
  for (; i < len; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? static_cast<int>(i + 1) : -static_cast<int>(i + 1);
  }
  return 0;
}

// Everything the tree code needs to know about one index.
struct Ix {
  FileControl* fc;   // the index's own control (a member, the first index, or a var data file)
  FileControl* own;  // control with the handle, extent and free-node stack
  int fnum;
  unsigned kl;       // key length
  unsigned kt;       // key type without bit 0x10
  unsigned c;        // compressible bytes (kl, or kl - 4 with duplicates)
  unsigned cb;       // count bytes per compressed entry (lead, pad)
  bool dup, lc, tc;  // duplicates, leading-byte and trailing-space compression
  bool var;          // space index of a variable-length data file
  unsigned nodeSize, leafLimit, nodeRoom, member;

  explicit Ix(FileControl* f);
  bool comp() const { return lc || tc; }
  bool hasPtr(const NodeBuffer& b) const { return !b.leaf() || !dup; }
  unsigned limit(const NodeBuffer& b) const { return b.leaf() ? leafLimit : nodeRoom; }
  int cmp(const uint8_t* a, const uint8_t* b) const {
    return (kt & ~12u) ? compar(kt, a, b, kl) : compare_bytes(a, b, kl);
  }
};

// --- node-level access (node.cc) ---
// Expanded key and pointer of entry n (1-based); pointer 0 for dup leaves.
void node_entry(const Ix& x, NodeBuffer& b, int n, uint8_t* key, uint32_t* ptr);
// Record position of leaf entry n.
uint32_t node_recpos(const Ix& x, NodeBuffer& b, int n);
// First entry >= key (1..count), or count + 1; *cmp gets the comparison there.
int node_find(const Ix& x, NodeBuffer& b, const uint8_t* key, int* cmp);
void node_insert(const Ix& x, NodeBuffer& b, int n, const uint8_t* key, uint32_t ptr);
void node_remove(const Ix& x, NodeBuffer& b, int n);
void node_setptr(const Ix& x, NodeBuffer& b, int n, uint32_t ptr);
// Byte offsets, in the entry area, just past each entry (index 0 = entry 1).
std::vector<unsigned> node_ends(const Ix& x, NodeBuffer& b);
// Moves entries j+1.. of b into the empty node nb.
void node_move_tail(const Ix& x, NodeBuffer& b, int j, NodeBuffer& nb);
uint8_t* node_highkey(const Ix& x, NodeBuffer& b);

// --- tree operations on a control (tree.cc) ---
inline constexpr int kMaxPath = 9;  // non-leaf levels a descent may pass

NodeBuffer* newnod(const Ix& x, bool leaf);
void relnod(const Ix& x, NodeBuffer* b);
int addkey(FileControl* fc, const uint8_t* key, uint32_t pos, int splitMode);

// Adding keys in ascending order (the rebuild loads sorted batches): the
// descent for a key is made a few keys ahead, from the nodes the pool holds,
// and its leaf is brought towards the processor in steps (where the pool
// keeps it, its buffer, its image) while the keys before are added; the add
// then takes the recorded path instead of searching the upper levels again.
// A descent holds while store.treeChanges stays: an add that splits nothing
// changes the entries of one leaf only, not its high key or links, nor any
// upper node.  A descent made after the one for the key before starts at the
// lowest level whose entry still covers the new key.  The add passes the
// same nodes in the same order as addkey, so the tree, the recency order and
// the file come out the same.
struct Descent {
  struct Step {
    uint32_t pos;              // non-leaf node
    int n;                     // entry taken
    bool tight;                // as the path of addkey records it
    NodeBuffer* buf;           // the buffer that held it
    uint8_t sep[kMaxKey + 4];  // that entry's key: the highest key under it
  };
  bool ok = false;  // a descent all the way to a leaf
  uint32_t changes = 0;
  int fnum = -1;
  uint32_t root = 0;
  int depth = 0;  // non-leaf levels
  Step steps[kMaxPath];
  uint32_t leaf = 0;
  NodeBuffer* leafBuf = nullptr;  // once fetch_leaf has found it
  uint8_t key[kMaxKey + 4];       // the key as the add forms it
};
// Makes the descent for key (with pos, as addkey forms it) into *out; before
// is the descent made last on this index (or null): its levels are reused
// when its key is not above this one.
void look_ahead(FileControl* fc, const uint8_t* key, uint32_t pos, const Descent* before, Descent* out);
// Steps of bringing the leaf of a descent towards the processor, one add
// apart: 1 finds its buffer, 2 fetches its header and high key, 3 its
// entries.
void fetch_leaf(Descent* d, int step);
// addkey, along d when it still holds for this key.
int addkey_along(FileControl* fc, const uint8_t* key, uint32_t pos, int splitMode, const Descent* d);
int delkey(FileControl* fc, const uint8_t* key, uint32_t pos);
int delchk(FileControl* fc, const uint8_t* key, uint32_t pos);
// Searches; out may be null.  mode 'E' exact (EQLKEY), 'S' greater or equal.
uint32_t fndkey(FileControl* fc, const uint8_t* key, char mode, uint8_t* out);
uint32_t frskey(FileControl* fc, uint8_t* out);
uint32_t lstkey(FileControl* fc, uint8_t* out);
uint32_t nxtkey(FileControl* fc, uint8_t* out);
uint32_t prvkey(FileControl* fc, uint8_t* out);
// An index file number's control, or nullptr with uerr_cod (22/26/47/48...).
FileControl* index_control(int keyno);

}  // namespace kb
