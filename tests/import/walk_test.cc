// Walks over a damaged index end: a leaf chain that leads back, a key
// changed in a leaf, a key changed in the addressee index.  Each walk reads
// through the store directly (the mail base's open would find the damage
// first and rebuild) and must stop with an error within a bound instead of
// going round for ever, leaving the file marked for the rebuild.
#include <cstring>

#include "damage_fixture.h"
#include "mailbase/files.h"
#include "platform/dir.h"
#include "store/isam.h"
#include "util/bytes.h"

namespace damage {
namespace {

class DamagedWalks : public DamageHome {};

// First leaf of index m of an index file image (4096-byte nodes).
uint32_t first_leaf(const std::vector<uint8_t>& idx, unsigned m) {
  uint32_t pos = util::get32(idx.data() + 64 * m + 40);
  while (idx[pos + 12] == 0) pos = util::get32(idx.data() + pos + 14);
  return pos;
}

TEST_F(DamagedWalks, EveryWalkEndsWithAnError) {
  struct Case {
    const char* what;
    unsigned index;  // 0-based index walked
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"leaf chain leading back to the first leaf", 0,
       [](auto& i) {
         uint32_t leaf = first_leaf(i, 0), next = util::get32(i.data() + leaf);
         ASSERT_NE(next, 0u);
         util::put32(i.data() + next, leaf);  // the second leaf's right link
       }},
      {"a key byte in the first leaf (MAIL.idx byte 4124 of the report)", 0,
       [](auto& i) { i[first_leaf(i, 0) + 28] ^= 0x7E; }},
      {"a key byte of the addressee index", 1,
       [](auto& i) {
         uint32_t leaf = first_leaf(i, 1);
         i[leaf + 14 + 4 + 12] ^= 0x01;  // inside the addressee part of the first entry
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    auto idx = Bytes("MAIL.idx");
    c.damage(idx);
    Write("MAIL.idx", idx);
    std::string cwd;
    ASSERT_EQ(platform::current_directory(&cwd), 0);
    ASSERT_EQ(platform::change_directory(home_), 0);
    ASSERT_EQ(INTISAM(12, 15, 32), 0);
    IsamFileDef def;
    MB_FillMailDef(&def);
    ASSERT_EQ(OPNIFIL(&def), 0);
    int k = def.assignedFileNumber + 1 + static_cast<int>(c.index);
    std::vector<uint8_t> buf(70000);
    int reads = 0, r = FRSREC(k, buf.data());
    while (r == 0 && reads < 10 * kMessages) {
      ++reads;
      r = NXTREC(k, buf.data());
    }
    EXPECT_LT(reads, 10 * kMessages) << "the walk went round";
    EXPECT_NE(r, KB_ERR_NOT_FOUND) << "the damage went unnoticed after " << reads << " records";
    EXPECT_EQ(CLIFIL(&def), 0);
    CLISAM();
    platform::change_directory(cwd);
    EXPECT_EQ(Bytes("MAIL.idx")[16], 0xFF) << "not marked for the rebuild";
  }
}

}  // namespace
}  // namespace damage
