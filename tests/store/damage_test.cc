// Damaged inputs and failing I/O: the rebuild ends with an error number or
// with a sound pair, never with a crash or a hang, and after a failure a
// second rebuild starts over and succeeds.
#include <functional>

#include "rebuild_fixture.h"

namespace {

using rbt::RebuildTest;

std::vector<std::vector<uint8_t>> messages(unsigned n) {
  std::vector<std::vector<uint8_t>> v;
  for (unsigned i = 1; i <= n; ++i) v.push_back(rbt::message(i, 0, 30 + (i * 53) % 400));
  return v;
}

// Header position of the k-th block (0-based) of a variable-length file.
uint32_t block_at(const std::vector<uint8_t>& b, unsigned k) {
  uint32_t at = util::get16(b.data() + kb::H_NODESIZE);
  while (k--) at += 6u + util::get16(b.data() + at + 2);
  return at;
}

// A damaged pair: what is done to the files, and the outcome (0 = a sound
// rebuild keeping `kept` of the records, else the error expected).
struct Damage {
  const char* what;
  bool var;
  std::function<void(RebuildTest*, std::vector<uint8_t>& dat, std::vector<uint8_t>& idx)> apply;
  int result;
  size_t kept;  // records still found (the first ones in physical order)
  int lost = -1;  // of those, the one the damage took (0-based), if any
  unsigned unrecovered = 0;  // records the rebuild reports it could not recover
};

using DamageTest = RebuildTest;

TEST_F(DamageTest, DamagedFilesGiveAnErrorOrASoundRebuild) {
  const std::vector<Damage> cases = {
      {"data file shorter than its header", true, [](auto*, auto& d, auto&) { d.resize(10); }, 36, 0},
      {"data file empty", false, [](auto*, auto& d, auto&) { d.clear(); }, 36, 0},
      {"fixed data file cut in its last record", false,
       [](auto*, auto& d, auto&) { d.resize(177 + 7 * rbt::kFixedLen + 20); }, 0, 7, -1, 1},
      {"variable data file cut in its third block", true,
       [](auto*, auto& d, auto&) { d.resize(block_at(d, 2) + 100); }, 0, 2, -1, 1},
      {"variable data file cut after its header", true, [](auto*, auto& d, auto&) { d.resize(64); }, 0, 0},
      {"garbage header, fixed definition", false,
       [](auto*, auto& d, auto&) { std::fill(d.begin(), d.begin() + 64, 0xAA); }, 0, 12},
      // The definition and the blocks themselves say what the header lost.
      {"garbage header, variable definition", true,
       [](auto*, auto& d, auto&) { std::fill(d.begin(), d.begin() + 64, 0xAA); }, 0, 12},
      {"node size beyond the largest node", true,
       [](auto*, auto& d, auto&) { util::put16(d.data() + kb::H_NODESIZE, 0x2000); }, 0, 12},
      // A node size no space index can have, and no sound block where the
      // blocks begin to tell the right one: the size the store creates, and
      // the first record's mark is mended from there.
      {"node size zero, first block mark damaged", true,
       [](auto*, auto& d, auto&) {
         util::put16(d.data() + block_at(d, 0), 0x1234);
         util::put16(d.data() + kb::H_NODESIZE, 0);
       },
       0, 12},
      {"node size below a space-index node, first block mark damaged", true,
       [](auto*, auto& d, auto&) {
         util::put16(d.data() + block_at(d, 0), 0x1234);
         util::put16(d.data() + kb::H_NODESIZE, 40);
       },
       0, 12},
      {"variable-length mode bit cleared", true, [](auto*, auto& d, auto&) { d[kb::H_MODE] &= ~4; }, 0, 12},
      {"variable-length mode bit set over fixed records", false,
       [](auto*, auto& d, auto&) { d[kb::H_MODE] |= 4; }, 0, 12},
      {"garbage header, variable definition over fixed records", false,
       [](auto*, auto& d, auto&) { std::fill(d.begin(), d.begin() + 64, 0xAA); }, 0, 12},
      {"space-index node of the wrong size", true,
       [](auto*, auto& d, auto&) {
         // Turn the fourth block into a node with a data area not of node size.
         util::put16(d.data() + block_at(d, 3), kb::kMarkNode);
       },
       40, 0},
      // A damaged block header in the middle: the scan goes on at the next
      // sound block and the damaged record is kept while its length fits.
      {"bad block mark in the middle", true,
       [](auto*, auto& d, auto&) { util::put16(d.data() + block_at(d, 5), 0x1234); }, 0, 12},
      {"block length in the middle grown by 0x100", true,
       [](auto*, auto& d, auto&) { d[block_at(d, 5) + 3] += 1; }, 0, 12},
      {"block length in the middle shrunk by 0x100", true,
       [](auto*, auto& d, auto&) { d[block_at(d, 5) + 3] -= 1; }, 0, 12},
      {"block length in the middle grown by 1 (within the slack)", true,
       [](auto*, auto& d, auto&) { d[block_at(d, 5) + 2] += 1; }, 0, 12},
      {"block mark and length both damaged", true,
       [](auto*, auto& d, auto&) { std::fill_n(d.data() + block_at(d, 5), 4, 0x77); }, 0, 12},
      {"whole block header zeroed", true,
       [](auto*, auto& d, auto&) { std::fill_n(d.data() + block_at(d, 5), 6, 0); }, 0, 12, 5, 1},
      {"index node with a wrong member number", true,
       [](auto*, auto&, auto& i) { i[4096 + 13] = 3; }, 0, 12},
      {"index file garbage", true, [](auto*, auto&, auto& i) { std::fill(i.begin(), i.end(), 0x5A); }, 0, 12},
      {"index file missing", false, [](auto*, auto&, auto& i) { i.clear(); }, 0, 12},
      {"delete chain pointing into the header", false,
       [](auto*, auto& d, auto&) { util::put32(d.data() + kb::H_FREE, 3); }, 0, 12},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path("D.dat"));
    std::filesystem::remove(path("D.idx"));
    rbt::MailDef m(path("D"));
    rbt::FixedDef f(path("D"));
    IsamFileDef* def = c.var ? &m.def : &f.def;
    std::vector<std::vector<uint8_t>> recs;
    if (c.var) {
      recs = messages(12);
      create_var(def, recs);
    } else {
      for (unsigned i = 0; i < 12; ++i) recs.push_back(rbt::fixed_record("NAME", i));
      create_fixed(def, recs);
    }
    auto dat = bytes("D.dat"), idx = bytes("D.idx");
    if (!dat.empty()) dat[kb::H_UPDATE] = 0xFF;
    c.apply(this, dat, idx);
    write_bytes("D.dat", dat);
    if (idx.empty()) std::filesystem::remove(path("D.idx"));
    else write_bytes("D.idx", idx);

    EXPECT_EQ(RBLIFIL(def), c.result);
    for (auto& fc : kb::store.files) EXPECT_EQ(fc.state, kb::SlotState::Free);
    if (c.result == 0) {
      expect_sound("D");
      recs.resize(c.kept);
      if (c.lost >= 0) recs.erase(recs.begin() + c.lost);
      expect_records(def, recs);
      kb::RebuildLoss lost = kb::last_rebuild_loss();
      EXPECT_EQ(lost.records, c.unrecovered);
      EXPECT_EQ(lost.bytes > 0, c.unrecovered > 0);
    } else {
      EXPECT_EQ(isam_err, c.result);
      EXPECT_NE(OPNIFIL(def), 0) << "a failed rebuild left a pair that opens";
    }
  }
}

// Every read, write or seek of a rebuild failing in turn: each failure is
// reported as an error, and the next rebuild restores the whole pair.
TEST_F(DamageTest, FailingIoIsReportedAndTheNextRebuildStartsOver) {
  struct Kind {
    const char* name;
    long kb::Faults::*field;
  } kinds[] = {{"read", &kb::Faults::readFailAt}, {"write", &kb::Faults::writeFailAt},
               {"seek", &kb::Faults::seekFailAt}, {"open", &kb::Faults::openFailAt}};
  for (bool var : {true, false}) {
    std::filesystem::remove(path("F.dat"));
    std::filesystem::remove(path("F.idx"));
    rbt::MailDef m(path("F"));
    rbt::FixedDef f(path("F"));
    IsamFileDef* def = var ? &m.def : &f.def;
    std::vector<std::vector<uint8_t>> recs;
    if (var) {
      recs = messages(24);
      create_var(def, recs);
      // Some free blocks, so that the space index is rebuilt too.
      ASSERT_EQ(OPNIFIL(def), 0);
      int d = def->assignedFileNumber;
      std::vector<uint8_t> buf(rbt::kMsgHeader);
      for (unsigned n : {3u, 4u, 20u}) {
        uint8_t key[80];
        frmkey(d + 1, recs[n - 1].data(), key, 0);
        ASSERT_EQ(EQLREC(d + 1, key, buf.data()), 0);
        ASSERT_EQ(DELVREC(d), 0);
      }
      ASSERT_EQ(CLIFIL(def), 0);
      recs.erase(recs.begin() + 19);
      recs.erase(recs.begin() + 2, recs.begin() + 4);
    } else {
      for (unsigned i = 0; i < 24; ++i) recs.push_back(rbt::fixed_record(i % 2 ? "ODD" : "EVEN", i));
      create_fixed(def, recs);
    }
    for (const Kind& k : kinds) {
      int failures = 0;
      for (long n = 1;; n += n < 30 ? 1 : n / 3) {
        SCOPED_TRACE(std::string(var ? "variable, " : "fixed, ") + k.name + " " + std::to_string(n));
        poke("F.dat", kb::H_UPDATE, {0xFF});
        kb::faults.reset();
        kb::faults.*(k.field) = n;
        int r = RBLIFIL(def);
        bool fired = kb::faults.*(k.field) == 0;
        kb::faults.reset();
        for (auto& fc : kb::store.files) ASSERT_EQ(fc.state, kb::SlotState::Free);
        if (!fired) {
          ASSERT_EQ(r, 0);
          break;
        }
        if (r == 0) continue;  // a failure the rebuild may pass over (a probe)
        ++failures;
        ASSERT_NE(OPNIFIL(def), 0) << "a failed rebuild left a pair that opens";
        ASSERT_EQ(RBLIFIL(def), 0) << "after error " << r;
        expect_sound("F");
        expect_records(def, recs);
      }
      EXPECT_GT(failures, 0) << k.name;
    }
  }
}

}  // namespace
