// The rebuild of a data file and its index file (RBLIFIL, declared in
// isam.h): the data file's header is rewritten from the caller's
// definitions, its delete chain or free-space structure re-derived from the
// record marks, and the index file recreated and loaded from the records in
// sorted batches.  This header holds what the rebuild shares with its
// callers and tests beyond RBLIFIL itself: the console seam through which it
// reports rejected duplicates and waits for RETURN, and its batch geometry.
#pragma once

#include <functional>
#include <string>

namespace kb {

// Where the rebuild's messages go and how it waits for RETURN.  The default
// writes to standard output and reads one line of standard input: waiting
// without limit when standard output is a terminal, otherwise taking only a
// line that is already there (so a run without a terminal never hangs).
struct RebuildConsole {
  std::function<void(const std::string&)> print;
  std::function<void()> waitReturn;
};
// Installs a console; empty members fall back to the default.  Returns the
// console that was installed before.
RebuildConsole set_rebuild_console(RebuildConsole console);

// What the last rebuild could not recover from its data file: damaged or
// cut-short records (each counted once) and the bytes they held.
struct RebuildLoss {
  uint32_t records = 0;
  uint64_t bytes = 0;
};
RebuildLoss last_rebuild_loss();

// Test seam: when false, the rebuild adds every key by a descent from the
// root instead of along descents made ahead; the files must not differ.
extern bool rebuild_looks_ahead;

// Bytes of the sort area and the number of entries one batch holds for an
// index of key length k (positions, order array and keys side by side).
inline constexpr unsigned kSortArea = 16000;
inline constexpr unsigned batch_capacity(unsigned k) { return kSortArea / (k + 6) - 1; }

}  // namespace kb
