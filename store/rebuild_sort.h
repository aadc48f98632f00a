// The batch sort of the rebuild (srtbat): a quicksort over an order array of
// batch entry numbers, with bubble steps during the partition so that a side
// already in order is not sorted again.  Keys never move; only the order
// array is permuted.
//
// The sort is not stable.  In an index without duplicates the first of
// several equal keys in the sorted batch keeps its entry (the others are
// rejected as duplicates), so which record that is follows from exactly this
// procedure; it must not be replaced by another sort.
//
// Invariants of one partition step (pivot = key of P[(lo+hi)/2] at the start):
//   - left sweep (i moving right): positions lo..i-1 hold keys < pivot, and
//     comparing each newly reached pair (i-1, i) carries the largest of
//     lo..i to position i;
//   - right sweep (j moving left): positions j+1..hi hold keys >= pivot, and
//     the smallest of j..hi is carried to position j;
//   - when the sweeps meet, the left part's largest key ends just before the
//     meeting point and the right part's smallest at it, so both stay in
//     place and only the rest of each side is sorted again; a side on which
//     no bubble step swapped anything is already in order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "store/tree.h"

namespace kb {

// Sorts P[lo..hi] by cmp(P[x], P[y]) (negative, 0, positive like compar).
template <typename Cmp>
void srtbat(uint16_t* P, int lo, int hi, const Cmp& cmp) {
  if (lo >= hi) return;
  const uint16_t pivot = P[(lo + hi) / 2];
  auto key_lt_pivot = [&](int x) { return cmp(P[x], pivot) < 0; };
  auto gt = [&](int x, int y) { return cmp(P[x], P[y]) > 0; };
  auto swap = [&](int x, int y) {
    uint16_t t = P[x];
    P[x] = P[y];
    P[y] = t;
  };
  int i = lo, j = hi;
  bool leftSwap = false, rightSwap = false;
  for (;;) {
    while (key_lt_pivot(i) && i != j) {
      if (i > lo && gt(i - 1, i)) {
        swap(i - 1, i);
        leftSwap = true;
      }
      ++i;
    }
    while (!key_lt_pivot(j) && i != j) {
      if (j < hi && gt(j, j + 1)) {
        swap(j, j + 1);
        rightSwap = true;
      }
      --j;
    }
    if (i == j) break;
    swap(i, j);
  }
  if (!key_lt_pivot(j)) {
    if (j < hi && gt(j, j + 1)) {
      swap(j, j + 1);
      rightSwap = true;
    }
  } else {
    if (i > lo && gt(i - 1, i)) {
      swap(i - 1, i);
      leftSwap = true;
    }
    if (i - 1 > lo && gt(i - 2, i - 1)) {
      swap(i - 2, i - 1);
      leftSwap = true;
    }
  }
  if (i - lo > 2 && leftSwap) {
    if (i - lo == 3) {
      if (gt(lo, lo + 1)) swap(lo, lo + 1);
    } else {
      srtbat(P, lo, i - 2, cmp);
    }
  }
  if (hi - j + 1 > 2 && rightSwap) {
    if (hi - j + 1 == 3) {
      if (gt(j + 1, j + 2)) swap(j + 1, j + 2);
    } else {
      srtbat(P, j + 1, hi, cmp);
    }
  }
}

// Work space of srtbat_bytes: one per batch entry.
struct SortLead {
  uint64_t lead;   // the eight bytes after the batch's shared prefix, big-endian
  uint16_t entry;  // batch entry number
};

// srtbat over m keys of kl bytes each (keys + x * kl) compared bytewise
// (compare_bytes), with the same order: the bytes all keys of the batch share
// decide nothing, and the eight after them, taken as one big-endian number,
// decide most comparisons at once.  Keys that all differ have exactly one
// ascending order, so any sort gives srtbat's; the entries are sorted with
// their leading numbers beside them, and only a batch with equal keys (where
// srtbat's procedure decides which comes first) goes through srtbat itself.
// lead is work space for m entries.
inline void srtbat_bytes(uint16_t* P, unsigned m, const uint8_t* keys, unsigned kl, SortLead* lead) {
  if (m == 0) return;
  auto key = [&](unsigned x) { return keys + static_cast<size_t>(x) * kl; };
  unsigned shared = kl;
  for (unsigned x = 1; x < m && shared > 0; ++x) {
    unsigned i = 0;
    while (i < shared && key(0)[i] == key(x)[i]) ++i;
    shared = i;
  }
  auto lead_of = [&](unsigned e) {
    const uint8_t* p = key(e) + shared;
    uint64_t v = 0;
    for (unsigned i = 0; i < 8; ++i) v = (v << 8) | (shared + i < kl ? p[i] : 0u);  // zero-padded
    return v;
  };
  for (unsigned x = 0; x < m; ++x) lead[x] = {lead_of(P[x]), P[x]};
  // Bytes past the leading eight that every key has equal are no help either.
  unsigned rest = shared + 8 < kl ? shared + 8 : kl;
  auto tail_cmp = [&](const SortLead& a, const SortLead& b) {
    return compare_bytes(key(a.entry) + rest, key(b.entry) + rest, kl - rest);
  };
  std::sort(lead, lead + m, [&](const SortLead& a, const SortLead& b) {
    if (a.lead != b.lead) return a.lead < b.lead;
    return tail_cmp(a, b) < 0;
  });
  for (unsigned x = 1; x < m; ++x) {
    if (lead[x].lead == lead[x - 1].lead && tail_cmp(lead[x - 1], lead[x]) == 0) {
      // Equal keys: srtbat decides, from the order the batch came in.
      for (unsigned e = 0; e < m; ++e) lead[e].lead = lead_of(e);  // by entry number now
      srtbat(P, 0, static_cast<int>(m) - 1, [&](uint16_t a, uint16_t b) {
        if (lead[a].lead != lead[b].lead) return lead[a].lead < lead[b].lead ? -1 : 1;
        return compare_bytes(key(a), key(b), kl);
      });
      return;
    }
  }
  for (unsigned x = 0; x < m; ++x) P[x] = lead[x].entry;
}

}  // namespace kb
