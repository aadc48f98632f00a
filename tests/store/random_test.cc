// Randomized run of the whole store against an in-memory model: adds,
// rewrites that grow and shrink records and change keys, deletes, keyed and
// sequential reads, on a file with unique and duplicate, plain and
// compressed indexes; closed, checked and reopened between phases.
// MAIL_LONG_TESTS=1 runs longer.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "fixture.h"

namespace {

// Fixed part (40 bytes):
//   0  4  id      unique, reversed into a big-endian key
//   4  2  group   duplicates
//   6 20  name    unique, upper-cased, compressed (type 12), null when blank
//  26 10  tag     duplicates, trailing-space compression (type 8), with
//  36  4  serial  the serial number the store writes on add
const IsamKeySegment kId[] = {{0, 4, 1}};
const IsamKeySegment kGroup[] = {{4, 2, 1}};
const IsamKeySegment kName[] = {{6, 20, 2}};
const IsamKeySegment kTag[] = {{26, 10, 0}, {36, 4, 3}};
const IsamIndexDef kIndexes[] = {
    {4, 0, 0, 0, 0, 1, kId, "id"},
    {6, 0, 1, 0, 0, 1, kGroup, "group"},
    {20, 12, 0, 1, ' ', 1, kName, "name"},
    {18, 8, 1, 0, 0, 2, kTag, "tag"},
};
constexpr unsigned kFixed = 40;

struct Param {
  bool var;
};

void PrintTo(const Param& p, std::ostream* os) { *os << (p.var ? "variable" : "fixed"); }

class RandomStore : public StoreTest, public ::testing::WithParamInterface<Param> {
 protected:
  int sectors() const override { return 1; }  // 128-byte nodes: deep trees soon
  int buffers() const override { return 3; }  // the minimum: every step evicts

  std::mt19937 rng{20261216};
  std::map<uint32_t, std::vector<uint8_t>> model;  // id -> whole record
  std::string base;
  IsamFileDef def{};
  int s = -1;

  unsigned pick(unsigned n) { return static_cast<unsigned>(rng() % n); }

  std::vector<uint8_t> make(uint32_t id) {
    unsigned tail = GetParam().var ? pick(4) == 0 ? 300 + pick(900) : pick(120) : 0;
    std::vector<uint8_t> r(kFixed + tail, 0);
    util::put32(r.data(), id);
    util::put16(r.data() + 4, static_cast<uint16_t>(pick(6)));
    std::memset(r.data() + 6, ' ', 20);
    if (pick(8)) {  // otherwise blank: no entry in the name index
      unsigned len = 1 + pick(6);
      for (unsigned i = 0; i < len; ++i) r[6 + i] = "abAB"[pick(4)];
    }
    std::memset(r.data() + 26, ' ', 10);
    unsigned tl = pick(11);
    for (unsigned i = 0; i < tl; ++i) r[26 + i] = "xy"[pick(2)];
    for (size_t i = kFixed; i < r.size(); ++i) r[i] = static_cast<uint8_t>(id * 7 + i);
    return r;
  }

  static std::string name_key(const std::vector<uint8_t>& r) {
    std::string n(r.begin() + 6, r.begin() + 26);
    for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return n;
  }
  static bool blank_name(const std::vector<uint8_t>& r) { return name_key(r) == std::string(20, ' '); }

  // The id already holding this (upper-cased) name, if any other does.
  bool name_taken(const std::vector<uint8_t>& r, uint32_t self) {
    if (blank_name(r)) return false;
    for (auto& [id, other] : model) {
      if (id != self && !blank_name(other) && name_key(other) == name_key(r)) return true;
    }
    return false;
  }

  int add(std::vector<uint8_t>& r) {
    return GetParam().var ? ADDVREC(s, r.data(), static_cast<unsigned>(r.size())) : ADDREC(s, r.data());
  }
  int rewrite(std::vector<uint8_t>& r) {
    return GetParam().var ? RWTVREC(s, r.data(), static_cast<unsigned>(r.size())) : RWTREC(s, r.data());
  }
  int remove() { return GetParam().var ? DELVREC(s) : DELREC(s); }

  void open() {
    ASSERT_EQ(OPNIFIL(&def), 0);
    s = def.assignedFileNumber;
  }

  // Reads the record with this id through the id index and checks it whole.
  void read_and_check(uint32_t id, std::vector<uint8_t>* fixed) {
    uint8_t key[4];
    util::put32be(key, id);
    fixed->assign(kFixed, 0);
    ASSERT_EQ(EQLREC(s + 1, key, fixed->data()), 0) << id;
    const auto& want = model.at(id);
    ASSERT_TRUE(std::equal(fixed->begin(), fixed->end(), want.begin()));
    if (GetParam().var) {
      ASSERT_EQ(GETVLEN(s), want.size());
      std::vector<uint8_t> whole(want.size());
      ASSERT_EQ(REDVREC(s, whole.data(), static_cast<unsigned>(whole.size())), 0);
      ASSERT_EQ(whole, want);
    }
  }

  // Walks index k (1..4) forwards or backwards and checks the order and the
  // set of records it holds.
  void walk(int k, bool forward) {
    std::vector<uint8_t> buf(kFixed);
    std::vector<std::vector<uint8_t>> seen;
    int r = forward ? FRSREC(s + k, buf.data()) : LSTREC(s + k, buf.data());
    while (r == 0) {
      seen.push_back(buf);
      r = forward ? NXTREC(s + k, buf.data()) : PRVREC(s + k, buf.data());
    }
    ASSERT_EQ(r, 101);
    if (!forward) std::reverse(seen.begin(), seen.end());
    auto value = [&](const std::vector<uint8_t>& x) {
      switch (k) {
        case 1: return std::make_tuple(std::to_string(1000000000u + util::get32(x.data())), std::string(), 0u);
        case 2: return std::make_tuple(std::to_string(util::get16(x.data() + 4)), std::string(), 0u);
        case 3: return std::make_tuple(name_key(x), std::string(), 0u);
        default: return std::make_tuple(std::string(x.begin() + 26, x.begin() + 36), std::string(), util::get32(x.data() + 36));
      }
    };
    std::multiset<uint32_t> ids, want;
    for (size_t i = 0; i < seen.size(); ++i) {
      ids.insert(util::get32(seen[i].data()));
      if (i) {
        if (k == 1 || k == 3) ASSERT_LT(value(seen[i - 1]), value(seen[i])) << "index " << k;
        else ASSERT_LE(value(seen[i - 1]), value(seen[i])) << "index " << k;
      }
    }
    for (auto& [id, rec] : model) {
      if (!(k == 3 && blank_name(rec))) want.insert(id);
    }
    ASSERT_EQ(ids, want) << "index " << k;
  }

  void phase(int ops, uint32_t* nextId) {
    std::vector<uint8_t> fixed;
    for (int i = 0; i < ops; ++i) {
      unsigned op = pick(100);
      if (op < 35 || model.empty()) {
        bool reuse = !model.empty() && pick(20) == 0;
        // A fixed record must not begin with 0xFF (the deleted mark): skip such ids.
        if ((*nextId & 0xFF) == 0xFF) ++*nextId;
        uint32_t id = reuse ? std::next(model.begin(), pick(static_cast<unsigned>(model.size())))->first : (*nextId)++;
        std::vector<uint8_t> r = make(id);
        int want = reuse ? 2 : name_taken(r, id) ? 2 : 0;
        ASSERT_EQ(add(r), want) << "add " << id;
        if (want == 0) model[id] = r;  // with the serial the store wrote
        else ASSERT_EQ(isam_fil, s + (reuse ? 1 : 3));
      } else if (op < 60) {
        uint32_t id = std::next(model.begin(), pick(static_cast<unsigned>(model.size())))->first;
        ASSERT_NO_FATAL_FAILURE(read_and_check(id, &fixed));
        std::vector<uint8_t> r = make(id);
        std::copy(fixed.begin() + 36, fixed.begin() + 40, r.begin() + 36);  // keeps its serial
        if (pick(3) == 0) std::copy(fixed.begin() + 6, fixed.begin() + 26, r.begin() + 6);
        int want = name_taken(r, id) ? 2 : 0;
        ASSERT_EQ(rewrite(r), want) << "rewrite " << id;
        if (want == 0) model[id] = r;
      } else if (op < 75) {
        uint32_t id = std::next(model.begin(), pick(static_cast<unsigned>(model.size())))->first;
        ASSERT_NO_FATAL_FAILURE(read_and_check(id, &fixed));
        ASSERT_EQ(remove(), 0) << "delete " << id;
        model.erase(id);
      } else if (op < 93) {
        uint32_t id = pick(*nextId + 5);
        if (model.count(id)) {
          ASSERT_NO_FATAL_FAILURE(read_and_check(id, &fixed));
        } else {
          uint8_t key[4];
          util::put32be(key, id);
          std::vector<uint8_t> buf(kFixed);
          ASSERT_EQ(EQLREC(s + 1, key, buf.data()), 101);
        }
      } else if (op < 97) {
        ASSERT_NO_FATAL_FAILURE(walk(1 + static_cast<int>(pick(4)), pick(2) == 0));
      } else {
        // Physical order holds every record once.
        std::vector<uint8_t> buf(kFixed);
        std::set<uint32_t> ids;
        for (int r = FRSREC(s, buf.data()); r == 0; r = NXTREC(s, buf.data())) {
          ASSERT_TRUE(ids.insert(util::get32(buf.data())).second);
        }
        ASSERT_EQ(ids.size(), model.size());
      }
    }
  }
};

TEST_P(RandomStore, AgreesWithModelAcrossReopens) {
  base = path("R");
  def = {base.c_str(), -1, kFixed, 512, static_cast<uint16_t>(GetParam().var ? 4 : 0), 4, 1024, 0,
         kIndexes, nullptr, nullptr, -1};
  ASSERT_EQ(CREIFIL(&def), 0);
  s = def.assignedFileNumber;
  bool longRun = std::getenv("MAIL_LONG_TESTS") != nullptr;
  int phases = longRun ? 12 : 4;
  int ops = longRun ? 5000 : 1200;
  uint32_t nextId = 1;
  for (int p = 0; p < phases; ++p) {
    SCOPED_TRACE(numbered("phase ", p));
    ASSERT_NO_FATAL_FAILURE(phase(ops, &nextId));
    for (int k = 1; k <= 4; ++k) ASSERT_NO_FATAL_FAILURE(walk(k, true));
    ASSERT_EQ(CLIFIL(&def), 0);
    kb::CheckReport r = kb::check_files(base);
    ASSERT_TRUE(r.ok()) << r.text();
    ASSERT_EQ(r.records, model.size());
    ASSERT_EQ(r.indexes.size(), 4u);
    EXPECT_EQ(r.indexes[0].entries, model.size());
    ASSERT_NO_FATAL_FAILURE(open());
  }
  // Empty the file completely; the trees stay sound.
  while (!model.empty()) {
    std::vector<uint8_t> fixed;
    uint32_t id = std::next(model.begin(), pick(static_cast<unsigned>(model.size())))->first;
    ASSERT_NO_FATAL_FAILURE(read_and_check(id, &fixed));
    ASSERT_EQ(remove(), 0);
    model.erase(id);
  }
  std::vector<uint8_t> buf(kFixed);
  EXPECT_EQ(FRSREC(s + 1, buf.data()), 101);
  ASSERT_EQ(CLIFIL(&def), 0);
  kb::CheckReport r = kb::check_files(base);
  EXPECT_TRUE(r.ok()) << r.text();
  // Levels go only when a root is left with one child by a release; a root
  // left with a single entry keeps its level.
  for (const kb::TreeStats& t : r.indexes) EXPECT_EQ(t.entries, 0u);
}

INSTANTIATE_TEST_SUITE_P(Store, RandomStore, ::testing::Values(Param{true}, Param{false}));

}  // namespace
