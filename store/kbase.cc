// The file table and node buffer pool of the keyed store: start-up (INTREE),
// opening and closing store files with their member indexes, virtual closing
// to keep the number of handles bounded, the positioned transfer every store
// byte passes through (with the test fault seam), node buffers with
// least-recently-used reuse and lazy write-back, and the fatal-error exit.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "store/isam.h"
#include "store/kbase.h"
#include "util/bytes.h"

// Number of the last failure. fail() sets it and a later success does not clear it by itself;
// INTREE, OPNFIL and CLSFIL reset it to 0, so after other calls it tells something only when the
// call reported a failure.
int uerr_cod = 0;

namespace kb {

Faults faults;
Store store;

// Records the code and hands it back, so that a caller can write "return fail(x)". Functions that
// return a pointer use the comma form "return fail(x), nullptr".
int fail(int code) {
  uerr_cod = code;
  return code;
}


// Ends the process and never returns, so callers need no path after it; tstfnm and lrubuf rely on
// that. The flush comes first so that the message is out before the exit starts.
void terr(int code) {
  std::printf("\nkbase fatal error #%d.", code);
  std::fflush(stdout);
  std::exit(kFatalExitStatus);
}

namespace {

// Counts down a fault ordinal; true when this operation is the one to fail.
bool hit(long& ordinal) {
  // An ordinal of 0 or less is disarmed. With 3, two operations pass (3 to 2, 2 to 1) and the
  // third fails (1 to 0); the counter then rests at 0, so a fault strikes once.
  if (ordinal <= 0) return false;
  return --ordinal == 0;
}

// File number in the upper half, node position in the lower: file 2, position 0x400 gives
// 0x0000000200000400. The inner cast to 32 bits keeps a negative number from spreading its sign
// over the key.
uint64_t buf_key(int fnum, uint32_t pos) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(fnum)) << 32) | pos;
}

// True for a slot that has a handle of its own. The further members of an index file share the
// handle of their first header and must not be picked, stamped or closed by themselves.
bool is_first(const FileControl& fc) {
  return !(fc.type() == kTypeIndex && fc.memberNo() > 0);
}

// Renumbers stamps from 1 keeping their order; used when the counter wraps.
template <typename Get>
uint16_t renormalise(size_t n, Get get) {
  // First pass: find the smallest stamp in use, then shift all stamps down so that it becomes 1.
  // Stamps 5, 9, 0, 7 become 1, 5, 0, 3 and the result is 5. Zero means "no stamp" and stays zero,
  // as does a null from get().
  uint16_t m = 0;
  for (size_t i = 0; i < n; ++i) {
    uint16_t* s = get(i);
    if (s && *s && (!m || *s < m)) m = *s;
  }
  uint16_t top = 0;
  for (size_t i = 0; i < n; ++i) {
    uint16_t* s = get(i);
    if (s && *s) {
      *s = static_cast<uint16_t>(*s - m + 1);
      top = std::max(top, *s);
    }
  }
  if (top == 0xFFFF) {
    // Stamps spread over the whole range: renumber by rank (by stamp, equal
    // stamps in table order) so the counter always gains room (otherwise
    // every use would wrap again).  A counting sort: a large pool wraps often.
    static std::vector<uint32_t> first;  // first rank of each stamp value
    first.assign(0x10000, 0);
    for (size_t i = 0; i < n; ++i) {
      uint16_t* s = get(i);
      if (s && *s) ++first[*s];
    }
    // Turns the counts into the number of stamps below each value. With stamps 1, 65535, 65535 the
    // entries for those two values become 0 and 1; the pass below then hands out ranks 1, 2 and 3,
    // and the counter goes on from 3.
    uint32_t rank = 0;
    for (uint32_t& c : first) {
      uint32_t k = c;
      c = rank;
      rank += k;
    }
    top = 0;
    for (size_t i = 0; i < n; ++i) {
      uint16_t* s = get(i);
      if (s && *s) {
        *s = static_cast<uint16_t>(++first[*s]);
        top = std::max(top, *s);
      }
    }
  }
  return top;
}

}  // namespace

namespace {

// Recency list of the buffers, by index: oldest (least recently used) at
// one end, newest at the other.  The links sit in one array of their own,
// small enough to stay in the processor's cache when the pool is large.
void lru_unlink(int i) {
  // Buffer i must be in the list: with both links at -1 it is taken for the sole entry, and the
  // two ends of the list are set to -1.
  LruLink& l = store.lru[i];
  if (l.older >= 0) store.lru[l.older].newer = l.newer;
  else store.lruOldest = l.newer;
  if (l.newer >= 0) store.lru[l.newer].older = l.older;
  else store.lruNewest = l.older;
  l.older = l.newer = -1;
}

// Buffer i must not be in the list. An empty list has both ends at -1, and the buffer then becomes
// oldest and newest at once.
void lru_push_newest(int i) {
  LruLink& l = store.lru[i];
  l.older = store.lruNewest;
  l.newer = -1;
  if (store.lruNewest >= 0) store.lru[store.lruNewest].newer = i;
  else store.lruOldest = i;
  store.lruNewest = i;
}

int index_of(const NodeBuffer* b) { return b->id; }

// Adds a buffer to the pool; nullptr when the pool is at its limit or memory
// is short (the oldest buffer is reused instead).
NodeBuffer* grow_pool() {
  if (store.bufs.size() >= store.poolLimit) return nullptr;
  try {
    // The steps that can run out of memory come in an order that can be undone: the link is added
    // before the buffer and taken back if the buffer cannot be added, so lru and bufs keep the
    // same length and one index serves both.
    store.bufIndex.reserve(store.bufs.size() + 1);
    NodeBuffer fresh;
    fresh.img.assign(node_bytes(), 0);
    fresh.id = static_cast<int>(store.bufs.size());
    store.lru.emplace_back();
    try {
      store.bufs.push_back(std::move(fresh));
    } catch (const std::bad_alloc&) {
      store.lru.pop_back();
      throw;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The pool is a deque, so adding at its end leaves pointers to the other buffers valid; callers
  // may hold such pointers while the pool grows.
  NodeBuffer* b = &store.bufs.back();
  lru_push_newest(b->id);
  return b;
}

}  // namespace

// --- node image memory ------------------------------------------------------

namespace {

constexpr size_t kChunk = size_t{2} << 20;  // one huge page
constexpr size_t kChunkHead = 64;           // live count and fill mark at the chunk's start

struct ChunkHead {
  size_t live;  // images handed out and not given back
  size_t fill;  // bytes handed out so far, head included
};

// Tells image_free whether an address lies in a chunk or came from operator new. A chunk stays
// listed until its last image is given back, also when it is no longer the one being filled.
std::vector<uintptr_t> chunks;  // starts of the chunks in use
ChunkHead* filling = nullptr;   // the chunk new images are cut from

// Under the address sanitizer a chunk is closed to access except for the
// images handed out, so that an overrun of an image is caught there too.
#if defined(__SANITIZE_ADDRESS__)
void close_bytes(const void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void open_bytes(const void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
void close_bytes(const void*, size_t) {}
void open_bytes(const void*, size_t) {}
#endif

// Maps one chunk aligned to its own size, which lets image_free find the head by masking an
// address. Returns nullptr when memory is short, and image_alloc then falls back to operator new.
ChunkHead* new_chunk() {
  void* m = mmap(nullptr, 2 * kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  uintptr_t raw = reinterpret_cast<uintptr_t>(m);
  // Twice the size is mapped because mmap aligns to pages only; a full aligned chunk always fits
  // in that. For raw 0x7f0000300000 the start is 0x7f0000400000, and 1 MiB is cut off at the front
  // and 1 MiB at the back.
  uintptr_t start = (raw + kChunk - 1) & ~(kChunk - 1);
  if (start > raw) munmap(m, start - raw);
  if (raw + 2 * kChunk > start + kChunk) munmap(reinterpret_cast<void*>(start + kChunk), raw + 2 * kChunk - (start + kChunk));
  madvise(reinterpret_cast<void*>(start), kChunk, MADV_HUGEPAGE);  // advice only: failure leaves ordinary pages
  try {
    chunks.push_back(start);
  } catch (const std::bad_alloc&) {
    munmap(reinterpret_cast<void*>(start), kChunk);
    return nullptr;
  }
  auto* h = reinterpret_cast<ChunkHead*>(start);
  h->live = 0;
  h->fill = kChunkHead;
  close_bytes(reinterpret_cast<uint8_t*>(start) + kChunkHead, kChunk - kChunkHead);
  return h;
}

}  // namespace

void* image_alloc(size_t bytes) {
  // Rounded up to whole 64-byte steps, so each image in a chunk starts on a 64-byte boundary: 100
  // bytes take 128. Images with a step above 128 KiB (a sixteenth of a chunk) go to operator new.
  size_t step = (bytes + 63) & ~size_t{63};
  if (store.hugeImages && step <= kChunk / 16) {
    // Space is only ever cut off the end of the chunk. An image given back leaves a gap that is
    // not handed out again; the memory returns when the whole chunk is empty.
    if (!filling || filling->fill + step > kChunk) filling = new_chunk();
    if (filling) {
      void* p = reinterpret_cast<uint8_t*>(filling) + filling->fill;
      filling->fill += step;
      ++filling->live;
      open_bytes(p, bytes);
      return p;
    }
  }
  return ::operator new(bytes);
}

void image_free(void* p, size_t bytes) {
  // Decides by address, not by store.hugeImages, since that switch may have changed after the
  // image was allocated. Memory from operator new never lies within a mapped chunk, so its masked
  // address is not in the list.
  uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(kChunk - 1);
  auto it = std::find(chunks.begin(), chunks.end(), start);
  if (it == chunks.end()) {
    ::operator delete(p);
    return;
  }
  close_bytes(p, bytes);
  auto* h = reinterpret_cast<ChunkHead*>(start);
  if (--h->live > 0) return;
  // The chunk being filled can run empty too. Without this reset the next image_alloc would write
  // to unmapped memory.
  if (h == filling) filling = nullptr;
  chunks.erase(it);
  munmap(reinterpret_cast<void*>(start), kChunk);
}

size_t node_bytes() { return 128u * static_cast<size_t>(store.nodeSectors) + kNodeSlack; }

// Changes how far the pool may grow and shrinks it at once if it is larger. The limit is held
// between the count given to INTREE and kMaxPoolBuffers. A pool started with fewer than
// kPoolGrowthFrom buffers has a fixed size, and the call does nothing.
int set_pool_limit(size_t buffers) {
  if (store.poolFloor < static_cast<size_t>(kPoolGrowthFrom)) return 0;
  buffers = std::max(std::min(buffers, kMaxPoolBuffers), store.poolFloor);
  while (store.bufs.size() > buffers) {
    // Only the last buffer can go, because a buffer's id is its index in bufs and lru. A pinned
    // one therefore ends the shrinking early; the pool then stays above the limit, and grow_pool
    // adds nothing until it is below it.
    NodeBuffer& b = store.bufs.back();
    if (b.pins > 0) break;
    if (b.fnum >= 0 && b.dirty) {
      if (int err = wrtnod(&b)) {
        // The node could not be written, so its buffer stays with its contents and the limit
        // settles at the present size.
        store.poolLimit = store.bufs.size();
        return err;
      }
    }
    free_buffer(&b);
    lru_unlink(b.id);
    store.bufs.pop_back();
    store.lru.pop_back();
  }
  store.poolLimit = buffers;
  store.hugeImages = buffers * node_bytes() > kPoolBudget;
  return 0;
}

void stamp_buffer(NodeBuffer* b) {
  // The counter is 16 bits wide. At 65535 the stamps are renumbered first, so that 0 is never
  // given out as the stamp of a used buffer.
  if (static_cast<uint16_t>(store.bufCounter + 1) == 0) {
    store.bufCounter = renormalise(store.bufs.size(), [](size_t i) { return &store.bufs[i].stamp; });
  }
  b->stamp = ++store.bufCounter;
  int i = index_of(b);
  // Reuse of buffers goes by this list: lrubuf starts at its oldest end and does not compare
  // stamps. The test saves relinking when the same buffer is used repeatedly.
  if (store.lruNewest != i) {
    lru_unlink(i);
    lru_push_newest(i);
  }
}

void stamp_file(FileControl* fc) {
  // Stamp 0 keeps vtclose from picking the file, so a file opened with KB_MODE_KEEPOPEN keeps its
  // handle.
  if (fc->mode() & KB_MODE_KEEPOPEN) {
    fc->stamp = 0;
    return;
  }
  if (static_cast<uint16_t>(store.fileCounter + 1) == 0) {
    store.fileCounter = renormalise(store.files.size(), [](size_t i) -> uint16_t* {
      FileControl& f = store.files[i];
      return is_first(f) ? &f.stamp : nullptr;
    });
  }
  fc->stamp = ++store.fileCounter;
}

// The slot whose handle, cache and position serve fc. Members follow their first header in the
// file table: slot 7 with member number 2 belongs to slot 5.
FileControl* owner(FileControl* fc) {
  if (fc->type() == kTypeIndex && fc->memberNo() > 0) return &store.files[fc->fileNumber - fc->memberNo()];
  return fc;
}

// --- handles ---------------------------------------------------------------

namespace {

// Opens the file of a slot, making room by virtually closing another file: once beforehand when
// the count is at the limit, and once more if the open itself fails. When there is nothing to
// close, the error of the open is returned; a second failure is reported as EMFILE.
int open_handle(FileControl* fc, platform::OpenMode how, bool keepOpen) {
  if (!keepOpen && store.openHandles >= store.handleLimit) vtclose();
  for (int attempt = 0; attempt < 2; ++attempt) {
    int err = hit(faults.openFailAt) ? EMFILE : fc->handle.open(fc->name, how);
    if (err == 0) {
      fc->cacheLen = 0;
      fc->freeBound = kFreeBoundUnknown;  // the space index may have changed while the file was closed
      fc->counted = !keepOpen;
      if (fc->counted) ++store.openHandles;
      fc->seekPos = 0;
      return 0;
    }
    if (attempt == 0 && !vtclose()) return err;
  }
  return EMFILE;
}

}  // namespace

int mbopen(FileControl* fc) {
  return open_handle(fc, platform::OpenMode::ReadWrite, (fc->mode() & KB_MODE_KEEPOPEN) != 0);
}

int mbcrat(FileControl* fc) {
  return open_handle(fc, platform::OpenMode::CreateTruncate, (fc->mode() & KB_MODE_KEEPOPEN) != 0);
}

int mbclos(FileControl* fc) {
  // The cached span must not outlive the handle: the file may change while it is closed, and
  // fileio looks in the cache before it looks at the handle.
  fc->cacheLen = 0;
  if (fc->cache.capacity() > kCacheSpan + 64) std::vector<uint8_t>().swap(fc->cache);  // a rebuild's span
  if (fc->counted) --store.openHandles;
  // Cleared so that a second mbclos on the same slot does not lower openHandles again.
  fc->counted = false;
  fc->seekPos = -1;
  return fc->handle.close();
}

// Closes and reopens the file under the same slot. Unlike open_handle it does not close another
// file on failure; the slot is then left without a handle and out of the count.
int mbsave(FileControl* fc) {
  // Must be read before mbclos, which clears the flag.
  bool keep = !fc->counted;
  mbclos(fc);
  int err = hit(faults.openFailAt) ? EMFILE : fc->handle.open(fc->name, platform::OpenMode::ReadWrite);
  if (err) return fail(KB_ERR_SAVE);
  fc->counted = !keep;
  if (fc->counted) ++store.openHandles;
  fc->seekPos = 0;
  return 0;
}

namespace {

constexpr unsigned kCacheBehind = 16;  // a read brings in bytes from this much before it (block headers)
constexpr unsigned kSmallWrite = 64;   // a write of at most this many bytes elsewhere becomes the span

bool cached_read(FileControl* o, uint32_t pos, void* buf, unsigned len) {
  // The whole range has to lie inside the span; a partial overlap counts as a miss. The sums are
  // 64 bits wide because a position near 4 GiB plus a length would wrap in 32.
  if (!o->cacheLen || pos < o->cachePos || static_cast<uint64_t>(pos) + len > static_cast<uint64_t>(o->cachePos) + o->cacheLen) {
    return false;
  }
  std::memcpy(buf, o->cache.data() + (pos - o->cachePos), len);
  o->seekPos = static_cast<int64_t>(pos) + len;
  return true;
}

// After a successful write: bytes the span holds take the new contents; a
// small write elsewhere becomes the span (a block header written is read
// back at once by the next step).
void write_through(FileControl* o, uint32_t pos, const void* buf, unsigned len) {
  uint64_t end = static_cast<uint64_t>(pos) + len;
  uint64_t cend = static_cast<uint64_t>(o->cachePos) + o->cacheLen;
  if (o->cacheLen && pos < cend && end > o->cachePos) {
    // Only the common part is copied. With a span of 100 bytes at 100, a write of 40 bytes at 180
    // updates the 20 bytes from 180 to 200; the rest lies outside the span and is not cached.
    uint64_t from = std::max<uint64_t>(pos, o->cachePos), to = std::min(end, cend);
    std::memcpy(o->cache.data() + (from - o->cachePos), static_cast<const uint8_t*>(buf) + (from - pos), to - from);
  } else if (len <= kSmallWrite && o->type() != kTypeIndex) {
    o->cache.resize(store.cacheSpan + kCacheBehind);
    std::memcpy(o->cache.data(), buf, len);
    o->cachePos = pos;
    o->cacheLen = len;
  }
}

}  // namespace

// Moves exactly len bytes or fails; a short transfer counts as an error. A member's request goes
// through its owner's handle, and len 0 stands for the record length in the header of fc itself.
// Small reads of non-index files are served from a span kept per file, which writes keep up to
// date.
int fileio(bool write, FileControl* fc, uint32_t pos, void* buf, unsigned len) {
  FileControl* o = owner(fc);
  if (len == 0) len = fc->g16(H_RECLEN);
  // Index files are left out, as their nodes have the buffer pool. The length bound ensures that a
  // read still fits the cache, which is cacheSpan plus the bytes taken from before it.
  bool cacheable = !write && len < store.cacheSpan && o->type() != kTypeIndex;
  if (cacheable && cached_read(o, pos, buf, len)) return 0;
  // The transfers carry their own position, so no seek is made; seekPos only decides whether this
  // step, with its fault and its check for an open handle, is taken. The value -1 never matches
  // and forces it.
  if (static_cast<int64_t>(pos) != o->seekPos) {
    if (hit(faults.seekFailAt) || !o->handle.is_open()) {
      o->seekPos = -1;
      return fail(KB_ERR_SEEK);
    }
    o->seekPos = pos;
  }
  size_t done = 0;
  int err;
  if (write) {
    if (hit(faults.writeFailAt)) {
      // With shortTransfer half of the data really reaches the file before the failure is
      // reported, which imitates a write cut off in the middle.
      if (faults.shortTransfer) o->handle.write_at(pos, buf, len / 2, &done);
      err = ENOSPC;
      done = 0;
    } else {
      err = o->handle.write_at(pos, buf, len, &done);
    }
  } else if (hit(faults.readFailAt)) {
    err = EIO;
  } else if (cacheable) {
    uint32_t from = pos >= kCacheBehind ? pos - kCacheBehind : 0;
    o->cache.resize(store.cacheSpan + kCacheBehind);
    size_t got = 0;
    err = o->handle.read_at(from, o->cache.data(), o->cache.size(), &got);
    // Coming up short is normal near the end of the file and is accepted if the requested bytes
    // are there. For 50 bytes at 1000 the read starts at 984 and must bring at least 66 bytes.
    if (!err && got >= (pos - from) + len) {
      o->cachePos = from;
      o->cacheLen = static_cast<unsigned>(got);
      std::memcpy(buf, o->cache.data() + (pos - from), len);
      done = len;
    } else {
      // The buffer has been overwritten by the failed read, so the old span is gone as well.
      o->cacheLen = 0;
    }
  } else {
    err = o->handle.read_at(pos, buf, len, &done);
  }
  if (err || done != len) {
    // After a failed write the file may hold old bytes, new bytes or a mixture, so the span can no
    // longer stand for it.
    if (write) o->cacheLen = 0;
    o->seekPos = -1;
    return fail(write ? KB_ERR_WRITE : KB_ERR_READ);
  }
  if (write) write_through(o, pos, buf, len);
  o->seekPos = static_cast<int64_t>(pos) + len;
  return 0;
}

FileView::~FileView() {
  if (map_) munmap(const_cast<uint8_t*>(map_), len_);
}

// Sets up reading through a memory map. The file's length is taken once here, and get() refuses
// anything past it, so bytes appended later are not seen. A closed or empty file is no error: the
// function returns 0 without mapping anything.
int FileView::open(FileControl* fc) {
  fc_ = fc;
  if (hit(faults.readFailAt)) return fail(KB_ERR_READ);
  FileControl* o = owner(fc);
  int64_t len = 0;
  if (!o->handle.is_open() || o->handle.length(&len) || len <= 0) return 0;
  fd_ = o->handle.fd();
  size_ = static_cast<uint64_t>(len);
  if (!move(0, 0)) fd_ = -1;  // cannot be mapped: reads go through fileio
  return 0;
}

// Replaces the mapped window by one that covers pos to end. The old window is unmapped first, so
// pointers that get() handed out from it become invalid.
bool FileView::move(uint64_t pos, uint64_t end) {
  if (map_) munmap(const_cast<uint8_t*>(map_), len_);
  map_ = nullptr;
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // A mapping must start on a page boundary: with 4096-byte pages, position 10000 maps from 8192.
  // The length is the usual window or more if the request needs it, but never past the end of the
  // file.
  uint64_t at = pos / page * page;
  uint64_t len = std::min<uint64_t>(std::max<uint64_t>(window_, end - at), size_ - at);
  void* m = mmap(nullptr, len, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, static_cast<off_t>(at));
  if (m == MAP_FAILED) return false;
  map_ = static_cast<const uint8_t*>(m);
  at_ = at;
  len_ = len;
  return true;
}

void FileView::ahead(uint32_t pos) {
  if (!map_) return;
  uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(pos) + kViewAhead, at_ + len_);
  // Starts where the last call stopped, so lines already asked for are not fetched again. Rounding
  // down to 64 cannot go below at_, which is page-aligned.
  for (uint64_t p = std::max<uint64_t>(std::max<uint64_t>(ahead_, pos), at_) & ~uint64_t{63}; p < to; p += 64) {
    __builtin_prefetch(map_ + (p - at_));
  }
  ahead_ = std::max(ahead_, to);
}

// Sets *out to the bytes, either inside the map or in buf. The caller must supply room for len
// bytes in buf, since any call may fall back to fileio, and should read through *out only. A
// pointer into the map holds until a later call moves the window.
int FileView::get(uint32_t pos, unsigned len, uint8_t* buf, const uint8_t** out) {
  if (fd_ < 0) {
    *out = buf;
    return fileio(false, fc_, pos, buf, len);
  }
  uint64_t end = static_cast<uint64_t>(pos) + len;
  if (end > size_) return fail(KB_ERR_READ);
  if (pos < at_ || end > at_ + len_) {
    if (!move(pos, end)) {
      // From here on the view stays on fileio and does not try to map again.
      fd_ = -1;
      *out = buf;
      return fileio(false, fc_, pos, buf, len);
    }
  }
  *out = map_ + (pos - at_);
  return 0;
}

// Reloads the header of the file and, for an index file, those of its members, which lie one after
// another from the start of the file: member m at kHeaderSize * m. On an error the headers read
// before it have already been replaced.
int redhdr(FileControl* fc) {
  FileControl* o = owner(fc);
  int err = fileio(false, o, 0, o->hdr, kHeaderSize);
  if (err) return err;
  if (o->type() == kTypeIndex) {
    unsigned members = o->g16(H_MEMBERS);
    for (unsigned m = 1; m <= members && m <= kMaxMembers; ++m) {
      size_t fn = static_cast<size_t>(o->fileNumber) + m;
      if (fn >= store.files.size()) return fail(KB_ERR_FILE_RANGE);
      err = fileio(false, o, kHeaderSize * m, store.files[fn].hdr, kHeaderSize);
      if (err) return err;
    }
  }
  return 0;
}

int wrthdr(FileControl* fc) {
  FileControl* o = owner(fc);
  // The first header and all member headers are joined and go out in one write, in the layout that
  // redhdr and OPNFIL read.
  std::vector<uint8_t> all(o->hdr, o->hdr + kHeaderSize);
  if (o->type() == kTypeIndex) {
    unsigned members = o->g16(H_MEMBERS);
    for (unsigned m = 1; m <= members; ++m) {
      const FileControl& mf = store.files[o->fileNumber + m];
      all.insert(all.end(), mf.hdr, mf.hdr + kHeaderSize);
    }
  }
  return fileio(true, o, 0, all.data(), static_cast<unsigned>(all.size()));
}

// Checks the first header of a file and returns the error without setting uerr_cod; OPNFIL does
// that after closing the handle. The first failing test decides the code.
int validate_header(const uint8_t* h, unsigned maxNode) {
  uint16_t type = util::get16(h + H_TYPE);
  if (type > 2) return KB_ERR_UNKNOWN_TYPE;
  if (util::get16(h + H_NODESIZE) > maxNode) return KB_ERR_NODE_TOO_LARGE;
  if (util::get16(h + H_VERSION) != kVersion) return KB_ERR_VERSION;
  if (util::get16(h + H_KEYLEN) > kMaxKey) return KB_ERR_MAXLEN;
  // Has to come before the general test of the update byte below, which would report this value as
  // KB_ERR_CORRUPT.
  if (h[H_UPDATE] == kUpdateCompacted) return KB_ERR_COMPACTED;
  if (util::get16(h + H_MEMBERS) > kMaxMembers || util::get16(h + H_MEMBERNO) > 0) return KB_ERR_MEMBER_INFO;
  // A nonzero update byte means that the file was not closed in order, since close_file writes 0
  // there last. Only index files may have members.
  if (h[H_UPDATE] != 0 || (type != kTypeIndex && util::get16(h + H_MEMBERS) > 0)) return KB_ERR_CORRUPT;
  if (h[H_KEYTYPE] == 2 || h[H_KEYTYPE] == 3) return KB_ERR_VARKEY_DISABLED;
  return 0;
}

// --- start and file table -----------------------------------------------

}  // namespace kb

using namespace kb;

int INTREE(int buffers, int files, int nodeSectors) {
  if (buffers < 3 || nodeSectors < 1 || files < 0) return fail(KB_ERR_BAD_PARAMETERS);
  if (store.started()) return fail(KB_ERR_STARTED);
  size_t nodeBytes = 128u * static_cast<size_t>(nodeSectors) + kNodeSlack;
  // 511 sectors make 65408 bytes, the largest multiple of 128 that fits the 16-bit node size of a
  // header. All buffers together may take at most 2 GiB.
  if (nodeSectors > 511 || static_cast<size_t>(buffers) * nodeBytes > (size_t{1} << 31)) return fail(KB_ERR_TOO_MUCH_SPACE);
  // The pool the caller asks for is allocated now; a growing pool adds its
  // further buffers when it needs them.
  size_t limit = static_cast<size_t>(buffers);
  // A large enough pool may grow to as many buffers as fit in kPoolBudget, though never beyond
  // kMaxPoolBuffers unless the caller asked for more. A smaller pool keeps the size it was given.
  if (buffers >= kPoolGrowthFrom) limit = std::max(limit, std::min(kPoolBudget / nodeBytes, kMaxPoolBuffers));
  try {
    store.files = std::vector<FileControl>(static_cast<size_t>(files));
    store.bufs = std::deque<NodeBuffer>(static_cast<size_t>(buffers));
    for (int i = 0; i < buffers; ++i) {
      // Uses the local size because store.nodeSectors, on which node_bytes() depends, is set only
      // after all allocations have succeeded.
      store.bufs[i].img.assign(nodeBytes, 0);
      store.bufs[i].id = i;
    }
    store.bufIndex.reset(limit);
    store.lru.assign(static_cast<size_t>(buffers), LruLink{});
  } catch (const std::bad_alloc&) {
    store = Store{};
    return fail(KB_ERR_TOO_MUCH_SPACE);
  }
  for (int i = 0; i < files; ++i) store.files[i].fileNumber = i;
  store.nodeSectors = static_cast<unsigned>(nodeSectors);
  store.bufCounter = store.fileCounter = 0;
  store.openHandles = 0;
  store.poolLimit = limit;
  store.poolFloor = static_cast<size_t>(buffers);
  store.lruOldest = store.lruNewest = -1;
  for (int i = 0; i < buffers; ++i) lru_push_newest(i);
  uerr_cod = 0;
  return 0;
}

namespace kb {

// Entry check for a file number, and the place where a virtually closed file comes back. Returns
// the slot asked for, which may be a member, while handle and stamp belong to its owner. A
// reserved slot ends in the fatal exit.
FileControl* tstfnm(int fileno) {
  if (!store.started()) return fail(KB_ERR_NOT_STARTED), nullptr;
  if (fileno < 0 || static_cast<size_t>(fileno) >= store.files.size()) return fail(KB_ERR_FILE_RANGE), nullptr;
  FileControl* fc = &store.files[fileno];
  switch (fc->state) {
    case SlotState::Free:
      return fail(KB_ERR_NOT_ACTIVE), nullptr;
    case SlotState::Active:
      stamp_file(owner(fc));
      return fc;
    case SlotState::VirtClosed: {
      FileControl* o = owner(fc);
      // May in turn close another file virtually. The headers stayed in memory when this one was
      // closed, so they are not read again.
      if (mbopen(o)) return fail(KB_ERR_REOPEN), nullptr;
      stamp_file(o);
      unsigned members = o->type() == kTypeIndex ? o->g16(H_MEMBERS) : 0;
      // The first header and its members change state together, as they share the one handle;
      // reserved slots go back to reserved.
      for (unsigned m = 0; m <= members; ++m) {
        FileControl& s = store.files[o->fileNumber + m];
        if (s.state == SlotState::VirtClosed) s.state = SlotState::Active;
        else if (s.state == SlotState::VirtClosedReserved) s.state = SlotState::Reserved;
      }
      return fc;
    }
    default:
      terr(KB_FATAL_SLOT_STATE);
  }
}

// Finds a buffer to load a node into: the oldest one that is neither pinned nor keep, or a new
// one. The result holds no node and is not in bufIndex. It returns nullptr when the old node could
// not be written; that node then stays in its buffer, still dirty.
NodeBuffer* lrubuf(NodeBuffer* keep) {
  NodeBuffer* best = nullptr;
  int i = store.lruOldest;
  for (; i >= 0; i = store.lru[i].newer) {
    NodeBuffer& b = store.bufs[i];
    if (&b == keep || b.pins > 0) continue;
    best = &b;
    break;
  }
  // A buffer that holds a node is kept while the pool may still grow.
  if ((!best || best->fnum >= 0)) {
    if (NodeBuffer* fresh = grow_pool()) return fresh;
  }
  if (!best) terr(KB_FATAL_NO_BUFFER);
  // The buffer after it is the next one to go: bring its descriptor towards
  // the processor meanwhile (a large pool has long left it behind in
  // memory).  Only the descriptor: reaching its image would mean waiting for
  // the descriptor now.
  int next = store.lru[best->id].newer;
  if (next >= 0) __builtin_prefetch(&store.bufs[next]);
  if (best->fnum >= 0 && best->dirty) {
    if (wrtnod(best)) return nullptr;
  }
  free_buffer(best);
  return best;
}

// Drops the node without writing it, so a changed one has to go through wrtnod first. The buffer
// keeps its place in the recency list.
void free_buffer(NodeBuffer* b) {
  if (b->fnum >= 0) store.bufIndex.erase(buf_key(b->fnum, b->pos));
  b->fnum = -1;
  b->dirty = false;
}

// Gives the buffer a new identity and keeps bufIndex in step. The image and the dirty flag are
// left alone; getnod clears the flag itself.
void assign_buffer(NodeBuffer* b, int fnum, uint32_t pos) {
  if (b->fnum >= 0) store.bufIndex.erase(buf_key(b->fnum, b->pos));
  b->fnum = fnum;
  b->pos = pos;
  store.bufIndex.put(buf_key(fnum, pos), b->id);
}

int wrtnod(NodeBuffer* b) {
  FileControl* ix = &store.files[b->fnum];
  // The image carries the number of the member it belongs to. A mismatch would put a node of one
  // index into another, so the process stops before anything is written.
  if (b->img[N_MEMBER] != ix->memberNo()) terr(KB_FATAL_WRITE_MEMBER);
  int err = fileio(true, ix, b->pos, b->img.data(), ix->g16(H_NODESIZE));
  if (err) return err;
  // Cleared only after success, so a node that failed to be written is tried again later.
  b->dirty = false;
  return 0;
}

// Looks only in the pool: it reads nothing from the file and leaves the recency order as it is,
// unlike getnod. Returns nullptr when the node is not held.
NodeBuffer* held_node(int fnum, uint32_t pos) {
  int held = store.bufIndex.find(buf_key(fnum, pos));
  return held >= 0 ? &store.bufs[held] : nullptr;
}

void prefetch_held(int fnum, uint32_t pos) { store.bufIndex.prefetch(buf_key(fnum, pos)); }

NodeBuffer* getnod(uint32_t pos, FileControl* ix) {
  if (pos == 0) terr(KB_FATAL_ZERO_NODE);
  int held = store.bufIndex.find(buf_key(ix->fileNumber, pos));
  if (held >= 0) {
    NodeBuffer* b = &store.bufs[held];
    stamp_buffer(b);
    return b;
  }
  // Checked before a buffer is taken, so a bad position does not push a good node out of the pool.
  if (int err = check_node_position(ix, pos)) return damaged(ix, err), nullptr;
  NodeBuffer* b = lrubuf(nullptr);
  if (!b) return nullptr;
  // rednod
  unsigned size = ix->g16(H_NODESIZE);
  if (fileio(false, ix, pos, b->img.data(), size)) return nullptr;
  std::memset(b->img.data() + size, 0, b->img.size() - size);
  if (int err = check_node(ix, *b)) return damaged(ix, err), nullptr;
  // The buffer enters bufIndex only after the node has been read and checked. On the failures
  // above it stays free, and a later getnod cannot find a bad image.
  assign_buffer(b, ix->fileNumber, pos);
  b->dirty = false;
  stamp_buffer(b);
  return b;
}

// Marks a node as changed and sets its entry count; nothing is written here. The write comes when
// lrubuf reuses the buffer, when set_pool_limit shrinks the pool or when close_file runs.
void putnod(NodeBuffer* b, int count) {
  if (count < 0) terr(KB_FATAL_PUT_NEGATIVE);
  stamp_buffer(b);
  b->dirty = true;
  b->set_count(count);
}

// Closes the file at fileno (first header) without the argument checks.
static int close_file(FileControl* fc) {
  unsigned members = fc->type() == kTypeIndex ? fc->g16(H_MEMBERS) : 0;
  int first = fc->fileNumber;
  if (fc->type() == kTypeIndex || fc->type() == kTypeVar) {
    // Changed nodes are written before the header with the cleared update byte, so the file is not
    // marked as closed while nodes are outstanding. If one fails, the function returns with the
    // file still open and its flag still set.
    for (auto& b : store.bufs) {
      if (b.fnum < first || b.fnum > first + static_cast<int>(members)) continue;
      if (b.dirty) {
        // A changed node in a file whose update byte is 0 breaks the rule that the flag is set
        // before any change, so the process stops.
        if (fc->hdr[H_UPDATE] == 0) terr(KB_FATAL_DIRTY_CLEAN_FILE);
        int err = wrtnod(&b);
        if (err) return err;
      }
      free_buffer(&b);
    }
  }
  for (unsigned m = 0; m <= members; ++m) {
    FileControl& s = store.files[first + m];
    if (s.state != SlotState::Reserved && s.state != SlotState::VirtClosedReserved) s.state = SlotState::Free;
    s.curLeaf = 0;
    s.curEntry = 0;
  }
  int err = 0;
  if (fc->damaged) {
    // Found damaged while open: the flag stays set so the next open rebuilds.
    fc->hdr[H_UPDATE] = kUpdateOpen;
    if (!(fc->mode() & KB_MODE_READONLY)) err = wrthdr(fc);
    fc->damaged = false;
  } else if (fc->hdr[H_UPDATE] != 0) {
    fc->hdr[H_UPDATE] = 0;
    err = wrthdr(fc);
  }
  // The handle is closed even if the header could not be written; the slots are free by then. The
  // header's error takes precedence over that of the close.
  int cerr = mbclos(fc);
  if (err) return fail(err);
  if (cerr) return fail(KB_ERR_CLOSE);
  return 0;
}

// Gives up the handle of the least recently used file that may be closed, and returns 1 if it did,
// otherwise 0. Files with locks, kept-open files and those with stamp 0 are passed over. The slot
// keeps its name and headers, from which tstfnm opens it again.
int vtclose() {
  FileControl* pick = nullptr;
  for (auto& f : store.files) {
    if (f.state != SlotState::Active || !is_first(f)) continue;
    if ((f.mode() & KB_MODE_KEEPOPEN) || f.lockCount != 0 || f.stamp == 0) continue;
    if (!pick || f.stamp <= pick->stamp) pick = &f;
  }
  if (!pick) return 0;
  unsigned members = pick->type() == kTypeIndex ? pick->g16(H_MEMBERS) : 0;
  std::vector<SlotState> before;
  // Saved because close_file sets the slots to Free; the loop at the end needs to know which of
  // them were only reserved.
  for (unsigned m = 0; m <= members; ++m) before.push_back(store.files[pick->fileNumber + m].state);
  if (close_file(pick)) return 0;
  pick->stamp = 0;
  for (unsigned m = 0; m <= members; ++m) {
    store.files[pick->fileNumber + m].state =
        before[m] == SlotState::Reserved ? SlotState::VirtClosedReserved : SlotState::VirtClosed;
  }
  return 1;
}

}  // namespace kb

// Opens a file into a free slot, with the members of an index file in the slots after it. Headers
// are read into local storage and checked in full before any is copied to the table, so a file
// that is refused leaves its slots free.
int OPNFIL(int fileno, const char* name, unsigned mode) {
  uerr_cod = 0;
  if (!store.started()) return fail(KB_ERR_NOT_STARTED);
  if (fileno < 0 || static_cast<size_t>(fileno) >= store.files.size()) return fail(KB_ERR_FILE_RANGE);
  FileControl* fc = &store.files[fileno];
  if (fc->state != SlotState::Free) return fail(KB_ERR_FILE_IN_USE);
  if ((mode & KB_MODE_READONLY) && (mode & KB_MODE_PLAIN)) mode &= ~KB_MODE_PLAIN;
  fc->name = name ? std::string(name).substr(0, 64) : std::string();
  fc->lockCount = 0;
  fc->s16(H_MODE, static_cast<uint16_t>(mode));
  fc->s16(H_TYPE, kTypeFixed);  // until the header is read: the slot is a first header
  if (mbopen(fc)) return fail(KB_ERR_OPEN);
  uint8_t hdr[kHeaderSize];
  std::vector<std::vector<uint8_t>> members;
  int err = fileio(false, fc, 0, hdr, kHeaderSize);
  if (!err && util::get16(hdr + H_TYPE) == kTypeIndex) {
    unsigned n = util::get16(hdr + H_MEMBERS);
    for (unsigned m = 1; m <= n && m <= kMaxMembers && !err; ++m) {
      members.emplace_back(kHeaderSize);
      err = fileio(false, fc, kHeaderSize * m, members.back().data(), kHeaderSize);
    }
  }
  if (!err) err = validate_header(hdr, store.maxNode());
  int64_t fileLen = 0;
  if (!err) err = fc->handle.length(&fileLen) ? 36 : check_headers(hdr, members, static_cast<uint64_t>(fileLen));
  if (!err) {
    for (auto& mh : members) {
      if (mh[H_KEYTYPE] == 2 || mh[H_KEYTYPE] == 3) err = KB_ERR_VARKEY_DISABLED;
    }
  }
  // File number 4 with 3 members takes slots 4 to 7 and needs a table of at least 8.
  if (!err && fileno + members.size() >= store.files.size()) err = KB_ERR_FILE_RANGE;
  if (!err) {
    for (size_t m = 1; m <= members.size(); ++m) {
      SlotState s = store.files[fileno + m].state;
      if (s != SlotState::Free && s != SlotState::Reserved) err = KB_ERR_FILE_IN_USE;
    }
  }
  if (err) {
    mbclos(fc);
    return fail(err);
  }
  std::memcpy(fc->hdr, hdr, kHeaderSize);
  fc->damaged = false;
  if (fc->type() == kTypeVar) mode |= KB_MODE_VARLEN;
  for (size_t m = 1; m <= members.size(); ++m) {
    FileControl& s = store.files[fileno + m];
    std::memcpy(s.hdr, members[m - 1].data(), kHeaderSize);
    s.state = SlotState::Active;
    s.lockCount = 0;
    s.curLeaf = 0;
    s.curEntry = 0;
    s.name = fc->name;
    // Members do no input or output of their own: owner() leads them to the handle of the first
    // header.
    s.handle.close();
    s.counted = false;
  }
  bool keepBefore = (fc->mode() & KB_MODE_KEEPOPEN) != 0;
  // After the copy above, fc->mode() is the mode stored in the file. The headers are written back
  // only if the caller's mode differs, and not at all for a read-only open.
  if (fc->mode() != mode) {
    fc->s16(H_MODE, static_cast<uint16_t>(mode));
    if (!(mode & KB_MODE_READONLY)) {
      err = wrthdr(fc);
      if (err) {
        for (size_t m = 1; m <= members.size(); ++m) store.files[fileno + m].state = SlotState::Free;
        mbclos(fc);
        return fail(err);
      }
    }
  }
  // The handle was counted by the caller's mode; keep the count in step.
  bool keepNow = (mode & KB_MODE_KEEPOPEN) != 0;
  if (keepBefore != keepNow) {
    if (fc->counted && keepNow) --store.openHandles, fc->counted = false;
    else if (!fc->counted && !keepNow) ++store.openHandles, fc->counted = true;
  }
  fc->fileNumber = fileno;
  fc->serialSeg = 0;
  // Set only here, after the last step that can fail, so that on the error paths the slot still
  // counts as free.
  fc->state = SlotState::Active;
  fc->curLeaf = 0;
  fc->curEntry = 0;
  stamp_file(fc);
  return 0;
}

// Closes a file by the number of its first header; a member's number is refused, because the
// handle is shared by all members.
int CLSFIL(int fileno, unsigned /*mode*/) {
  uerr_cod = 0;
  if (!store.started()) return fail(KB_ERR_NOT_STARTED);
  if (fileno < 0 || static_cast<size_t>(fileno) >= store.files.size()) return fail(KB_ERR_FILE_RANGE);
  FileControl* fc = &store.files[fileno];
  if (fc->state == SlotState::Free) return fail(KB_ERR_NOT_ACTIVE);
  if (!is_first(*fc)) return fail(KB_ERR_MEMBER_INFO);
  // A virtually closed file was written out and its handle closed by vtclose, so it is enough to
  // free the slots; the file is not opened again.
  if (fc->state == SlotState::VirtClosed) {
    unsigned members = fc->type() == kTypeIndex ? fc->g16(H_MEMBERS) : 0;
    for (unsigned m = 0; m <= members; ++m) {
      FileControl& s = store.files[fileno + m];
      if (s.state == SlotState::VirtClosed || s.state == SlotState::VirtClosedReserved) s.state = SlotState::Free;
    }
    fc->stamp = 0;
    return 0;
  }
  if (fc->state != SlotState::Active) return fail(KB_ERR_NOT_ACTIVE);
  int err = close_file(fc);
  if (!err) fc->stamp = 0;
  return err;
}
