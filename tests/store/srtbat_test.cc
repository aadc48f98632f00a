// The batch sort: it orders any batch (checked against a reference sort on
// fixed tables and random batches rich in equal keys), and which of equal
// keys comes first follows from the procedure, pinned on small cases.  The
// bytewise form that decides most comparisons by the bytes after the batch's
// shared prefix gives exactly the order of the plain comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "store/rebuild_sort.h"

namespace {

// Sorts entry numbers 0..n-1 by keys[entry]; returns the order array.
std::vector<uint16_t> sorted_order(const std::vector<int>& keys) {
  std::vector<uint16_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  if (!keys.empty()) {
    kb::srtbat(order.data(), 0, static_cast<int>(keys.size()) - 1,
               [&](uint16_t a, uint16_t b) { return keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0; });
  }
  return order;
}

void expect_sorted(const std::vector<int>& keys) {
  std::vector<uint16_t> order = sorted_order(keys);
  std::vector<uint16_t> perm = order;
  std::sort(perm.begin(), perm.end());
  for (size_t i = 0; i < perm.size(); ++i) ASSERT_EQ(perm[i], i) << "not a permutation";
  std::vector<int> got, want = keys;
  for (uint16_t e : order) got.push_back(keys[e]);
  std::sort(want.begin(), want.end());
  ASSERT_EQ(got, want);
}

TEST(Srtbat, SortsFixedShapes) {
  const std::vector<std::vector<int>> cases = {
      {},
      {1},
      {2, 1},
      {1, 2},
      {1, 1},
      {3, 2, 1},
      {1, 3, 2},
      {2, 3, 1},
      {5, 5, 5, 5, 5},
      {1, 2, 3, 4, 5, 6, 7, 8, 9},
      {9, 8, 7, 6, 5, 4, 3, 2, 1},
      {1, 9, 2, 8, 3, 7, 4, 6, 5},
      {5, 1, 5, 1, 5, 1, 5, 1},
      {2, 2, 1, 1, 3, 3, 0, 0},
      {4, 1, 3, 1, 2, 1, 0, 1, 4},
      {1, 2, 3, 4, 0},
      {0, 4, 3, 2, 1},
  };
  for (const auto& keys : cases) {
    SCOPED_TRACE(::testing::PrintToString(keys));
    expect_sorted(keys);
  }
}

TEST(Srtbat, SortsRandomBatchesOfAnySizeAndSpread) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 600; ++round) {
    size_t n = std::uniform_int_distribution<size_t>(0, round < 500 ? 40 : 2284)(rng);
    int spread = std::uniform_int_distribution<int>(1, round % 3 == 0 ? 3 : 1000)(rng);
    std::vector<int> keys(n);
    for (int& k : keys) k = std::uniform_int_distribution<int>(0, spread)(rng);
    if (round % 7 == 0) std::sort(keys.begin(), keys.end());
    if (round % 11 == 0) std::sort(keys.rbegin(), keys.rend());
    SCOPED_TRACE(::testing::PrintToString(keys));
    expect_sorted(keys);
  }
}

// Which of equal keys goes first is part of the rebuild's result (the first
// one keeps its entry in an index without duplicates).
TEST(Srtbat, OrderOfEqualKeysFollowsTheProcedure) {
  struct Case {
    std::vector<int> keys;
    std::vector<uint16_t> order;
  } cases[] = {
      // Equal keys already in place keep their physical order.
      {{1, 1}, {0, 1}},
      {{7, 7, 7}, {0, 1, 2}},
      // The bubble steps of the right sweep carry an equal key past another.
      {{3, 1, 2, 1}, {1, 3, 2, 0}},
      {{2, 1, 1}, {1, 2, 0}},
      {{1, 2, 1, 2}, {0, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(sorted_order(c.keys), c.order);
  }
}

// Batches of byte keys whose first difference lies before, at and beyond
// the eight bytes after the shared prefix, with equal keys among them: the
// order (equal keys included) must be the one of the plain comparison.
TEST(Srtbat, BytewiseFormGivesThePlainOrder) {
  struct Case {
    unsigned kl;      // key length
    unsigned shared;  // bytes every key starts with
    unsigned tail;    // random bytes after them (the rest of the key is 'x')
    int spread;       // values per random byte
  } cases[] = {
      {18, 0, 18, 256}, {18, 6, 2, 3},  {41, 10, 31, 2}, {41, 35, 6, 2},
      {41, 8, 20, 1},   {41, 41, 0, 1}, {5, 1, 4, 2},    {41, 20, 21, 4},
  };
  std::mt19937 rng(777);
  for (const Case& c : cases) {
    for (unsigned m : {1u, 2u, 3u, 40u, 380u}) {
      std::vector<uint8_t> keys(static_cast<size_t>(m) * c.kl, 'x');
      for (unsigned e = 0; e < m; ++e) {
        uint8_t* k = keys.data() + static_cast<size_t>(e) * c.kl;
        for (unsigned i = 0; i < c.shared; ++i) k[i] = static_cast<uint8_t>('A' + i % 26);
        for (unsigned i = c.shared; i < c.shared + c.tail; ++i) {
          k[i] = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, c.spread - 1)(rng) * 97 % 256);
        }
      }
      std::vector<uint16_t> want(m), got(m);
      std::iota(want.begin(), want.end(), 0);
      std::iota(got.begin(), got.end(), 0);
      auto key = [&](unsigned x) { return keys.data() + static_cast<size_t>(x) * c.kl; };
      kb::srtbat(want.data(), 0, static_cast<int>(m) - 1,
                 [&](uint16_t a, uint16_t b) { return kb::compare_bytes(key(a), key(b), c.kl); });
      std::vector<kb::SortLead> lead(m);
      kb::srtbat_bytes(got.data(), m, keys.data(), c.kl, lead.data());
      SCOPED_TRACE(::testing::Message() << "kl " << c.kl << " shared " << c.shared << " m " << m);
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
