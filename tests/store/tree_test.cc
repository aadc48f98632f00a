// Index files: layout, node splits, deletion with leaf release, searches and
// the scan position, compressed entries, and a model-checked sweep over node
// sizes, key types and duplicate modes.
#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "fixture.h"
#include "store/tree.h"

namespace {

using IndexTest = StoreTest;

// Builds a key whose last four bytes hold n big-endian, after fourteen equal bytes, so byte order
// is numeric order: 255 ends in 00 00 00 FF and sorts before 256, ending in 00 00 01 00.
std::vector<uint8_t> key18(unsigned n) {
  std::vector<uint8_t> k(18, 'k');
  util::put32be(k.data() + 14, n);
  return k;
}

// Checks the header of a file holding four indexes before any key exists, then the root each index
// gets with its first key. Index m is reached as file number 1 + m and has its own 64-byte header
// block at 64 * m.
TEST_F(IndexTest, FileLayoutWithFourIndexes) {
  ASSERT_EQ(CREIDX(1, path("m.idx").c_str(), 18, 0, 0, 3, 4096, 1), 0);
  for (unsigned m = 1; m <= 3; ++m) ASSERT_EQ(CREMEM(1, 41, 0, 0, m), 0);
  auto b = bytes("m.idx");
  ASSERT_EQ(b.size(), 4096u);
  for (size_t i = 256; i < 4096; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(at16(b, kb::H_TYPE), 1);
  EXPECT_EQ(at16(b, kb::H_NODESIZE), 4096);
  EXPECT_EQ(at16(b, kb::H_MODE), 0);  // bit 1 cleared on creation
  EXPECT_EQ(at16(b, kb::H_MEMBERS), 3);
  EXPECT_EQ(at32(b, kb::H_LEND), 4095u);
  // A leaf entry takes 22 bytes, an 18-byte key and a 4-byte position. Within 4052 bytes 184
  // entries fit (4048), while 185 would need 4070.
  EXPECT_EQ(at16(b, kb::H_LEAFLIMIT), 4052);
  // A branch has the 4082 bytes after the 14-byte node header to fill: 4082 / 22 gives 185
  // entries. The members below, with 41-byte keys, get 4082 / 45 = 90.
  EXPECT_EQ(at16(b, kb::H_BRANCHCAP), 185);
  for (unsigned m = 1; m <= 3; ++m) {
    size_t h = 64 * m;
    // Values that belong to the whole file, such as its end and its number of members, stand only
    // in the first header. The member headers carry all ones in those fields.
    EXPECT_EQ(at16(b, h + kb::H_EXTENT), 0xFFFF);
    EXPECT_EQ(at16(b, h + kb::H_MODE), 0xFFFF);
    EXPECT_EQ(at32(b, h + kb::H_LEND), 0xFFFFFFFFu);
    EXPECT_EQ(at32(b, h + kb::H_PEND), 0xFFFFFFFFu);
    EXPECT_EQ(at16(b, h + kb::H_MEMBERS), 0xFFFF);
    EXPECT_EQ(at16(b, h + kb::H_MEMBERNO), m);
    EXPECT_EQ(at16(b, h + kb::H_KEYLEN), 41);
    EXPECT_EQ(at16(b, h + kb::H_BRANCHCAP), 4082 / 45);
  }
  // The first key of each index adds one node at the current end.
  std::vector<uint8_t> k(41, 'a');
  for (unsigned m = 0; m <= 3; ++m) ASSERT_EQ(ADDKEY(1 + m, k.data(), 100 + m, 0), 0);
  // Nodes are taken in the order the indexes receive their first keys, starting after the
  // 4096-byte header, so index m has its root at 4096 * (m + 1). With the header that makes the
  // five blocks checked after the close.
  for (unsigned m = 0; m <= 3; ++m) EXPECT_EQ(control(1 + m).g32(kb::H_ROOT), 4096u * (m + 1));
  ASSERT_EQ(CLSFIL(1, 0), 0);
  b = bytes("m.idx");
  ASSERT_EQ(b.size(), 4096u * 5);
  // Root leaf: one entry, all-0xFF high key, member number of its index.
  for (unsigned m = 0; m <= 3; ++m) {
    size_t n = 4096 * (m + 1);
    EXPECT_EQ(at16(b, n + kb::N_COUNT), 1);
    EXPECT_EQ(b[n + kb::N_LEAF], 1);
    EXPECT_EQ(b[n + kb::N_MEMBER], m);
    EXPECT_EQ(at32(b, n + 14), 100 + m);
  }
  // The high key lies right after the entry area, at 14 + 4052 inside the node. All 0xFF means
  // that the leaf has no upper bound, as fits the only leaf of a tree.
  unsigned leafLimit0 = 4052;
  for (unsigned i = 0; i < 18; ++i) EXPECT_EQ(b[4096 + 14 + leafLimit0 + i], 0xFF);
}

// Fills one leaf to its limit and checks the tree on both sides of the split. Keys go in
// ascending, so entry i of the full leaf is key18(i) and the split point can be named exactly.
TEST_F(IndexTest, LeafSplitsAtThe185thEntry) {
  ASSERT_EQ(CREIDX(1, path("s.idx").c_str(), 18, 0, 0, 0, 0, 0), 0);
  for (unsigned i = 1; i <= 184; ++i) ASSERT_EQ(ADDKEY(1, key18(i).data(), i, 0), 0);
  uint32_t root = control(1).g32(kb::H_ROOT);
  kb::NodeBuffer* b = kb::getnod(root, &control(1));
  ASSERT_TRUE(b->leaf());
  EXPECT_EQ(b->count(), 184);
  EXPECT_EQ(b->used(), 184u * 22);
  ASSERT_EQ(ADDKEY(1, key18(185).data(), 185, 0), 0);
  uint32_t newRoot = control(1).g32(kb::H_ROOT);
  ASSERT_NE(newRoot, root);
  b = kb::getnod(newRoot, &control(1));
  ASSERT_FALSE(b->leaf());
  ASSERT_EQ(b->count(), 2);
  kb::Ix x(&control(1));
  uint32_t left, right;
  std::vector<uint8_t> sep(18), top(18);
  // Branch entries are numbered from 1. Each pairs a child's offset with the highest key that
  // child may hold.
  kb::node_entry(x, *b, 1, sep.data(), &left);
  kb::node_entry(x, *b, 2, top.data(), &right);
  // The separator is the last key kept on the left, number 92, and is also the left leaf's high
  // key. The right leaf is the last of its level, so its entry stays all 0xFF.
  EXPECT_EQ(sep, key18(92));
  EXPECT_EQ(top, std::vector<uint8_t>(18, 0xFF));
  // The old root keeps its offset and becomes the left half. Only the right leaf and the new
  // branch are added, so the closed file has four blocks: header, two leaves and root.
  EXPECT_EQ(left, root);
  kb::NodeBuffer* l = kb::getnod(left, &control(1));
  EXPECT_EQ(l->count(), 92);
  EXPECT_EQ(l->right(), right);
  EXPECT_EQ(std::vector<uint8_t>(kb::node_highkey(x, *l), kb::node_highkey(x, *l) + 18), key18(92));
  kb::NodeBuffer* r = kb::getnod(right, &control(1));
  EXPECT_EQ(r->count(), 93);
  EXPECT_EQ(r->left(), left);
  EXPECT_EQ(r->right(), 0u);
  ASSERT_EQ(CLSFIL(1, 0), 0);
  EXPECT_EQ(bytes("s.idx").size(), 4096u * 4);
}

// The last argument of ADDKEY chooses how a full leaf is divided. Of 185 entries, mode 0 leaves 92
// on the left, mode 1 leaves 158 and mode 2 leaves 27, the mirror image of mode 1 (158 + 27 =
// 185).
TEST_F(IndexTest, SplitModesKeepDifferentShares) {
  struct Case { int mode; int left; } cases[] = {{0, 92}, {1, 158}, {2, 27}};
  int fn = 1;
  for (auto c : cases) {
    std::string name = numbered("m", c.mode, ".idx");
    ASSERT_EQ(CREIDX(fn, path(name).c_str(), 18, 0, 0, 0, 0, 0), 0);
    for (unsigned i = 1; i <= 185; ++i) ASSERT_EQ(ADDKEY(fn, key18(i).data(), i, c.mode), 0);
    std::vector<uint8_t> out(18);
    // Reading the first key makes the leftmost leaf the current one, which gives access to the
    // left half of the split without walking down from the root.
    ASSERT_EQ(FRSKEY(fn, out.data()), 1u);
    kb::NodeBuffer* l = kb::getnod(control(fn).curLeaf, &control(fn));
    EXPECT_EQ(l->count(), c.left) << "mode " << c.mode;
    ++fn;
  }
}

// With duplicates allowed, the last four of the 14 key bytes hold the entry's position big-endian.
// Equal values therefore sort by position, whatever the order of insertion, and 300 comes before
// 900 here.
TEST_F(IndexTest, DuplicatesOrderByPosition) {
  ASSERT_EQ(CREIDX(1, path("d.idx").c_str(), 14, 0, 1, 0, 0, 0), 0);
  std::vector<uint8_t> k(14, 0);
  std::memcpy(k.data(), "SAMEVALUE!", 10);
  ASSERT_EQ(ADDKEY(1, k.data(), 900, 0), 0);
  ASSERT_EQ(ADDKEY(1, k.data(), 300, 0), 0);
  // Value and position together must still be unique, so adding the same pair again is refused
  // with 2.
  EXPECT_EQ(ADDKEY(1, k.data(), 300, 0), 2);
  std::vector<uint8_t> out(14);
  EXPECT_EQ(FRSKEY(1, out.data()), 300u);
  EXPECT_EQ(util::get32be(out.data() + 10), 300u);
  EXPECT_EQ(NXTKEY(1, out.data()), 900u);
  EXPECT_EQ(NXTKEY(1, out.data()), 0u);
  // Exact search needs the position; greater-or-equal with zeros finds the first.
  EXPECT_EQ(EQLKEY(1, k.data()), 0u);
  util::put32be(k.data() + 10, 900);
  EXPECT_EQ(EQLKEY(1, k.data()), 900u);
  util::put32be(k.data() + 10, 0);
  EXPECT_EQ(GTEKEY(1, k.data(), out.data()), 300u);
  // DELBLD is given no position to tell equal values apart, so an index with duplicates refuses it
  // with error 5.
  EXPECT_EQ(DELBLD(1, k.data()), 0u);
  EXPECT_EQ(uerr_cod, 5);
  // The key bytes end in zeros here, yet the entry is found: DELCHK takes the position from its
  // last argument. The second call returns 4 because the entry is gone.
  EXPECT_EQ(DELCHK(1, k.data(), 900), 0);
  EXPECT_EQ(DELCHK(1, k.data(), 900), 4);
  EXPECT_EQ(FRSKEY(1, out.data()), 300u);
  EXPECT_EQ(NXTKEY(1, out.data()), 0u);
}

TEST_F(IndexTest, KeyOperationErrors) {
  ASSERT_EQ(CREIDX(1, path("e.idx").c_str(), 18, 0, 0, 0, 0, 0), 0);
  auto k = key18(5);
  EXPECT_EQ(DELCHK(1, k.data(), 5), 4);  // empty index
  ASSERT_EQ(ADDKEY(1, k.data(), 5, 0), 0);
  // In a unique index the key alone decides, so a different position does not help. Position 0 is
  // refused with 28, since the searches return 0 for not found.
  EXPECT_EQ(ADDKEY(1, k.data(), 6, 0), 2);
  EXPECT_EQ(ADDKEY(1, key18(6).data(), 0, 0), 28);
  // DELCHK tells two failures apart: 3 when the key exists with another position (5, not 6), and 4
  // when the key is absent.
  EXPECT_EQ(DELCHK(1, k.data(), 6), 3);
  EXPECT_EQ(DELCHK(1, key18(7).data(), 7), 4);
  EXPECT_EQ(DELBLD(1, key18(7).data()), 0u);
  EXPECT_EQ(uerr_cod, 4);
  EXPECT_EQ(DELBLD(1, k.data()), 5u);
  EXPECT_EQ(EQLKEY(1, k.data()), 0u);
  // A search that finds nothing returns 0 but leaves the error code at 0. Callers need uerr_cod to
  // tell this from a failure.
  EXPECT_EQ(uerr_cod, 0);
  ASSERT_EQ(CREDAT(0, path("e.dat").c_str(), 20, 0, 0), 0);
  EXPECT_EQ(ADDKEY(0, k.data(), 5, 0), 48);
  ASSERT_EQ(CLSFIL(1, 0), 0);
  ASSERT_EQ(OPNFIL(1, path("e.idx").c_str(), 8), 0);
  // After the open with mode 8 both updates give 54. The key was deleted above, so the plain
  // answer of DELCHK would be 4; the mode is checked first.
  EXPECT_EQ(ADDKEY(1, k.data(), 5, 0), 54);
  EXPECT_EQ(DELCHK(1, k.data(), 5), 54);
}

TEST_F(IndexTest, CreateErrors) {
  struct Case { int fn; unsigned kl, kt, dup, members; int err; } cases[] = {
      {1, 18, 0, 0, 32, 23}, {48, 18, 0, 0, 2, 22}, {1, 1400, 0, 0, 0, 20},
      {1, 71, 0, 0, 0, 45},  {1, 18, 2, 0, 0, 52},  {1, 18, 3, 0, 0, 52},
  };
  for (auto c : cases) {
    EXPECT_EQ(CREIDX(c.fn, path("x.idx").c_str(), c.kl, c.kt, c.dup, c.members, 0, 0), c.err) << c.kl << "/" << c.kt;
  }
  ASSERT_EQ(CREDAT(2, path("x.dat").c_str(), 20, 0, 0), 0);
  // An index with members takes the file numbers that follow its own. One member on file 1 needs
  // slot 2 as well, which the data file holds.
  EXPECT_EQ(CREIDX(1, path("x.idx").c_str(), 18, 0, 0, 1, 0, 0), 46);  // slot 2 in use
  EXPECT_EQ(CREMEM(2, 18, 0, 0, 1), 48);
  ASSERT_EQ(CREIDX(3, path("x.idx").c_str(), 18, 0, 0, 1, 0, 0), 0);
  EXPECT_EQ(CREIDX(5, path("x.idx").c_str(), 18, 0, 0, 0, 0, 0), 18);
  // The file was created with room for one member, so member number 2 is out of range. A second
  // creation of member 1 gives 46, because its slot, file number 4, is taken by the first.
  EXPECT_EQ(CREMEM(3, 18, 0, 0, 2), 23);
  EXPECT_EQ(CREMEM(3, 71, 0, 0, 1), 45);
  ASSERT_EQ(CREMEM(3, 18, 0, 0, 1), 0);
  EXPECT_EQ(CREMEM(3, 18, 0, 0, 1), 46);
  EXPECT_EQ(CLSFIL(4, 0), 23);  // a member is closed with its file
}

// Searches on an empty index, beyond both ends and between keys. The keys are the even numbers 10
// to 20, so odd numbers fall into gaps.
TEST_F(IndexTest, EmptyAndOutOfRangeSearches) {
  ASSERT_EQ(CREIDX(1, path("r.idx").c_str(), 18, 0, 0, 0, 0, 0), 0);
  std::vector<uint8_t> out(18, 7);
  EXPECT_EQ(FRSKEY(1, out.data()), 0u);
  // A search without a result clears the key buffer. It was filled with 7 beforehand so that the
  // change can be seen.
  EXPECT_EQ(out[0], 0);
  for (unsigned i = 10; i <= 20; i += 2) ASSERT_EQ(ADDKEY(1, key18(i).data(), i, 0), 0);
  out[0] = 7;
  EXPECT_EQ(GTEKEY(1, key18(21).data(), out.data()), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(NXTKEY(1, out.data()), 0u);
  EXPECT_EQ(LTKEY(1, key18(10).data(), out.data()), 0u);
  EXPECT_EQ(LTKEY(1, key18(9).data(), out.data()), 0u);
  EXPECT_EQ(LTEKEY(1, key18(10).data(), out.data()), 10u);
  EXPECT_EQ(GTKEY(1, key18(20).data(), out.data()), 0u);
  EXPECT_EQ(GTKEY(1, key18(19).data(), out.data()), 20u);
  // EQLKEY of an absent key leaves the position on the next greater entry.
  EXPECT_EQ(EQLKEY(1, key18(15).data()), 0u);
  EXPECT_EQ(NXTKEY(1, out.data()), 18u);  // the entry after 16
  EXPECT_EQ(PRVKEY(1, out.data()), 16u);
  // Emptying the tree entry by entry must leave it searchable, from both ends, with no result.
  for (unsigned i = 10; i <= 20; i += 2) ASSERT_EQ(DELCHK(1, key18(i).data(), i), 0);
  EXPECT_EQ(FRSKEY(1, out.data()), 0u);
  EXPECT_EQ(LSTKEY(1, out.data()), 0u);
  EXPECT_NE(control(1).g32(kb::H_ROOT), 0u);  // the empty root leaf stays
}

class SmallIndexTest : public SmallNodeTest {};

TEST_F(SmallIndexTest, ReleasedLeafIsReusedBySplit) {
  // 128-byte nodes, key 10: 7 entries of 14 bytes per non-leaf node.
  ASSERT_EQ(CREIDX(1, path("f.idx").c_str(), 10, 0, 0, 0, 0, 0), 0);
  auto k = [](unsigned n) {
    std::vector<uint8_t> v(10, 'z');
    util::put32be(v.data() + 6, n);
    return v;
  };
  // Ascending keys in a unique index put keys 1 to n into the first leaf, where n is that leaf's
  // entry count. Deleting exactly those below empties it and touches no other leaf.
  for (unsigned i = 1; i <= 40; ++i) ASSERT_EQ(ADDKEY(1, k(i).data(), i, 0), 0);
  std::vector<uint8_t> out(10);
  ASSERT_EQ(FRSKEY(1, out.data()), 1u);
  uint32_t firstLeaf = control(1).curLeaf;
  kb::NodeBuffer* b = kb::getnod(firstLeaf, &control(1));
  int n = b->count();
  uint32_t second = b->right();
  ASSERT_NE(second, 0u);
  for (int i = 1; i <= n; ++i) ASSERT_EQ(DELCHK(1, k(i).data(), i), 0);
  // The emptied leaf becomes the head of the free list, and its left link then carries the
  // released mark. A reader must not take that value for a neighbour's offset.
  EXPECT_EQ(control(1).g32(kb::H_FREE), firstLeaf);
  b = kb::getnod(firstLeaf, &control(1));
  EXPECT_EQ(b->left(), kb::kReleased);
  EXPECT_EQ(FRSKEY(1, out.data()), static_cast<uint32_t>(n + 1));
  EXPECT_EQ(control(1).curLeaf, second);
  // Releasing the leaf also unlinks it: its right neighbour becomes the first leaf and has no left
  // link any more.
  EXPECT_EQ(kb::getnod(second, &control(1))->left(), 0u);
  // The next split takes the released node back.
  for (unsigned i = 100; i < 140 && control(1).g32(kb::H_FREE); ++i) ASSERT_EQ(ADDKEY(1, k(i).data(), i, 0), 0);
  EXPECT_EQ(control(1).g32(kb::H_FREE), 0u);
  ASSERT_EQ(CLSFIL(1, 0), 0);
}

// Compressed entries, byte for byte: key type 12, key length 8, unique.
TEST_F(IndexTest, CompressedEntryBytes) {
  ASSERT_EQ(CREIDX(1, path("c.idx").c_str(), 8, 12, 0, 0, 0, 0), 0);
  auto add = [&](const char* s, uint32_t pos) { ASSERT_EQ(ADDKEY(1, s, pos, 0), 0); };
  // The three keys show one saving each: trailing spaces dropped from the first, a shared start
  // left out of the second, and a third that shares nothing with its predecessor.
  add("ABCD    ", 1);
  add("ABCE    ", 2);
  add("B       ", 3);
  kb::NodeBuffer* b = kb::getnod(control(1).g32(kb::H_ROOT), &control(1));
  std::vector<uint8_t> entries(b->img.begin() + 14, b->img.begin() + 14 + b->used());
  // [pos 4][lead][pad][stored]
  std::vector<uint8_t> want = {1, 0, 0, 0, 0, 4, 'A', 'B', 'C', 'D',
                               2, 0, 0, 0, 3, 4, 'E',
                               3, 0, 0, 0, 0, 7, 'B'};
  // The number of stored bytes is not written, but follows as key length minus lead minus pad.
  // ABCE shares 3 bytes with ABCD and ends in 4 spaces, so 8 - 3 - 4 = 1 byte, the E, is stored.
  EXPECT_EQ(entries, want);
  // Inserting in front of an entry re-encodes it against the new one.
  add("ABCDX   ", 4);
  b = kb::getnod(control(1).g32(kb::H_ROOT), &control(1));
  entries.assign(b->img.begin() + 14, b->img.begin() + 14 + b->used());
  // ABCDX shares 4 bytes with ABCD and ends in 3 spaces, which leaves only X to store. ABCE is now
  // measured against ABCDX and still shares 3 bytes, so its entry does not change.
  want = {1, 0, 0, 0, 0, 4, 'A', 'B', 'C', 'D',
          4, 0, 0, 0, 4, 3, 'X',
          2, 0, 0, 0, 3, 4, 'E',
          3, 0, 0, 0, 0, 7, 'B'};
  EXPECT_EQ(entries, want);
  // Removing the first entry gives its bytes to the next one.
  ASSERT_EQ(DELCHK(1, "ABCD    ", 1), 0);
  b = kb::getnod(control(1).g32(kb::H_ROOT), &control(1));
  entries.assign(b->img.begin() + 14, b->img.begin() + 14 + b->used());
  // The first entry has no predecessor, so its lead must be 0 and ABCDX is now stored in full.
  // ABCE keeps lead 3 because its predecessor is the same as before.
  want = {4, 0, 0, 0, 0, 3, 'A', 'B', 'C', 'D', 'X',
          2, 0, 0, 0, 3, 4, 'E',
          3, 0, 0, 0, 0, 7, 'B'};
  EXPECT_EQ(entries, want);
  std::vector<uint8_t> out(8);
  EXPECT_EQ(FRSKEY(1, out.data()), 4u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ABCDX   ");
  EXPECT_EQ(NXTKEY(1, out.data()), 2u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "ABCE    ");
}

// --- model-checked sweep ---------------------------------------------------

struct SweepCase {
  int sectors;
  // Full key length. With duplicates it includes the four position bytes, so length 10 leaves 6
  // bytes for the value.
  unsigned kl;
  unsigned kt;
  bool dup;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SweepCase. Without it a failing case would be shown as raw bytes; with it one reads like
// sectors1_kl10_kt0_dup.
void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << "sectors" << c.sectors << "_kl" << c.kl << "_kt" << c.kt << (c.dup ? "_dup" : "_unique");
}

class IndexSweep : public StoreTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  int sectors() const override { return GetParam().sectors; }
};

// Runs random additions and deletions against the index and a std::set side by side and compares
// them by searches and full scans. The index is then checked on disk, reopened and emptied.
TEST_P(IndexSweep, MatchesSortedModel) {
  const SweepCase p = GetParam();
  ASSERT_EQ(CREIDX(1, path("w.idx").c_str(), p.kl, p.kt, p.dup, 0, 0, 0), 0);
  // The model must sort by the comparison of the index's own key type. With any other order the
  // scans could differ although the tree is right.
  auto less = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return kb::compar(p.kt, a.data(), b.data(), p.kl) < 0;
  };
  std::set<std::vector<uint8_t>, decltype(less)> model(less);
  std::map<std::vector<uint8_t>, uint32_t, BytesLess> posOf;  // unique index: value -> position
  // The fixed seed makes a failure repeatable, and mixing in the parameters gives the cases
  // different sequences.
  std::mt19937 rng(1234 + p.kl * 7 + p.kt * 13 + p.dup + p.sectors * 31);
  unsigned c = p.dup ? p.kl - 4 : p.kl;
  auto gen = [&]() {
    // Shared prefixes and trailing spaces so both compressions matter.
    std::vector<uint8_t> k(p.kl, ' ');
    unsigned len = 1 + rng() % c;
    // The first three characters are only A or B, which gives at most 8 different starts for keys
    // of three or more characters. Many neighbours therefore share a prefix, and the unfilled rest
    // stays spaces.
    for (unsigned i = 0; i < len; ++i) k[i] = "ABC"[rng() % (i < 3 ? 2 : 3)];
    return k;
  };
  uint32_t nextPos = 1;
  // Walks the whole index forwards and then backwards. Position 0 ends a walk both at the end and
  // on an error, so uerr_cod is checked after each loop.
  auto scan = [&]() {
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint8_t> out(p.kl);
    for (uint32_t pos = FRSKEY(1, out.data()); pos; pos = NXTKEY(1, out.data())) got.push_back(out);
    ASSERT_EQ(uerr_cod, 0);
    ASSERT_EQ(got, std::vector<std::vector<uint8_t>>(model.begin(), model.end()));
    std::vector<std::vector<uint8_t>> back;
    for (uint32_t pos = LSTKEY(1, out.data()); pos; pos = PRVKEY(1, out.data())) back.push_back(out);
    ASSERT_EQ(uerr_cod, 0);
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back, got);
  };
  auto probe = [&]() {
    std::vector<uint8_t> k = gen(), out(p.kl);
    // A random position, from 0 up to the next one to be given out, lets a probe fall before, on
    // or between entries of equal value.
    if (p.dup) util::put32be(k.data() + c, rng() % (nextPos + 1));
    // The two bounds give all four answers: the entry at ge or after it, the one at gt, the one
    // before gt, and the one before ge. With keys 10 and 20 and probe 20, these are 20, none, 20
    // and 10.
    auto ge = model.lower_bound(k);
    auto gt = model.upper_bound(k);
    uint32_t r = GTEKEY(1, k.data(), out.data());
    ASSERT_EQ(r != 0, ge != model.end());
    if (r) { ASSERT_EQ(out, *ge); }
    r = GTKEY(1, k.data(), out.data());
    ASSERT_EQ(r != 0, gt != model.end());
    if (r) { ASSERT_EQ(out, *gt); }
    r = LTEKEY(1, k.data(), out.data());
    ASSERT_EQ(r != 0, gt != model.begin());
    if (r) { ASSERT_EQ(out, *std::prev(gt)); }
    r = LTKEY(1, k.data(), out.data());
    ASSERT_EQ(r != 0, ge != model.begin());
    if (r) { ASSERT_EQ(out, *std::prev(ge)); }
    ASSERT_EQ(EQLKEY(1, k.data()) != 0, model.count(k) != 0);
  };
  const int ops = 2500;
  for (int i = 0; i < ops; ++i) {
    // The first 1666 operations add with a chance of 70 percent, so the tree grows and splits; the
    // rest add with 25 percent, so it shrinks. An empty model forces an addition, which also keeps
    // the modulo by model.size() below from dividing by zero.
    bool add = model.empty() || rng() % 100 < (i < ops * 2 / 3 ? 70 : 25);
    if (add) {
      std::vector<uint8_t> k = gen();
      // The position is used up even when the key turns out to be present, so positions are never
      // reused. With duplicates allowed this makes every generated key new.
      uint32_t pos = nextPos++;
      if (p.dup) util::put32be(k.data() + c, pos);
      bool present = model.count(k) != 0;
      ASSERT_EQ(ADDKEY(1, k.data(), pos, 0), present ? 2 : 0);
      if (!present) {
        model.insert(k);
        posOf[k] = pos;
      }
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      // The key is copied because erasing from the model ends the life of the element that the
      // iterator refers to, and posOf still needs the key afterwards.
      std::vector<uint8_t> k = *it;
      ASSERT_EQ(DELCHK(1, k.data(), posOf[k]), 0) << "op " << i;
      model.erase(it);
      posOf.erase(k);
    }
    if (i % 100 == 0) probe();
    if (i % 500 == 499) scan();
  }
  scan();
  ASSERT_EQ(CLSFIL(1, 0), 0);
  {
    // The check takes the common base name and expects a data file beside the index. This test
    // creates none, so problems that name w.dat are tolerated and others are not.
    kb::CheckReport r = kb::check_files(path("w"));
    // Only the data file is missing; the index must be sound.
    for (const auto& pr : r.problems) EXPECT_NE(pr.find("w.dat"), std::string::npos) << pr;
    ASSERT_EQ(r.indexes.size(), 1u);
    EXPECT_EQ(r.indexes[0].entries, model.size());
    if (p.sectors == 1) {
      // Nodes of one sector hold so few entries that the tree must reach three levels. This makes
      // sure the sweep covered splits of branches, not only of leaves.
      EXPECT_GE(r.indexes[0].depth, 3u) << r.text();
    }
  }
  // The reopened file must give the same entries, which shows that the close wrote everything out.
  // The deletions that follow work on nodes read back from disk.
  ASSERT_EQ(OPNFIL(1, path("w.idx").c_str(), 0), 0);
  scan();
  while (!model.empty()) {
    auto it = model.begin();
    std::advance(it, rng() % model.size());
    ASSERT_EQ(DELCHK(1, it->data(), posOf[*it]), 0);
    model.erase(it);
  }
  scan();
  ASSERT_EQ(CLSFIL(1, 0), 0);
}

// One-sector nodes force deep trees with frequent splits and releases, while 32 sectors keep many
// entries in a node. Key types 0, 1 and 12 run both with and without duplicates.
INSTANTIATE_TEST_SUITE_P(Trees, IndexSweep,
                         ::testing::Values(SweepCase{1, 10, 0, false}, SweepCase{1, 10, 0, true},
                                           SweepCase{1, 12, 1, false}, SweepCase{1, 12, 1, true},
                                           SweepCase{1, 16, 4, false}, SweepCase{1, 16, 8, true},
                                           SweepCase{1, 20, 12, false}, SweepCase{1, 20, 12, true},
                                           SweepCase{2, 30, 12, true}, SweepCase{32, 18, 0, false},
                                           SweepCase{32, 41, 12, true}));

}  // namespace

namespace {

class TinyPoolTest : public StoreTest {
 protected:
  int sectors() const override { return 1; }
  // Three buffers are fewer than the nodes of the tree built below, so taking a new node can
  // require writing a changed one back first.
  int buffers() const override { return 3; }
};

// A split that cannot get its new node leaves the leaf as it was.
TEST_F(TinyPoolTest, FailedSplitIsUndone) {
  ASSERT_EQ(CREIDX(1, path("t.idx").c_str(), 10, 0, 0, 0, 0, 0), 0);
  auto k = [](unsigned n) {
    std::vector<uint8_t> v(10, 'p');
    util::put32be(v.data() + 6, n);
    return v;
  };
  // Leaves of 128-byte nodes hold 6 entries; fill the tree so that three
  // dirty nodes occupy the pool and the next split must write one back.
  unsigned n = 1;
  // H_LEND is the offset of the file's last byte, so the loop stops once the file has grown past
  // its first four 128-byte blocks.
  for (; control(1).g32(kb::H_LEND) < 128 * 4; ++n) ASSERT_EQ(ADDKEY(1, k(n).data(), n, 0), 0);
  std::vector<std::vector<uint8_t>> before;
  std::vector<uint8_t> out(10);
  for (uint32_t p = FRSKEY(1, out.data()); p; p = NXTKEY(1, out.data())) before.push_back(out);
  int err = 0;
  unsigned tries = 0;
  for (; tries < 20 && err == 0; ++tries, ++n) {
    // The fault is armed for a single ADDKEY and cleared right after it, so the scans and the
    // retry run without it. An addition that needs no write succeeds, hence the repeated tries
    // until one fails with 37.
    kb::faults.writeFailAt = 1;
    err = ADDKEY(1, k(n).data(), n, 0);
    kb::faults.reset();
    if (err == 0) before.push_back(k(n));  // no write-back was needed
  }
  ASSERT_EQ(err, 37);
  std::vector<std::vector<uint8_t>> after;
  // The scan must give exactly the earlier keys: none lost or doubled by the half-done split, and
  // the refused key absent. The loop still advanced n after the failure, so that key is number n -
  // 1.
  for (uint32_t p = FRSKEY(1, out.data()); p; p = NXTKEY(1, out.data())) after.push_back(out);
  std::sort(before.begin(), before.end(), BytesLess());
  EXPECT_EQ(after, before);
  // The key that failed goes in now, and the tree is sound.
  ASSERT_EQ(ADDKEY(1, k(n - 1).data(), n - 1, 0), 0);
  ASSERT_EQ(CLSFIL(1, 0), 0);
  kb::CheckReport r = kb::check_files(path("t"));
  for (const auto& pr : r.problems) EXPECT_NE(pr.find("t.dat"), std::string::npos) << pr;
  ASSERT_EQ(r.indexes.size(), 1u);
  // The retried key was never put into before, which accounts for the one extra entry.
  EXPECT_EQ(r.indexes[0].entries, before.size() + 1);
}

}  // namespace

namespace {

// Stepping back checks the left neighbour's right link.
TEST_F(SmallIndexTest, BrokenLeftLinkStopsPrvkeyWith34) {
  ASSERT_EQ(CREIDX(1, path("p.idx").c_str(), 10, 0, 0, 0, 0, 0), 0);
  auto k = [](unsigned n) {
    std::vector<uint8_t> v(10, 'b');
    util::put32be(v.data() + 6, n);
    return v;
  };
  for (unsigned i = 1; i <= 30; ++i) ASSERT_EQ(ADDKEY(1, k(i).data(), i, 0), 0);
  std::vector<uint8_t> out(10);
  ASSERT_EQ(FRSKEY(1, out.data()), 1u);
  uint32_t first = control(1).curLeaf;
  uint32_t second = kb::getnod(first, &control(1))->right();
  uint32_t third = kb::getnod(second, &control(1))->right();
  ASSERT_NE(third, 0u);
  // The file must be closed before its bytes are changed, so that the reopened index reads the
  // altered link from disk and not an older copy from a buffer.
  ASSERT_EQ(CLSFIL(1, 0), 0);
  // Points the second leaf's left link at the third leaf instead of the first, low byte first. Two
  // bytes are enough for an offset in so small a file.
  poke("p.idx", second + kb::N_LEFT, {static_cast<uint8_t>(third), static_cast<uint8_t>(third >> 8), 0, 0});
  ASSERT_EQ(OPNFIL(1, path("p.idx").c_str(), 0), 0);
  kb::NodeBuffer* b = kb::getnod(second, &control(1));
  kb::Ix x(&control(1));
  std::vector<uint8_t> firstKey(10);
  kb::node_entry(x, *b, 1, firstKey.data(), nullptr);
  // The search comes down from the root and does not need the broken link, so it still succeeds.
  // It leaves the position on the second leaf's first entry, where a step back has to follow that
  // link.
  ASSERT_NE(GTEKEY(1, firstKey.data(), out.data()), 0u);
  EXPECT_EQ(PRVKEY(1, out.data()), 0u);
  // The third leaf's right link does not lead back to the second, so the step ends with 34 and
  // does not return a key from the wrong leaf.
  EXPECT_EQ(uerr_cod, 34);
}

}  // namespace
