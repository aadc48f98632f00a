// Variable-length data files: block layout, best-fit reuse through the space
// index, the split rule of WRTVREC, forward merging, and the read errors.
#include "fixture.h"

namespace {

class VarFileTest : public StoreTest {
 protected:
  void make(unsigned recordLength = 255) {
    ASSERT_EQ(CREDAT(0, path("v.dat").c_str(), recordLength, 0, 4), 0);
  }
  std::vector<uint8_t> block_header(uint32_t pos) {
    uint8_t h[6];
    EXPECT_EQ(kb::getvhdr(&control(0), pos, h), 0);
    return std::vector<uint8_t>(h, h + 6);
  }
  static std::vector<uint8_t> hdr(uint16_t mark, uint16_t space, uint16_t used) {
    std::vector<uint8_t> h(6);
    util::put16(h.data(), mark);
    util::put16(h.data() + 2, space);
    util::put16(h.data() + 4, used);
    return h;
  }
  uint32_t write_new(unsigned len, uint8_t fill = 'r') {
    uint32_t pos = NEWVREC(0, len);
    EXPECT_NE(pos, 0u);
    std::vector<uint8_t> rec(len, fill);
    EXPECT_EQ(WRTVREC(0, pos, rec.data(), len), 0);
    return pos;
  }
};

TEST_F(VarFileTest, HeaderAndFirstBlock) {
  make();
  EXPECT_EQ(control(0).g16(kb::H_NODESIZE), 256);
  EXPECT_EQ(control(0).g16(kb::H_KEYLEN), 6);
  EXPECT_EQ(control(0).g16(kb::H_NODEROOM), 242);
  EXPECT_EQ(control(0).g16(kb::H_LEAFCAP), 40);
  EXPECT_EQ(control(0).g16(kb::H_BRANCHCAP), 24);
  EXPECT_EQ(control(0).g16(kb::H_LEAFLIMIT), 234);
  EXPECT_EQ(control(0).g16(kb::H_TYPE), 2);
  EXPECT_EQ(control(0).g32(kb::H_LEND), 255u);
  EXPECT_EQ(NEWVREC(0, 300), 262u);
  EXPECT_EQ(block_header(262), hdr(0xFAFA, 300, 0));
  std::vector<uint8_t> rec(300, 'm');
  ASSERT_EQ(WRTVREC(0, 262, rec.data(), 300), 0);
  EXPECT_EQ(block_header(262), hdr(0xFAFA, 300, 300));
  ASSERT_EQ(CLSFIL(0, 0), 0);
  auto b = bytes("v.dat");
  EXPECT_EQ(b.size(), 256u + 306);
  EXPECT_EQ(at16(b, 256), 0xFAFA);
  expect_sound("v");
}

TEST_F(VarFileTest, SmallNodeStoreUses128ByteSpaceNodes) {
  CLISAM();
  ASSERT_EQ(INTISAM(4, 10, 1), 0);
  make();
  EXPECT_EQ(control(0).g16(kb::H_NODESIZE), 128);
  EXPECT_EQ(NEWVREC(0, 10), 134u);
}

TEST_F(VarFileTest, WriteSplitsLargeRemainder) {
  make(255);
  uint32_t big = write_new(1000);
  ASSERT_EQ(RETVREC(0, big), 0);
  uint32_t pos = NEWVREC(0, 200);
  ASSERT_EQ(pos, big);  // the free block is reused whole
  std::vector<uint8_t> rec(200, 'x');
  ASSERT_EQ(WRTVREC(0, pos, rec.data(), 200), 0);
  EXPECT_EQ(block_header(pos), hdr(0xFAFA, 200, 200));
  EXPECT_EQ(block_header(pos + 206), hdr(0xFDFD, 794, 0));
  // The split-off block is in the space index.
  EXPECT_EQ(NEWVREC(0, 794), pos + 206);
}

TEST_F(VarFileTest, SplitRuleBoundaries) {
  struct Case { unsigned recordLength, space, length; bool split; } cases[] = {
      {10, 200, 136, false},   // remainder 64
      {10, 200, 135, true},    // remainder 65 > 64 and > 16
      {255, 600, 339, false},  // remainder 261 = recordLength + 6
      {255, 600, 338, true},   // remainder 262
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    CLISAM();
    std::filesystem::remove(path("v.dat"));
    ASSERT_EQ(INTISAM(16, 10, 32), 0);
    make(c.recordLength);
    uint32_t pos = NEWVREC(0, c.space);
    std::vector<uint8_t> rec(c.length, 'y');
    ASSERT_EQ(WRTVREC(0, pos, rec.data(), c.length), 0);
    if (c.split) {
      EXPECT_EQ(block_header(pos), hdr(0xFAFA, c.length, c.length));
      EXPECT_EQ(block_header(pos + c.length + 6), hdr(0xFDFD, c.space - c.length - 6, 0));
    } else {
      EXPECT_EQ(block_header(pos), hdr(0xFAFA, c.space, c.length));
    }
  }
}

TEST_F(VarFileTest, FreeingMergesOnlyForward) {
  make(10);
  uint32_t a = write_new(100), b = write_new(100), c = write_new(100), d = write_new(100);
  (void)d;
  // Freeing the later neighbour first, then the earlier: one block.
  ASSERT_EQ(RETVREC(0, b), 0);
  ASSERT_EQ(RETVREC(0, a), 0);
  EXPECT_EQ(block_header(a), hdr(0xFDFD, 206, 0));
  // Freeing the earlier first, then the later: two blocks.
  ASSERT_EQ(RETVREC(0, c), 0);
  EXPECT_EQ(block_header(a), hdr(0xFDFD, 206, 0));
  EXPECT_EQ(block_header(c), hdr(0xFDFD, 100, 0));
  ASSERT_EQ(CLSFIL(0, 0), 0);
  kb::CheckReport r = kb::check_files(path("v"));
  EXPECT_TRUE(r.ok()) << r.text();
  EXPECT_EQ(r.freeSlots, 2u);
  EXPECT_EQ(r.records, 1u);
}

TEST_F(VarFileTest, BestFitPrefersExactSize) {
  make(10);
  uint32_t large = write_new(500);
  write_new(20);
  uint32_t exact = write_new(300);
  write_new(20);
  ASSERT_EQ(RETVREC(0, large), 0);
  ASSERT_EQ(RETVREC(0, exact), 0);
  EXPECT_EQ(NEWVREC(0, 300), exact);
  EXPECT_EQ(NEWVREC(0, 300), large);  // the only one left that fits
  EXPECT_NE(NEWVREC(0, 300), large);  // nothing free: new space at the end
}

// The space index is searched only while a free block may be large enough:
// a block freed after searches that found nothing, or left free by an
// earlier open, must still be found.
TEST_F(VarFileTest, FreedBlocksAreFoundAfterFailedSearchesAndAcrossOpens) {
  make(10);
  uint32_t small = write_new(300);
  write_new(20);
  uint32_t large = write_new(600);
  write_new(20);
  ASSERT_EQ(RETVREC(0, small), 0);
  uint32_t end = NEWVREC(0, 500);  // nothing free is large enough
  EXPECT_GT(end, large);
  ASSERT_EQ(RETVREC(0, large), 0);
  EXPECT_EQ(NEWVREC(0, 550), large);
  // What was handed out is written, so the file reaches its logical end (an
  // open refuses a file that ends before it).
  std::vector<uint8_t> rec(550, 'w');
  ASSERT_EQ(WRTVREC(0, end, rec.data(), 500), 0);
  ASSERT_EQ(WRTVREC(0, large, rec.data(), 550), 0);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  // The slot serves a new, empty file in between.
  ASSERT_EQ(CREDAT(0, path("w.dat").c_str(), 10, 0, 4), 0);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  ASSERT_EQ(OPNFIL(0, path("v.dat").c_str(), 4), 0);
  EXPECT_EQ(NEWVREC(0, 250), small);  // free since the last open
}

TEST_F(VarFileTest, SpaceIndexGrowsOverManyFreeBlocks) {
  make(10);
  std::vector<uint32_t> pos;
  for (int i = 0; i < 300; ++i) pos.push_back(write_new(20 + i % 50));
  for (size_t i = 0; i < pos.size(); i += 2) ASSERT_EQ(RETVREC(0, pos[i]), 0);
  for (size_t i = 0; i < pos.size(); i += 4) {
    unsigned len = 20 + i % 50;
    uint32_t p = NEWVREC(0, len);
    ASSERT_NE(p, 0u);
    std::vector<uint8_t> rec(len, 'n');
    ASSERT_EQ(WRTVREC(0, p, rec.data(), len), 0);
  }
  ASSERT_EQ(CLSFIL(0, 0), 0);
  kb::CheckReport r = kb::check_files(path("v"));
  EXPECT_TRUE(r.ok()) << r.text();
  EXPECT_GE(r.spaceIndex.depth, 2u);
}

TEST_F(VarFileTest, ErrorsByNumber) {
  make(10);
  uint32_t a = write_new(50);
  uint32_t f = write_new(50);
  write_new(50);
  ASSERT_EQ(RETVREC(0, f), 0);
  std::vector<uint8_t> buf(100);
  EXPECT_EQ(NEWVREC(0, 65530), 0u);
  EXPECT_EQ(uerr_cod, 140);
  EXPECT_EQ(RDVREC(0, a, buf.data(), 49), 153);
  EXPECT_EQ(RDVREC(0, f, buf.data(), 100), 154);
  EXPECT_EQ(RDVREC(0, 0, buf.data(), 100), 29);
  EXPECT_EQ(RDVREC(0, a, nullptr, 100), 33);
  EXPECT_EQ(GTVLEN(0, f), 0u);
  EXPECT_EQ(uerr_cod, 158);
  EXPECT_EQ(GTVLEN(0, a), 50u);
  EXPECT_EQ(WRTVREC(0, a, buf.data(), 51), 148);
  EXPECT_EQ(WRTVREC(0, 0, buf.data(), 5), 159);
  EXPECT_EQ(RETVREC(0, 0), 159);
  EXPECT_EQ(RETVREC(0, a + 3), 123);  // not a block header
  ASSERT_EQ(CREDAT(1, path("f.dat").c_str(), 20, 0, 0), 0);
  EXPECT_EQ(NEWVREC(1, 20), 0u);
  EXPECT_EQ(uerr_cod, 48);
  EXPECT_EQ(GTVLEN(1, 130), 0u);
  EXPECT_EQ(uerr_cod, 48);
  EXPECT_EQ(RETVREC(1, 130), 48);
  EXPECT_EQ(NEWREC(0), 0u);
  EXPECT_EQ(uerr_cod, 48);
}

TEST_F(VarFileTest, SpaceIndexNodesAreNotRecords) {
  make(10);
  std::vector<uint32_t> pos;
  for (int i = 0; i < 3; ++i) pos.push_back(write_new(30));
  ASSERT_EQ(RETVREC(0, pos[1]), 0);  // makes the space index's first node
  uint32_t node = control(0).g32(kb::H_ROOT);
  ASSERT_NE(node, 0u);
  EXPECT_EQ(block_header(node), hdr(0xFBFB, 256, 256));
  std::vector<uint8_t> buf(300);
  EXPECT_EQ(WRTVREC(0, node, buf.data(), 10), 123);
  EXPECT_EQ(RETVREC(0, node), 123);
  EXPECT_EQ(RDVREC(0, node, buf.data(), 300), 158);
}

}  // namespace
