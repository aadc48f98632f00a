// Fixed-length data files: layout, growth, delete chain, serial numbers,
// read-only mode, header validation at open, and the I/O error paths.
#include "fixture.h"

namespace {

using DataFileTest = StoreTest;

// End positions here are offsets of the last byte, not one past it. The first record starts at
// 177, so a new file has a logical end of 176, and one 59-byte record moves it to 235. The
// physical end jumps straight to 8191 because growth goes by the 8192-byte extent.
TEST_F(DataFileTest, FirstRecordAndGrowthByExtent) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 59, 8192, 0), 0);
  EXPECT_EQ(control(0).g32(kb::H_LEND), 176u);
  EXPECT_EQ(NEWREC(0), 177u);
  EXPECT_EQ(control(0).g32(kb::H_LEND), 235u);
  EXPECT_EQ(control(0).g32(kb::H_PEND), 8191u);
  auto b = bytes("a.dat");
  ASSERT_EQ(b.size(), 8192u);
  // Filler of 0xFF runs from the first record to the physical end. It covers the record NEWREC
  // just handed out too, since nothing has been written to it yet.
  for (size_t i = 177; i < 8192; ++i) ASSERT_EQ(b[i], 0xFF) << i;
  for (size_t i = 64; i < 177; ++i) ASSERT_EQ(b[i], 0) << i;
  // The first change marked the file as being updated.
  EXPECT_EQ(b[kb::H_UPDATE], 0xFF);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  b = bytes("a.dat");
  EXPECT_EQ(at16(b, kb::H_VERSION), 0x61);
  EXPECT_EQ(at16(b, kb::H_RECLEN), 59);
  EXPECT_EQ(at16(b, kb::H_EXTENT), 8192);
  EXPECT_EQ(b[kb::H_UPDATE], 0);
  EXPECT_EQ(b[kb::H_DUP], 1);
  EXPECT_EQ(at32(b, kb::H_ACTIVE), 1u);
  EXPECT_EQ(at32(b, kb::H_SERIAL), 1u);
  EXPECT_EQ(at32(b, kb::H_LEND), 235u);
  EXPECT_EQ(at32(b, kb::H_PEND), 8191u);
}

TEST_F(DataFileTest, FirstRecordPositionByLength) {
  // The first record sits at the smallest multiple of its length that is at least 128: 26 * 5 =
  // 130, 3 * 59 = 177, 2 * 64 = 128, while 200 and 300 already lie past that point.
  struct Case { unsigned len; uint32_t first; } cases[] = {{5, 130}, {59, 177}, {64, 128}, {128, 128}, {200, 200}, {300, 300}};
  int n = 0;
  for (auto c : cases) {
    std::string name = numbered("f", n, ".dat");
    ASSERT_EQ(CREDAT(n, path(name).c_str(), c.len, 0, 0), 0);
    EXPECT_EQ(NEWREC(n), c.first) << c.len;
    ++n;
  }
}

TEST_F(DataFileTest, SmallExtentGrowsRecordByRecord) {
  // An extent of 0 and one equal to the record length behave alike: the file grows by a single
  // record, so physical and logical end agree after each NEWREC.
  for (unsigned extent : {0u, 59u}) {
    std::string name = numbered("e", extent, ".dat");
    int fn = extent ? 1 : 0;
    ASSERT_EQ(CREDAT(fn, path(name).c_str(), 59, extent, 0), 0);
    for (int i = 0; i < 4; ++i) {
      uint32_t pos = NEWREC(fn);
      ASSERT_EQ(pos, 177u + 59u * i);
      EXPECT_EQ(control(fn).g32(kb::H_PEND), control(fn).g32(kb::H_LEND));
    }
  }
}

TEST_F(DataFileTest, DeleteChainIsAStack) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  uint8_t rec[20];
  std::memset(rec, 'x', sizeof rec);
  // With 20-byte records the first position is 140, so these are 140, 160 and 180.
  uint32_t a = NEWREC(0), b = NEWREC(0), c = NEWREC(0);
  for (uint32_t p : {a, b, c}) ASSERT_EQ(WRTREC(0, p, rec), 0);
  // Each return pushes its record on the chain: a gets link 0, then c gets a link to a, and the
  // header points at c.
  ASSERT_EQ(RETREC(0, a), 0);
  ASSERT_EQ(RETREC(0, c), 0);
  EXPECT_EQ(control(0).g32(kb::H_ACTIVE), 1u);
  EXPECT_EQ(RETREC(0, c), 32);  // twice in a row
  EXPECT_EQ(control(0).g32(kb::H_ACTIVE), 1u);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  auto bytes_ = bytes("a.dat");
  // A freed record starts with an 0xFF mark, followed by a four-byte link to the next free one.
  EXPECT_EQ(bytes_[a], 0xFF);
  EXPECT_EQ(at32(bytes_, a + 1), 0u);
  EXPECT_EQ(bytes_[a + 5], 'x');  // the rest keeps its contents
  EXPECT_EQ(bytes_[c], 0xFF);
  EXPECT_EQ(at32(bytes_, c + 1), a);
  EXPECT_EQ(at32(bytes_, kb::H_FREE), c);
  ASSERT_EQ(OPNFIL(0, path("a.dat").c_str(), 0), 0);
  // The chain is popped from its head, c then a, and survives closing and reopening. Link 0 ends
  // it, so the third record comes from the end of the file, at 200.
  EXPECT_EQ(NEWREC(0), c);
  EXPECT_EQ(NEWREC(0), a);
  EXPECT_EQ(NEWREC(0), c + 20);
}

TEST_F(DataFileTest, BrokenDeleteChainHeadIsRefused) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  uint8_t rec[20] = {1};
  uint32_t a = NEWREC(0);
  ASSERT_EQ(WRTREC(0, a, rec), 0);
  ASSERT_EQ(RETREC(0, a), 0);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  // Wipes the delete mark of the only free record, so the header now points at one that does not
  // look freed.
  poke("a.dat", a, {0x00});
  ASSERT_EQ(OPNFIL(0, path("a.dat").c_str(), 0), 0);
  uint32_t active = control(0).g32(kb::H_ACTIVE);
  // NEWREC refuses rather than hand out a record that may be in use, and it leaves the active
  // count as it was.
  EXPECT_EQ(NEWREC(0), 0u);
  EXPECT_EQ(uerr_cod, 31);
  EXPECT_EQ(control(0).g32(kb::H_ACTIVE), active);
  EXPECT_EQ(kb::store.lastSerial, 0u);
}

TEST_F(DataFileTest, SerialNumbersAndOverflow) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  const uint8_t rec[20] = {'A'};
  WRTREC(0, NEWREC(0), rec);  // written, so the file reaches its logical end
  WRTREC(0, NEWREC(0), rec);
  EXPECT_EQ(kb::store.lastSerial, 2u);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  // With the stored serial number at its 32-bit maximum, the next increment wraps to 0, which
  // NEWREC reports as error 44.
  poke("a.dat", kb::H_SERIAL, {0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_EQ(OPNFIL(0, path("a.dat").c_str(), 0), 0);
  EXPECT_EQ(NEWREC(0), 0u);
  EXPECT_EQ(uerr_cod, 44);
  EXPECT_EQ(control(0).g32(kb::H_ACTIVE), 2u);
  EXPECT_EQ(control(0).g32(kb::H_SERIAL), 0u);  // the increment stays
  EXPECT_EQ(kb::store.lastSerial, 0u);
}

TEST_F(DataFileTest, PositionChecks) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  uint8_t rec[20] = {};
  uint32_t a = NEWREC(0);
  EXPECT_EQ(REDREC(0, 0, rec), 29);
  // The only record occupies 140 to 159, so 160 lies past the logical end.
  EXPECT_EQ(WRTREC(0, a + 20, rec), 30);
  EXPECT_EQ(REDREC(0, a, nullptr), 33);
  EXPECT_EQ(RETREC(0, 0), 29);
}

TEST_F(DataFileTest, CreateAndOpenErrors) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  EXPECT_EQ(CREDAT(0, path("b.dat").c_str(), 20, 0, 0), 46);
  EXPECT_EQ(CREDAT(1, path("a.dat").c_str(), 20, 0, 0), 19);
  // Four bytes cannot hold the delete mark and its four-byte link; that takes five.
  EXPECT_EQ(CREDAT(1, path("c.dat").c_str(), 4, 0, 0), 21);
  // The fixture starts the store with 50 file numbers, so 49 is the highest.
  EXPECT_EQ(CREDAT(50, path("c.dat").c_str(), 20, 0, 0), 22);
  EXPECT_EQ(CREDAT(1, path("nodir/c.dat").c_str(), 20, 0, 0), 17);
  EXPECT_EQ(OPNFIL(0, path("a.dat").c_str(), 0), 46);
  EXPECT_EQ(OPNFIL(1, path("missing.dat").c_str(), 0), 12);
  // NEWREC returns a position, so failure shows as 0 with the code in uerr_cod, while CLSFIL
  // returns the code itself.
  EXPECT_EQ(NEWREC(2), 0u);
  EXPECT_EQ(uerr_cod, 26);
  EXPECT_EQ(CLSFIL(2, 0), 26);
}

TEST_F(DataFileTest, ReadOnlyModeRefusesChangesAndKeepsHeader) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 1 | 2), 0);
  uint8_t rec[20] = {7};
  uint32_t a = NEWREC(0);
  ASSERT_EQ(WRTREC(0, a, rec), 0);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  EXPECT_EQ(bytes("a.dat")[kb::H_MODE], 2);  // bits 1 and 8 are never stored
  auto before = bytes("a.dat");
  ASSERT_EQ(OPNFIL(0, path("a.dat").c_str(), 9), 0);
  EXPECT_EQ(control(0).mode(), 8);  // 1 is dropped with 8
  EXPECT_EQ(NEWREC(0), 0u);
  EXPECT_EQ(uerr_cod, 54);
  EXPECT_EQ(WRTREC(0, a, rec), 54);
  EXPECT_EQ(RETREC(0, a), 54);
  EXPECT_EQ(REDREC(0, a, rec), 0);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  // A read-only session leaves the file the same byte for byte, so the mode 8 it was opened with
  // does not replace the stored 2.
  EXPECT_EQ(bytes("a.dat"), before);
  // A changed mode without the read-only bit is written at open.
  ASSERT_EQ(OPNFIL(0, path("a.dat").c_str(), 1), 0);
  // Read while the file is still open, so the byte was put there by the open call and not by a
  // close.
  EXPECT_EQ(bytes("a.dat")[kb::H_MODE], 1);
}

// Header validation at open: one byte changed, the exact error expected.
TEST_F(DataFileTest, HeaderValidationOrder) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  ASSERT_EQ(CREIDX(0, path("a.idx").c_str(), 10, 0, 0, 1, 0, 0), 0);
  ASSERT_EQ(CREMEM(0, 10, 0, 0, 1), 0);
  ASSERT_EQ(CLSFIL(0, 0), 0);
  const auto dat = bytes("a.dat"), idx = bytes("a.idx");
  // The bytes of v replace the header from off onwards. The two long entries plant two errors in
  // one header and so pin the order of the checks: a bad type together with an update flag of 0xFF
  // gives 13, not 14.
  struct Case {
    const char* file;
    size_t off;
    std::vector<uint8_t> v;
    int err;
  } cases[] = {
      {"a.dat", kb::H_TYPE, {3}, 13},
      {"a.dat", kb::H_NODESIZE, {0x01, 0x10}, 40},          // 4097 > 4096
      {"a.dat", kb::H_VERSION, {0x60}, 43},
      {"a.dat", kb::H_KEYLEN, {71}, 45},
      {"a.dat", kb::H_UPDATE, {0x63}, 15},
      {"a.dat", kb::H_MEMBERS, {32}, 23},
      {"a.dat", kb::H_MEMBERNO, {1}, 23},
      {"a.dat", kb::H_UPDATE, {0xFF}, 14},
      {"a.dat", kb::H_MEMBERS, {1}, 14},                    // data file with members
      {"a.idx", kb::H_KEYTYPE, {2}, 52},
      {"a.idx", 64 + kb::H_KEYTYPE, {3}, 52},               // in a member header
      {"a.dat", kb::H_TYPE, {3, 0, 0, 0, 0, 0, 0xFF}, 13},  // type comes before the flag
      {"a.dat", kb::H_VERSION, {0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x63}, 43},
  };
  for (const Case& c : cases) {
    write_bytes("a.dat", dat);
    write_bytes("a.idx", idx);
    std::vector<uint8_t> b = bytes(c.file);
    std::copy(c.v.begin(), c.v.end(), b.begin() + static_cast<long>(c.off));
    write_bytes(c.file, b);
    EXPECT_EQ(OPNFIL(3, path(c.file).c_str(), 0), c.err) << c.file << " offset " << c.off;
    // A refused open has to give its slot back, or the next case would find file number 3 taken.
    EXPECT_EQ(control(3).state, kb::SlotState::Free);
  }
  // A file shorter than a header cannot be read.
  write_bytes("a.dat", std::vector<uint8_t>(dat.begin(), dat.begin() + 40));
  EXPECT_EQ(OPNFIL(3, path("a.dat").c_str(), 0), 36);
}

// The store's I/O choke point: each failure gives its error and what was
// done before it survives.
TEST_F(DataFileTest, InjectedIoErrors) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  uint8_t rec[20] = {'a'};
  uint32_t a = NEWREC(0);
  ASSERT_EQ(WRTREC(0, a, rec), 0);
  uint8_t back[20];
  struct Case {
    // A pointer to member lets one loop arm either fault counter. A counter of 1 makes the next
    // operation of that kind fail.
    long kb::Faults::*which;
    int err;
  } cases[] = {{&kb::Faults::readFailAt, 36}, {&kb::Faults::seekFailAt, 35}};
  for (auto c : cases) {
    kb::faults.reset();
    kb::faults.*c.which = 1;
    control(0).seekPos = 0;  // force a seek
    control(0).cacheLen = 0;  // and a transfer
    EXPECT_EQ(REDREC(0, a, back), c.err);
    // After a failed seek or read the handle's real position is unknown, and -1 matches no file
    // offset.
    EXPECT_EQ(control(0).seekPos, -1);
  }
  kb::faults.reset();
  kb::faults.writeFailAt = 1;
  kb::faults.shortTransfer = true;
  rec[0] = 'b';
  EXPECT_EQ(WRTREC(0, a, rec), 37);
  kb::faults.reset();
  // Only the return code is checked, because the short write may have replaced part of the old
  // record.
  ASSERT_EQ(REDREC(0, a, back), 0);
}

TEST_F(DataFileTest, FillerWriteFailureAllocatesNothing) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 59, 8192, 0), 0);
  kb::faults.writeFailAt = 1;
  kb::faults.shortTransfer = true;  // part of the filler reaches the disk
  EXPECT_EQ(NEWREC(0), 0u);
  EXPECT_EQ(uerr_cod, 37);
  kb::faults.reset();
  // The count and both ends still describe an empty file, although some filler may already lie
  // past offset 176.
  EXPECT_EQ(control(0).g32(kb::H_ACTIVE), 0u);
  EXPECT_EQ(control(0).g32(kb::H_LEND), 176u);
  EXPECT_EQ(control(0).g32(kb::H_PEND), 176u);
  // The next growth writes the whole extent again.
  EXPECT_EQ(NEWREC(0), 177u);
  EXPECT_EQ(control(0).g32(kb::H_PEND), 8191u);
  auto b = bytes("a.dat");
  ASSERT_EQ(b.size(), 8192u);
  for (size_t i = 177; i < 8192; ++i) ASSERT_EQ(b[i], 0xFF) << i;
}

// Growth keeps the file's handle: nothing is closed and opened again, so a
// refused open cannot fail it.
TEST_F(DataFileTest, GrowthKeepsTheHandleOpen) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 59, 8192, 0), 0);
  kb::faults.openFailAt = 1;
  EXPECT_EQ(NEWREC(0), 177u);
  // The counter goes down with each open, so a value still at 1 shows that growth opened nothing.
  EXPECT_EQ(kb::faults.openFailAt, 1);
  EXPECT_EQ(control(0).g32(kb::H_PEND), 8191u);
}

}  // namespace

namespace {

// Small reads are served from a span read ahead; every write must reach it.
TEST_F(DataFileTest, ReadsSeeEveryWrite) {
  ASSERT_EQ(CREDAT(0, path("a.dat").c_str(), 20, 0, 0), 0);
  std::vector<uint32_t> pos;
  uint8_t rec[20], back[20];
  for (int i = 0; i < 6; ++i) {
    pos.push_back(NEWREC(0));
    std::memset(rec, 'a' + i, sizeof rec);
    ASSERT_EQ(WRTREC(0, pos.back(), rec), 0);
  }
  ASSERT_EQ(REDREC(0, pos[0], back), 0);  // brings the following records in
  std::memset(rec, 'Z', sizeof rec);
  // These records may already be in the span read ahead, so a write or a return that went to disk
  // alone would leave stale bytes for the reads below.
  ASSERT_EQ(WRTREC(0, pos[3], rec), 0);
  ASSERT_EQ(RETREC(0, pos[4]), 0);
  ASSERT_EQ(REDREC(0, pos[3], back), 0);
  EXPECT_EQ(back[0], 'Z');
  // Reading a freed record succeeds and shows its 0xFF mark.
  ASSERT_EQ(REDREC(0, pos[4], back), 0);
  EXPECT_EQ(back[0], 0xFF);
  ASSERT_EQ(REDREC(0, pos[5], back), 0);
  EXPECT_EQ(back[0], 'f');
}

}  // namespace
