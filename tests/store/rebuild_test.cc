// The rebuild of a data/index pair: header repair and upgrade, the delete
// chain and the free-space structure re-derived from record marks, indexes
// reloaded in sorted batches, duplicates rejected with their report, serial
// number recovery, and the open-fails-then-rebuild path of the mail base.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "rebuild_fixture.h"

namespace {

using rbt::RebuildTest;

std::vector<std::vector<uint8_t>> messages(unsigned n, unsigned first = 1) {
  std::vector<std::vector<uint8_t>> v;
  for (unsigned i = 0; i < n; ++i) v.push_back(rbt::message(first + i, 0, 40 + (i * 37) % 300));
  return v;
}

std::vector<std::vector<uint8_t>> fixed_records(unsigned n) {
  std::vector<std::vector<uint8_t>> v;
  for (unsigned i = 0; i < n; ++i) v.push_back(rbt::fixed_record(i % 3 ? "ALPHA" : "BETA", i + 1));
  return v;
}

// Deletes the records with the given numbers through index 0 (message files).
void delete_messages(IsamFileDef* def, std::initializer_list<unsigned> numbers) {
  ASSERT_EQ(OPNIFIL(def), 0);
  int d = def->assignedFileNumber;
  for (unsigned n : numbers) {
    auto rec = rbt::message(n, 0, 0);
    uint8_t key[80];
    frmkey(d + 1, rec.data(), key, 0);
    std::vector<uint8_t> buf(rbt::kMsgHeader);
    ASSERT_EQ(EQLREC(d + 1, key, buf.data()), 0) << n;
    ASSERT_EQ(DELVREC(d), 0) << n;
  }
  ASSERT_EQ(CLIFIL(def), 0);
}

// Walks the blocks of a variable-length data file: (header position, mark, space).
struct Block {
  uint32_t at;
  uint16_t mark, space, used;
};
std::vector<Block> blocks(const std::vector<uint8_t>& b) {
  std::vector<Block> v;
  uint32_t lend = util::get32(b.data() + kb::H_LEND);
  for (uint64_t at = util::get16(b.data() + kb::H_NODESIZE); at + 6 <= uint64_t{lend} + 1;) {
    Block k{static_cast<uint32_t>(at), util::get16(b.data() + at), util::get16(b.data() + at + 2),
            util::get16(b.data() + at + 4)};
    v.push_back(k);
    at += 6u + k.space;
  }
  return v;
}

// --- the open-fails-then-rebuild path ---------------------------------------

TEST_F(RebuildTest, FileLeftOpenOrCompactedIsRefusedAtOpenAndRebuilt) {
  struct Case { const char* file; uint8_t flag; int openError; } cases[] = {
      {"MAIL.dat", 0xFF, 14}, {"MAIL.dat", 0x63, 15}, {"MAIL.idx", 0xFF, 14}, {"MAIL.idx", 0x63, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " flag " + std::to_string(c.flag));
    std::filesystem::remove(path("MAIL.dat"));
    std::filesystem::remove(path("MAIL.idx"));
    rbt::MailDef m(path("MAIL"));
    auto recs = messages(20);
    create_var(&m.def, recs);
    poke(c.file, kb::H_UPDATE, {c.flag});
    EXPECT_EQ(OPNIFIL(&m.def), c.openError);
    EXPECT_EQ(RBLIFIL(&m.def), 0) << out;
    EXPECT_EQ(isam_err, 0);
    EXPECT_EQ(m.def.assignedFileNumber, -1);
    EXPECT_EQ(bytes("MAIL.dat")[kb::H_UPDATE], 0);
    EXPECT_EQ(bytes("MAIL.idx")[kb::H_UPDATE], 0);
    expect_sound("MAIL");
    expect_records(&m.def, recs);
    EXPECT_EQ(out, "");
    EXPECT_EQ(waits, 0);
  }
}

// The mail base's path for a pair whose index file is gone: the open fails
// with 12, creating the pair fails with 19 on the data file that is still
// there, and the rebuild makes the index file again.
TEST_F(RebuildTest, MissingIndexFileIsRebuiltAfterTheCreateFailsWith19) {
  rbt::MailDef m(path("MAIL"));
  auto recs = messages(15);
  create_var(&m.def, recs);
  std::filesystem::remove(path("MAIL.idx"));
  EXPECT_EQ(OPNIFIL(&m.def), 12);
  EXPECT_EQ(CREIFIL(&m.def), 19);
  EXPECT_EQ(RBLIFIL(&m.def), 0);
  expect_sound("MAIL");
  expect_records(&m.def, recs);
}

TEST_F(RebuildTest, SlotsAreFreeAfterwardsAndAFileInUseIsRefused) {
  rbt::MailDef m(path("MAIL"));
  create_var(&m.def, messages(3));
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  for (auto& f : kb::store.files) EXPECT_EQ(f.state, kb::SlotState::Free) << f.fileNumber;
  // The numbers the definition asks for are taken.
  rbt::FixedDef other(path("OTHER"));
  other.def.fileNumber = 2;
  create_fixed(&other.def, fixed_records(2));
  ASSERT_EQ(OPNIFIL(&other.def), 0);
  m.def.fileNumber = 0;
  EXPECT_EQ(RBLIFIL(&m.def), 46);
  EXPECT_EQ(isam_err, 46);
  ASSERT_EQ(CLIFIL(&other.def), 0);
  EXPECT_EQ(RBLIFIL(&m.def), 0);
}

// A rebuild lets the node pool grow far and reads the data file in long
// spans; afterwards, whether it succeeded or not, both are back at their sizes.
TEST_F(RebuildTest, PoolAndReadSpanGoBackAfterwards) {
  const size_t limit = kb::store.poolLimit;
  rbt::MailDef m(path("MAIL"));
  create_var(&m.def, messages(40));
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  EXPECT_EQ(kb::store.poolLimit, limit);
  EXPECT_LE(kb::store.bufs.size(), limit);
  EXPECT_EQ(kb::store.cacheSpan, kb::kCacheSpan);
  rbt::FixedDef f(path("MAIL"));
  EXPECT_EQ(RBLIFIL(&f.def), 122);  // a fixed-length definition for the variable-length file
  EXPECT_EQ(kb::store.poolLimit, limit);
  EXPECT_EQ(kb::store.cacheSpan, kb::kCacheSpan);
  expect_records(&m.def, messages(40));
}

// --- fixed-length files -----------------------------------------------------

TEST_F(RebuildTest, FixedDeleteChainRunsFromTheHighestDeletedRecordAndTakesTheFiller) {
  rbt::FixedDef f(path("AREAS"));
  auto recs = fixed_records(10);
  create_fixed(&f.def, recs);
  // Delete records 2, 5 and 8 (slots 1, 4, 7).
  ASSERT_EQ(OPNIFIL(&f.def), 0);
  int d = f.def.assignedFileNumber;
  for (unsigned n : {2u, 5u, 8u}) {
    uint8_t key[80];
    frmkey(d + 1, recs[n - 1].data(), key, 0);
    std::vector<uint8_t> buf(rbt::kFixedLen);
    ASSERT_EQ(EQLREC(d + 1, key, buf.data()), 0);
    ASSERT_EQ(DELREC(d), 0);
  }
  ASSERT_EQ(CLIFIL(&f.def), 0);
  poke("AREAS.dat", kb::H_UPDATE, {0xFF});
  ASSERT_EQ(RBLIFIL(&f.def), 0);

  auto b = bytes("AREAS.dat");
  const uint32_t first = 177, len = rbt::kFixedLen;
  ASSERT_EQ(b.size(), 8192u);
  uint32_t slots = (8192 - first) / len;
  EXPECT_EQ(at32(b, kb::H_LEND), first + slots * len - 1);
  EXPECT_EQ(at32(b, kb::H_PEND), at32(b, kb::H_LEND));
  EXPECT_EQ(at32(b, kb::H_ACTIVE), 7u);
  // The chain: every 0xFF slot, from the highest position down.
  std::vector<uint32_t> chain;
  for (uint32_t p = at32(b, kb::H_FREE); p; p = at32(b, p + 1)) {
    ASSERT_EQ(b[p], 0xFF);
    ASSERT_LT(chain.size(), slots);
    chain.push_back(p);
  }
  ASSERT_EQ(chain.size(), slots - 7);
  EXPECT_TRUE(std::is_sorted(chain.rbegin(), chain.rend()));
  EXPECT_EQ(chain.back(), first + 1 * len);
  expect_sound("AREAS");
  std::vector<std::vector<uint8_t>> left;
  for (unsigned i = 0; i < recs.size(); ++i) {
    if (i != 1 && i != 4 && i != 7) left.push_back(recs[i]);
  }
  expect_records(&f.def, left);
  // New records reuse the chain head first: the highest free slot.
  ASSERT_EQ(OPNIFIL(&f.def), 0);
  EXPECT_EQ(NEWREC(f.def.assignedFileNumber), chain.front());
  ASSERT_EQ(CLIFIL(&f.def), 0);
}

TEST_F(RebuildTest, FixedPartialLastRecordIsLeftOutside) {
  rbt::FixedDef f(path("AREAS"), 0);  // grows record by record
  auto recs = fixed_records(5);
  create_fixed(&f.def, recs);
  auto b = bytes("AREAS.dat");
  uint32_t end = static_cast<uint32_t>(b.size());
  // A sixth record written only partly, not starting with 0xFF.
  auto part = rbt::fixed_record("GAMMA", 99);
  b.insert(b.end(), part.begin(), part.begin() + 30);
  b[kb::H_UPDATE] = 0xFF;
  write_bytes("AREAS.dat", b);
  ASSERT_EQ(RBLIFIL(&f.def), 0);
  b = bytes("AREAS.dat");
  EXPECT_EQ(at32(b, kb::H_LEND), end - 1);
  EXPECT_EQ(at32(b, kb::H_PEND), end - 1);
  EXPECT_EQ(at32(b, kb::H_FREE), 0u);
  EXPECT_EQ(at32(b, kb::H_ACTIVE), 5u);
  expect_sound("AREAS");
  expect_records(&f.def, recs);
  // The next record goes where the partial one was.
  ASSERT_EQ(OPNIFIL(&f.def), 0);
  EXPECT_EQ(NEWREC(f.def.assignedFileNumber), end);
  ASSERT_EQ(CLIFIL(&f.def), 0);
}

TEST_F(RebuildTest, SerialNumberIsRaisedToTheHighestRecorded) {
  static const IsamKeySegment segs[] = {{13, 4, 3}};
  static const IsamIndexDef ix[] = {{4, 0, 0, 0, 0, 1, segs, "Serial"}};
  std::string name = path("SER");
  IsamFileDef def{name.c_str(), -1, 40, 4096, 1, 1, 4096, 1, ix, nullptr, nullptr, -1};
  ASSERT_EQ(CREIFIL(&def), 0);
  std::vector<uint8_t> r(40, 'x');
  for (int i = 0; i < 5; ++i) ASSERT_EQ(ADDREC(def.assignedFileNumber, r.data()), 0);
  ASSERT_EQ(CLIFIL(&def), 0);
  // The header lost its count (a crash before the close wrote it).
  poke("SER.dat", kb::H_SERIAL, {2, 0, 0, 0});
  poke("SER.dat", kb::H_UPDATE, {0xFF});
  ASSERT_EQ(RBLIFIL(&def), 0);
  EXPECT_EQ(at32(bytes("SER.dat"), kb::H_SERIAL), 5u);
  ASSERT_EQ(OPNIFIL(&def), 0);
  ASSERT_EQ(ADDREC(def.assignedFileNumber, r.data()), 0);
  EXPECT_EQ(util::get32(r.data() + 13), 6u);
  ASSERT_EQ(CLIFIL(&def), 0);
  expect_sound("SER");
}

// Header fields the rebuild repairs or upgrades, on both kinds of file.
TEST_F(RebuildTest, HeaderIsRepairedFromTheDefinition) {
  struct Case {
    const char* what;
    unsigned off;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"version 0x55", kb::H_VERSION, {0x55, 0}},
      {"version 0x1234", kb::H_VERSION, {0x34, 0x12}},
      {"member count", kb::H_MEMBERS, {5, 0}},
      {"member number", kb::H_MEMBERNO, {1, 0}},
      {"record length", kb::H_RECLEN, {0x10, 0}},
      {"extent", kb::H_EXTENT, {0x34, 0x12}},
      {"file type", kb::H_TYPE, {1, 0}},
      {"active count", kb::H_ACTIVE, {9, 9, 9, 9}},
      {"free head", kb::H_FREE, {1, 2, 3, 4}},
      {"logical end", kb::H_LEND, {1, 2, 3, 4}},
      {"root of the space index", kb::H_ROOT, {1, 2, 0, 0}},
      {"key length", kb::H_KEYLEN, {33, 0}},
  };
  for (bool var : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (var ? " (variable)" : " (fixed)"));
      std::filesystem::remove(path("F.dat"));
      std::filesystem::remove(path("F.idx"));
      rbt::MailDef m(path("F"));
      rbt::FixedDef f(path("F"));
      IsamFileDef* def = var ? &m.def : &f.def;
      auto recs = var ? messages(12) : fixed_records(12);
      if (var) create_var(def, recs);
      else create_fixed(def, recs);
      auto damaged = bytes("F.dat");
      std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + c.off);
      damaged[kb::H_UPDATE] = 0xFF;
      write_bytes("F.dat", damaged);
      ASSERT_EQ(RBLIFIL(def), 0);
      auto b = bytes("F.dat");
      EXPECT_EQ(at16(b, kb::H_VERSION), 0x61);
      EXPECT_EQ(at16(b, kb::H_RECLEN), def->recordLength);
      EXPECT_EQ(at16(b, kb::H_EXTENT), def->dataExtent);
      EXPECT_EQ(at16(b, kb::H_TYPE), var ? 2 : 0);
      EXPECT_EQ(at16(b, kb::H_MEMBERS), 0);
      EXPECT_EQ(at16(b, kb::H_MEMBERNO), 0);
      EXPECT_EQ(b[kb::H_UPDATE], 0);
      if (var) {
        EXPECT_EQ(at16(b, kb::H_KEYLEN), 6);
        EXPECT_EQ(at16(b, kb::H_NODEROOM), 256 - 14);
        EXPECT_EQ(at16(b, kb::H_BRANCHCAP), (256 - 14) / 10);
      } else {
        EXPECT_EQ(at32(b, kb::H_ACTIVE), 12u);
      }
      expect_sound("F");
      expect_records(def, recs);
    }
  }
}

TEST_F(RebuildTest, VersionBelow0x50MakesTheFileFixedLength) {
  rbt::FixedDef f(path("OLD"));
  auto recs = fixed_records(4);
  create_fixed(&f.def, recs);
  // An old header: version 0x40, with fields that version did not have.
  poke("OLD.dat", kb::H_VERSION, {0x40, 0});
  poke("OLD.dat", kb::H_MODE, {0x04, 0});
  poke("OLD.dat", kb::H_NODESIZE, {0x00, 0x01});
  ASSERT_EQ(RBLIFIL(&f.def), 0);
  auto b = bytes("OLD.dat");
  EXPECT_EQ(at16(b, kb::H_VERSION), 0x61);
  EXPECT_EQ(at16(b, kb::H_MODE) & KB_MODE_VARLEN, 0);
  EXPECT_EQ(at16(b, kb::H_NODESIZE), 0);
  expect_records(&f.def, recs);
  // A variable-length definition cannot take such a file.
  rbt::MailDef m(path("OLD"));
  poke("OLD.dat", kb::H_VERSION, {0x40, 0});
  poke("OLD.dat", kb::H_MODE, {0x04, 0});
  EXPECT_EQ(RBLIFIL(&m.def), 122);
}

TEST_F(RebuildTest, FixedAgainstVariableIsRefusedWith122AndChangesNothing) {
  for (bool fileVar : {false, true}) {
    SCOPED_TRACE(fileVar ? "variable file, fixed definition" : "fixed file, variable definition");
    std::filesystem::remove(path("X.dat"));
    std::filesystem::remove(path("X.idx"));
    rbt::MailDef m(path("X"));
    rbt::FixedDef f(path("X"));
    if (fileVar) create_var(&m.def, messages(3));
    else create_fixed(&f.def, fixed_records(3));
    auto dat = bytes("X.dat"), idx = bytes("X.idx");
    EXPECT_EQ(RBLIFIL(fileVar ? &f.def : &m.def), 122);
    EXPECT_EQ(isam_err, 122);
    EXPECT_EQ(isam_fil, 0);
    EXPECT_EQ(bytes("X.dat"), dat);
    EXPECT_EQ(bytes("X.idx"), idx);
    for (auto& fc : kb::store.files) EXPECT_EQ(fc.state, kb::SlotState::Free);
    EXPECT_EQ(OPNIFIL(fileVar ? &m.def : &f.def), 0);
    EXPECT_EQ(CLIFIL(fileVar ? &m.def : &f.def), 0);
  }
}

// --- variable-length files --------------------------------------------------

TEST_F(RebuildTest, VariableBlocksAreMergedAndTheSpaceIndexHoldsExactlyTheFreeBlocks) {
  rbt::MailDef m(path("MAIL"));
  auto recs = messages(60);
  create_var(&m.def, recs);
  // Freeing the earlier of two neighbours first leaves them as two adjacent
  // free blocks; 20..24 give a longer run; 40 a single one.
  delete_messages(&m.def, {10, 11, 20, 21, 22, 23, 24, 40});
  std::set<unsigned> gone = {10, 11, 20, 21, 22, 23, 24, 40};
  auto before = blocks(bytes("MAIL.dat"));
  int adjacentFree = 0, nodes = 0;
  for (size_t i = 0; i + 1 < before.size(); ++i) {
    adjacentFree += before[i].mark == kb::kMarkFree && before[i + 1].mark == kb::kMarkFree;
  }
  for (auto& k : before) nodes += k.mark == kb::kMarkNode;
  ASSERT_GT(adjacentFree, 0);
  ASSERT_GT(nodes, 0);

  poke("MAIL.dat", kb::H_UPDATE, {0xFF});
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  auto b = bytes("MAIL.dat");
  auto after = blocks(b);
  size_t freeBlocks = 0, spaceNodes = 0;
  bool pastData = false;
  for (size_t i = 0; i < after.size(); ++i) {
    const Block& k = after[i];
    ASSERT_TRUE(k.mark == kb::kMarkActive || k.mark == kb::kMarkFree || k.mark == kb::kMarkNode) << k.at;
    if (k.mark == kb::kMarkNode) {
      // The only nodes are those of the new space index, after all the data.
      pastData = true;
      ++spaceNodes;
      continue;
    }
    EXPECT_FALSE(pastData) << "data block after a space-index node at " << k.at;
    if (k.mark == kb::kMarkFree) {
      ++freeBlocks;
      EXPECT_EQ(k.used, 0);
      if (i + 1 < after.size()) {
        EXPECT_NE(after[i + 1].mark, kb::kMarkFree) << "unmerged at " << k.at;
      }
    } else {
      EXPECT_GT(k.used, 0);
    }
  }
  // Runs 10-11, 20-24, 40 and the old space-index nodes (each merged into a
  // neighbouring free run or free on its own).
  EXPECT_GE(freeBlocks, 3u);
  kb::CheckReport r = kb::check_files(path("MAIL"));
  EXPECT_TRUE(r.ok()) << r.text();
  EXPECT_EQ(r.spaceIndex.entries, freeBlocks);
  EXPECT_EQ(r.spaceIndex.nodes, spaceNodes);
  std::vector<std::vector<uint8_t>> left;
  for (auto& rec : recs) {
    if (!gone.count(rbt::message_number(rec.data()))) left.push_back(rec);
  }
  expect_records(&m.def, left);
  // The merged space is used again: a record of the size of the 20..24 run.
  ASSERT_EQ(OPNIFIL(&m.def), 0);
  int d = m.def.assignedFileNumber;
  auto big = rbt::message(500, 0, 300);
  ASSERT_EQ(ADDVREC(d, big.data(), static_cast<unsigned>(big.size())), 0);
  ASSERT_EQ(CLIFIL(&m.def), 0);
  EXPECT_EQ(bytes("MAIL.dat").size(), b.size());
  expect_sound("MAIL");
}

TEST_F(RebuildTest, EmptyActiveBlockBecomesFreeAndMergesWithTheNext) {
  rbt::MailDef m(path("MAIL"));
  auto recs = messages(6);
  create_var(&m.def, recs);
  delete_messages(&m.def, {4});
  // Record 3 was allocated but never written (a crash between NEWVREC and
  // WRTVREC): an active mark with no used length.
  auto blk = blocks(bytes("MAIL.dat"));
  ASSERT_EQ(blk[2].mark, kb::kMarkActive);
  poke("MAIL.dat", blk[2].at + 4, {0, 0});
  poke("MAIL.dat", kb::H_UPDATE, {0xFF});
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  auto after = blocks(bytes("MAIL.dat"));
  EXPECT_EQ(after[2].mark, kb::kMarkFree);
  EXPECT_EQ(after[2].space, blk[2].space + 6u + blk[3].space);
  EXPECT_EQ(after[3].at, blk[4].at);
  expect_sound("MAIL");
  expect_records(&m.def, {recs[0], recs[1], recs[4], recs[5]});
}

TEST_F(RebuildTest, FreeRunsStopGrowingAt16Bits) {
  rbt::MailDef m(path("MAIL"));
  std::vector<std::vector<uint8_t>> recs;
  for (unsigned i = 1; i <= 8; ++i) recs.push_back(rbt::message(i, 0, 20000));
  create_var(&m.def, recs);
  delete_messages(&m.def, {1, 2, 3, 4, 5, 6, 7});
  poke("MAIL.dat", kb::H_UPDATE, {0xFF});
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  // Blocks of 20255 bytes: three make a run of 60777, a fourth would pass
  // 65535, so 1-3 and 4-6 are runs, 7 stands alone (8 follows it), and the
  // old space-index node at the end is a free block of its own.
  std::vector<unsigned> freeSpaces;
  for (const Block& k : blocks(bytes("MAIL.dat"))) {
    if (k.mark == kb::kMarkFree) freeSpaces.push_back(k.space);
  }
  EXPECT_EQ(freeSpaces, (std::vector<unsigned>{60777, 60777, 20255, 256}));
  kb::CheckReport r = kb::check_files(path("MAIL"));
  EXPECT_TRUE(r.ok()) << r.text();
  EXPECT_EQ(r.freeSlots, 4u);
  expect_records(&m.def, {recs[7]});
}

TEST_F(RebuildTest, VariableBlockCutShortByTheEndOfTheFileIsGivenBack) {
  rbt::MailDef m(path("MAIL"));
  m.def.dataExtent = 0;  // no filler: the file ends where the last block ends
  auto recs = messages(5);
  create_var(&m.def, recs);
  auto b = bytes("MAIL.dat");
  auto blk = blocks(b);
  b.resize(b.size() - 10);
  b[kb::H_UPDATE] = 0xFF;
  write_bytes("MAIL.dat", b);
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  b = bytes("MAIL.dat");
  EXPECT_EQ(at32(b, kb::H_LEND), blk.back().at - 1);
  expect_sound("MAIL");
  expect_records(&m.def, {recs[0], recs[1], recs[2], recs[3]});
}

// --- batches, sorting and duplicates ----------------------------------------

TEST_F(RebuildTest, DuplicateInAUniqueIndexIsRejectedAndReported) {
  rbt::FixedDef f(path("AREAS"));
  auto recs = fixed_records(4);
  create_fixed(&f.def, recs);
  // Record 4 (slot 3) gets the unique key of record 2 (slot 1).
  const uint32_t first = 177, len = rbt::kFixedLen;
  auto clash = recs[1];
  clash[20] = 'Z';  // other bytes differ
  auto b = bytes("AREAS.dat");
  std::copy(clash.begin(), clash.end(), b.begin() + first + 3 * len);
  b[kb::H_UPDATE] = 0xFF;
  write_bytes("AREAS.dat", b);
  ASSERT_EQ(RBLIFIL(&f.def), 0) << out;
  char offset[32];
  std::snprintf(offset, sizeof offset, "%xx [", first + 3 * len);
  std::string key;
  for (int c : {0x41, 0x4C, 0x50, 0x48, 0x41, 0, 0, 0, 0, 2}) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", c);
    key += h;
  }
  EXPECT_EQ(out, std::string("\nDuplicate key rejected for record at offset ") + offset + key + "]\n" +
                     "\nWARNING: 1 record(s) contained rejected duplicate key values.\n" +
                     "\nPress RETURN to continue ...");
  EXPECT_EQ(waits, 1);
  // The record earlier in the file keeps the entry; the other has no entry
  // in any index (not even the one that takes duplicates) and its slot heads
  // the delete chain.
  expect_sound("AREAS");
  expect_records(&f.def, {recs[0], recs[1], recs[2]});
  b = bytes("AREAS.dat");
  EXPECT_EQ(at32(b, kb::H_FREE), first + 3 * len);
  EXPECT_EQ(b[first + 3 * len], 0xFF);
  EXPECT_EQ(at32(b, kb::H_ACTIVE), 3u);
}

TEST_F(RebuildTest, CopyOfARecordIsRejectedOnceAndFreed) {
  rbt::MailDef m(path("MAIL"));
  auto recs = messages(8);
  create_var(&m.def, recs);
  // Two copies of message 3 (a rewrite that moved the record was cut off
  // before the old block was freed): every index sees the duplicate.
  auto b = bytes("MAIL.dat");
  auto blk = blocks(b);
  auto copy = recs[2];
  ASSERT_GE(blk[6].space, copy.size());
  std::copy(copy.begin(), copy.end(), b.begin() + blk[6].at + 6);
  util::put16(b.data() + blk[6].at + 4, static_cast<uint16_t>(copy.size()));
  b[kb::H_UPDATE] = 0xFF;
  write_bytes("MAIL.dat", b);
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  // The copy collides in the first index and is left out of the others, so
  // it is reported once.
  EXPECT_EQ(waits, 1);
  size_t reports = 0;
  for (size_t at = out.find("Duplicate key rejected"); at != std::string::npos;
       at = out.find("Duplicate key rejected", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u);
  expect_sound("MAIL");
  recs.erase(recs.begin() + 6);  // message 7 was overwritten by the copy
  expect_records(&m.def, recs);
  // One of the two copies was freed; a second rebuild finds nothing to reject.
  auto after = blocks(bytes("MAIL.dat"));
  EXPECT_TRUE(after[2].mark == kb::kMarkFree || after[6].mark == kb::kMarkFree);
  out.clear();
  poke("MAIL.dat", kb::H_UPDATE, {0xFF});
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  EXPECT_EQ(out, "");
  expect_records(&m.def, recs);
}

TEST_F(RebuildTest, AscendingKeysLoadInSplitModeOneAndLeaveLeavesDense) {
  // 4000 unique keys of 10 bytes in 4096-byte nodes: a leaf splits at its
  // 291st entry; split mode 1 keeps 6 x 291 / 7 = 249 of them, mode 0 half.
  // Keys ascending in physical order (over five batches) give 15 leaves of
  // 249 and a last one of 265; the same keys scrambled give emptier leaves.
  auto leaves_after_rebuild = [&](bool ascending) -> uint64_t {
    std::filesystem::remove(path("ASC.dat"));
    std::filesystem::remove(path("ASC.idx"));
    rbt::FixedDef f(path("ASC"));
    std::vector<std::vector<uint8_t>> recs;
    const unsigned n = 4000;
    for (unsigned i = 0; i < n; ++i) {
      unsigned number = ascending ? i : (i * 3761u) % n;  // 3761 is prime to n
      recs.push_back(rbt::fixed_record("NAME", number));
    }
    create_fixed(&f.def, recs);
    poke("ASC.idx", kb::H_UPDATE, {0xFF});
    EXPECT_EQ(RBLIFIL(&f.def), 0);
    kb::CheckReport r = kb::check_files(path("ASC"));
    EXPECT_TRUE(r.ok()) << r.text();
    EXPECT_EQ(r.indexes.at(0).entries, n);
    EXPECT_EQ(r.indexes.at(0).depth, 2u);
    return r.indexes.at(0).nodes - 1;
  };
  EXPECT_EQ(leaves_after_rebuild(true), 16u);
  EXPECT_GE(leaves_after_rebuild(false), 20u);
}

// The rebuild makes each key's descent a few keys ahead of its add and
// takes the upper levels over from one key to the next; the files must come
// out byte for byte as when every key is added by a descent from the root.
// Deep trees (256-byte nodes), the compressed and reversed key types, unique
// and duplicate indexes, rejected copies, and a pool too small to hold the
// tree (nodes leave it between the descent and the add) besides one that
// grows.
TEST_F(RebuildTest, LookAheadAddsGiveTheFilesOfPlainAdds) {
  const IsamIndexDef indexes[4] = {
      {18, 4, 0, 0, 0, 5, rbt::kMsgSegs[0], "Lead"},
      {45, 8, 1, 1, 32, 5, rbt::kMsgSegs[1], "Trail"},
      {45, 12, 1, 1, 32, 5, rbt::kMsgSegs[2], "Both"},
      {41, 1, 0, 1, 32, 5, rbt::kMsgSegs[3], "Reversed"},
  };
  struct Restore {
    ~Restore() { kb::rebuild_looks_ahead = true; }
  } restore;
  for (int buffers : {4, 16}) {
    SCOPED_TRACE(numbered("buffers ", buffers));
    CLISAM();
    ASSERT_EQ(INTISAM(buffers, 50, 2), 0);
    std::filesystem::remove(path("LA.dat"));
    std::filesystem::remove(path("LA.idx"));
    std::string base = path("LA");
    IsamFileDef def{base.c_str(), -1, rbt::kMsgHeader, 8192, 5, 4, 4096, 1, indexes, nullptr, nullptr, -1};
    // Numbers scrambled over the file, so that most batches overlap the
    // keys loaded before.
    std::vector<std::vector<uint8_t>> recs;
    const unsigned n = 1500;
    for (unsigned i = 0; i < n; ++i) recs.push_back(rbt::message((i * 601u) % n + 1, i % 3, (i * 53) % 200));
    create_var(&def, recs);
    // Copies of earlier records over some blocks: duplicates to reject.
    auto b = bytes("LA.dat");
    auto blk = blocks(b);
    for (size_t i = 40; i < blk.size(); i += 97) {
      const auto& copy = recs[i / 3];
      if (blk[i].mark != kb::kMarkActive || blk[i].space < copy.size()) continue;
      std::copy(copy.begin(), copy.end(), b.begin() + blk[i].at + 6);
      util::put16(b.data() + blk[i].at + 4, static_cast<uint16_t>(copy.size()));
    }
    b[kb::H_UPDATE] = 0xFF;
    const auto dat = b;
    std::vector<uint8_t> want[2];
    for (bool ahead : {false, true}) {
      write_bytes("LA.dat", dat);
      std::filesystem::remove(path("LA.idx"));
      kb::rebuild_looks_ahead = ahead;
      ASSERT_EQ(RBLIFIL(&def), 0);
      if (!ahead) {
        want[0] = bytes("LA.dat");
        want[1] = bytes("LA.idx");
        EXPECT_NE(out.find("Duplicate key rejected"), std::string::npos);
      } else {
        EXPECT_TRUE(bytes("LA.dat") == want[0]);
        EXPECT_TRUE(bytes("LA.idx") == want[1]);
      }
    }
    expect_sound("LA");
  }
}

TEST(BatchGeometry, CapacityFollowsTheSortArea) {
  struct Case { unsigned k, n; } cases[] = {{4, 1599}, {10, 999}, {18, 665}, {41, 339}, {70, 209}};
  for (auto c : cases) {
    EXPECT_EQ(kb::batch_capacity(c.k), c.n) << c.k;
    EXPECT_LE(c.n * (c.k + 6), kb::kSortArea);
  }
}

// --- fatal node size and the default console ---------------------------------

// A node size too small for the space index can only come from damage: the
// blocks, or failing them the store's own node size, give it back, and the
// rebuild goes on instead of ending the program on every run.
TEST_F(RebuildTest, NodeSizeTooSmallForTheSpaceIndexIsTakenFromTheBlocks) {
  rbt::MailDef m(path("MAIL"));
  auto recs = messages(2);
  create_var(&m.def, recs);
  poke("MAIL.dat", kb::H_NODESIZE, {40, 0});
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  EXPECT_EQ(at16(bytes("MAIL.dat"), kb::H_NODESIZE), 256);
  expect_records(&m.def, recs);
  // A file cut after its header has nothing to tell: the store's size.
  auto b = bytes("MAIL.dat");
  b.resize(64);
  util::put16(b.data() + kb::H_NODESIZE, 40);
  write_bytes("MAIL.dat", b);
  ASSERT_EQ(RBLIFIL(&m.def), 0);
  EXPECT_EQ(at16(bytes("MAIL.dat"), kb::H_NODESIZE), 256);
  expect_records(&m.def, {});
}

TEST_F(RebuildTest, DefaultPromptDoesNotWaitWithoutATerminal) {
  rbt::FixedDef f(path("AREAS"));
  auto recs = fixed_records(3);
  create_fixed(&f.def, recs);
  auto b = bytes("AREAS.dat");
  std::copy(recs[0].begin(), recs[0].end(), b.begin() + 177 + 2 * rbt::kFixedLen);
  b[kb::H_UPDATE] = 0xFF;
  write_bytes("AREAS.dat", b);
  kb::set_rebuild_console({});
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Standard input: a pipe that stays open and empty; output: a pipe.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    alarm(20);
    _exit(RBLIFIL(&f.def) == 0 ? 0 : 1);
  }
  close(toChild[0]);
  close(fromChild[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::string printed;
  char buf[512];
  for (ssize_t n; (n = read(fromChild[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<size_t>(n));
  close(toChild[1]);
  close(fromChild[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "the prompt waited";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(printed.find("Press RETURN to continue ..."), std::string::npos) << printed;
}

}  // namespace
