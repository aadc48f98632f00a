// Buffers of the mail base taken from the tracking allocator, released when
// their owner goes out of scope.
#pragma once

#include <memory>

#include "config/memtrack.h"

namespace mailbase_detail {
struct TrackedFree {
  const char* module;
  void operator()(void* p) const { memFree(p, memSourceLine(module, 0)); }
};
}  // namespace mailbase_detail

template <typename T>
using Tracked = std::unique_ptr<T, mailbase_detail::TrackedFree>;

// A zeroed T from the tracking allocator (module and line tag the trace);
// empty on failure.
template <typename T>
Tracked<T> Tracked_New(const char* module, int line) {
  void* p = memCalloc(1, sizeof(T), memSourceLine(module, line));
  return Tracked<T>(static_cast<T*>(p), mailbase_detail::TrackedFree{module});
}
