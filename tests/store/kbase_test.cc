// File table and node buffers: start-up checks, least-recently-used reuse
// with write-back, virtual closing and transparent reopening, stamp
// renormalisation, and the fatal-error exit.
#include "fixture.h"
#include "store/tree.h"

namespace {

using FileTableTest = StoreTest;

TEST_F(FileTableTest, StartUpChecks) {
  EXPECT_EQ(INTISAM(16, 10, 32), 125);
  CLISAM();
  EXPECT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 47);
  EXPECT_EQ(NEWREC(0), 0u);
  EXPECT_EQ(uerr_cod, 47);
  struct Case { int buffers, files, sectors, err; } cases[] = {
      {2, 10, 32, 11}, {3, 10, 0, 11}, {3, -1, 32, 11}, {3, 51, 32, 104}, {3, 50, 32, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(INTISAM(c.buffers, c.files, c.sectors), c.err) << c.buffers << "/" << c.files << "/" << c.sectors;
    CLISAM();
  }
  ASSERT_EQ(INTISAM(3, 10, 32), 0);
  EXPECT_EQ(CREDAT(10, path("a.dat").c_str(), 20, 0, 0), 22);
}

class ThreeBufferTest : public StoreTest {
 protected:
  int buffers() const override { return 3; }
};

TEST_F(ThreeBufferTest, FourthNodeWritesBackTheLeastRecentlyUsed) {
  ASSERT_EQ(CREIDX(0, path("b.idx").c_str(), 10, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(tstupd(&control(0)), 0);
  kb::Ix x(&control(0));
  std::vector<uint32_t> pos;
  for (int i = 0; i < 3; ++i) {
    kb::NodeBuffer* b = kb::newnod(x, true);
    ASSERT_NE(b, nullptr);
    b->img[20] = static_cast<uint8_t>(0xA0 + i);
    pos.push_back(b->pos);
  }
  EXPECT_EQ(bytes("b.idx").size(), 4096u);  // nothing written yet
  kb::getnod(pos[1], &control(0));          // node 0 is now the oldest
  kb::getnod(pos[2], &control(0));
  ASSERT_NE(kb::newnod(x, true), nullptr);
  EXPECT_EQ(kb::store.bufs.size(), 3u);  // a pool this small never grows
  auto b = bytes("b.idx");
  ASSERT_EQ(b.size(), 4096u * 2);  // node 0 only
  EXPECT_EQ(b[4096 + 20], 0xA0);
  EXPECT_EQ(control(0).g32(kb::H_LEND), 4096u * 5 - 1);
}

// From 8 buffers on, the pool grows instead of writing back and reading
// again: many more nodes than buffers asked for stay in memory, and every
// one of them reaches the disk when the file closes.
TEST_F(FileTableTest, GrowingPoolKeepsNodesResident) {
  ASSERT_EQ(CREIDX(0, path("g.idx").c_str(), 10, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(tstupd(&control(0)), 0);
  kb::Ix x(&control(0));
  std::vector<uint32_t> pos;
  for (int i = 0; i < 100; ++i) {
    kb::NodeBuffer* b = kb::newnod(x, true);
    ASSERT_NE(b, nullptr);
    b->img[20] = static_cast<uint8_t>(i);
    pos.push_back(b->pos);
  }
  EXPECT_EQ(kb::store.bufs.size(), 100u);
  kb::faults.readFailAt = 1;  // any read or write-back would fail
  kb::faults.writeFailAt = 1;
  for (int i = 0; i < 100; ++i) {
    kb::NodeBuffer* b = kb::getnod(pos[i], &control(0));
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b->img[20], i);
  }
  EXPECT_EQ(kb::faults.readFailAt, 1);
  EXPECT_EQ(kb::faults.writeFailAt, 1);
  kb::faults.reset();
  ASSERT_EQ(CLSFIL(0, 0), 0);
  auto b = bytes("g.idx");
  ASSERT_EQ(b.size(), 4096u * 101);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(b[pos[i] + 20], i);
}

// The rebuild reads the records through a view of the data file: a window
// mapped from the file and moved along.  Every byte it hands out must be the
// file's wherever a read falls (inside a window, across its end, larger than
// a window, back before it, at the end of the file); a read past the end
// fails as a short read does, and opening the view counts as a read for the
// fault seam.
TEST_F(FileTableTest, FileViewHandsOutTheFileBytesAcrossWindows) {
  const size_t window = 8192;
  std::vector<uint8_t> content(3 * window + 1000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 251);
  write_bytes("v.dat", content);
  kb::FileControl fc;
  fc.name = path("v.dat");
  fc.s16(kb::H_TYPE, kb::kTypeVar);
  ASSERT_EQ(fc.handle.open(fc.name, platform::OpenMode::Read), 0);
  kb::FileView view(window);
  ASSERT_EQ(view.open(&fc), 0);
  const uint32_t size = static_cast<uint32_t>(content.size());
  struct Case {
    uint32_t pos;
    unsigned len;
    int err;
  } cases[] = {
      {0, 64, 0},           {window - 2, 6, 0}, {100, 20000, 0},        {2 * 4096 + 5, 7000, 0},
      {size - 6, 6, 0},     {10, 1, 0},         {size - 5, 6, KB_ERR_READ}, {size, 1, KB_ERR_READ},
      {window + 1, 300, 0},
  };
  std::vector<uint8_t> buf(20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pos << "+" << c.len);
    const uint8_t* got = nullptr;
    ASSERT_EQ(view.get(c.pos, c.len, buf.data(), &got), c.err);
    if (c.err == 0) {
      EXPECT_EQ(0, std::memcmp(got, content.data() + c.pos, c.len));
    }
  }
  kb::faults.readFailAt = 1;
  kb::FileView failing;
  EXPECT_EQ(failing.open(&fc), KB_ERR_READ);
}

TEST_F(FileTableTest, OpenFailureVirtuallyClosesTheOldestFile) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  ASSERT_EQ(CREDAT(1, path("k.dat").c_str(), 20, 0, 2), 0);  // keep-open
  ASSERT_EQ(CREDAT(2, path("b.dat").c_str(), 20, 0, 0), 0);
  uint8_t rec[20] = {'a'};
  uint32_t a = NEWREC(0);
  ASSERT_EQ(WRTREC(0, a, rec), 0);
  NEWREC(2);  // file 2 is more recent than file 0
  ASSERT_EQ(CREDAT(3, path("c.dat").c_str(), 20, 0, 0), 0);
  ASSERT_EQ(CLSFIL(3, 0), 0);
  kb::faults.openFailAt = 1;  // the operating system has no handle left
  ASSERT_EQ(OPNFIL(3, path("c.dat").c_str(), 0), 0);
  EXPECT_EQ(control(0).state, kb::SlotState::VirtClosed);
  EXPECT_EQ(control(2).state, kb::SlotState::Active);
  EXPECT_FALSE(control(0).handle.is_open());
  // Closed cleanly on disk, header kept in memory.
  EXPECT_EQ(bytes("a.dat")[kb::H_UPDATE], 0);
  // The next operation reopens it transparently.
  uint32_t b = NEWREC(0);
  EXPECT_EQ(b, a + 20);
  EXPECT_EQ(control(0).state, kb::SlotState::Active);
  EXPECT_EQ(control(0).g32(kb::H_SERIAL), 2u);
  uint8_t back[20];
  ASSERT_EQ(REDREC(0, a, back), 0);
  EXPECT_EQ(back[0], 'a');
}

TEST_F(FileTableTest, VirtualCloseOfAnIndexAndCloseWithoutDisk) {
  ASSERT_EQ(CREIDX(0, path("i.idx").c_str(), 10, 0, 0, 1, 0, 0), 0);
  ASSERT_EQ(CREMEM(0, 12, 0, 0, 1), 0);
  std::vector<uint8_t> k(12, 'q');
  ASSERT_EQ(ADDKEY(1, k.data(), 5, 0), 0);
  ASSERT_EQ(CREDAT(2, path("a.dat").c_str(), 20, 0, 0), 0);
  ASSERT_EQ(kb::vtclose(), 1);
  EXPECT_EQ(control(0).state, kb::SlotState::VirtClosed);
  EXPECT_EQ(control(1).state, kb::SlotState::VirtClosed);
  // The member's node reached the disk before the clean header.
  EXPECT_EQ(bytes("i.idx").size(), 8192u);
  EXPECT_EQ(EQLKEY(1, k.data()), 5u);  // through the member number
  EXPECT_EQ(control(0).state, kb::SlotState::Active);
  ASSERT_EQ(kb::vtclose(), 1);
  auto before = bytes("i.idx");
  EXPECT_EQ(CLSFIL(0, 0), 0);
  EXPECT_EQ(bytes("i.idx"), before);
  EXPECT_EQ(control(0).state, kb::SlotState::Free);
  EXPECT_EQ(control(1).state, kb::SlotState::Free);
}

TEST_F(FileTableTest, BufferStampsRenormaliseInOrder) {
  ASSERT_EQ(CREIDX(0, path("r.idx").c_str(), 10, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(tstupd(&control(0)), 0);
  kb::Ix x(&control(0));
  std::vector<kb::NodeBuffer*> bs;
  for (int i = 0; i < 4; ++i) bs.push_back(kb::newnod(x, true));
  kb::store.bufCounter = 0xFFF0;
  for (auto* b : bs) kb::stamp_buffer(b);  // 0xFFF1 .. 0xFFF4
  kb::store.bufCounter = 0xFFFF;
  kb::stamp_buffer(bs[0]);  // wraps: stamps become 1.., the counter goes on above them
  EXPECT_EQ(bs[1]->stamp, 2);
  EXPECT_EQ(bs[2]->stamp, 3);
  EXPECT_EQ(bs[3]->stamp, 4);
  EXPECT_EQ(bs[0]->stamp, 5);
  EXPECT_EQ(kb::store.bufCounter, 5);
  // A stale stamp of 1 among the newest ones: renumbered by rank.
  bs[0]->stamp = 1;
  kb::store.bufCounter = 0xFFFF;
  bs[1]->stamp = 0xFFFF;
  kb::stamp_buffer(bs[2]);
  EXPECT_LT(bs[0]->stamp, bs[1]->stamp);
  EXPECT_LT(bs[1]->stamp, bs[2]->stamp);
  EXPECT_LT(bs[2]->stamp, 100);
}

TEST_F(FileTableTest, FatalErrorExitsWithFailureAndLeavesFilesMarked) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  EXPECT_EXIT(
      {
        NEWREC(0);
        kb::terr(237);
      },
      ::testing::ExitedWithCode(kb::kFatalExitStatus), "");
  EXPECT_EQ(bytes("a.dat")[kb::H_UPDATE], 0xFF);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  // A fatal error on the way leaves the file marked; the next open refuses it.
  EXPECT_EXIT(
      {
        OPNFIL(0, path("a.dat").c_str(), 0);
        NEWREC(0);
        kb::getnod(0, &control(0));
      },
      ::testing::ExitedWithCode(kb::kFatalExitStatus), "");
  EXPECT_EQ(OPNFIL(0, path("a.dat").c_str(), 0), 14);
}

}  // namespace
