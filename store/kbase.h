// Inside the keyed file store: the 64-byte header shared by every store file,
// the file table with one control per store file number, the node buffer
// pool, and the low-level steps (file validation, positioned transfers, node
// reads and write-back, file growth, the update-flag protocol) that the data
// file, index and ISAM layers and the rebuild are made of.
//
// Header of every store file (64 bytes at offset 0; index files repeat it as
// a member header at 64 x m for each further index m):
//
//   OFFSET SIZE FIELD           MEANING
//    0     2    version         always 0x0061
//    2     2    nodeSize        0 fixed data, 128/256 space-index node, index node size
//    4     2    recordLength    record length / minimum variable length / 0 for indexes
//    6     2    extentSize      growth increment (0xFFFF in member headers)
//    8     2    fileMode        mode bits (0xFFFF in member headers)
//   10     2    fileType        0 fixed data, 1 index, 2 variable data
//   12     4    reserved        0
//   16     1    updateFlag      0 clean, 0xFF changed since open, 0x63 compacted
//   17     1    keyType         key type of an index (0 for data files)
//   18     1    duplicateFlag   1 when the index takes equal values (1 for data files)
//   19     1    reserved        0
//   20     4    activeCount     active records of a fixed data file
//   24     4    freeHead        delete chain / free-node stack
//   28     4    logicalEnd      last byte in use (0xFFFFFFFF in member headers)
//   32     4    physicalEnd     last byte allocated (0xFFFFFFFF in member headers)
//   36     4    serialNumber    last serial number issued (data files)
//   40     4    rootNode        root of the index / space index
//   44     4    reserved        0
//   48     2    reserved        0
//   50     2    leafLimit       byte offset of a leaf's high key in the entry area
//   52     2    nodeRoom        nodeSize - 14
//   54     2    leafCapacity    entries a leaf may hold + 1
//   56     2    branchCapacity  entries a non-leaf node may hold
//   58     2    keyLength       key length of the index (6 for the space index)
//   60     2    memberCount     further indexes in the file (0xFFFF in member headers)
//   62     2    memberNumber    0 in the first header, m in member header m
//
// Life of a file slot:
//
//   free --OPNFIL/CREDAT/CREIDX--> active --vtclose--> virtually closed
//     ^                             |  ^                   |
//     +-----------CLSFIL------------+  +------tstfnm-------+
//   free --CREIDX--> reserved --CREMEM--> active   (further indexes)
//
// Life of a node buffer: free -> clean (rednod / new node) <-> dirty (putnod)
// -> written back when reused (lrubuf) or when its file closes (CLSFIL).
//
// Node buffer pool: the buffer count the store is started with is the
// smallest pool.  From kPoolGrowthFrom buffers on, the pool grows by one
// buffer whenever the least recently used buffer holds a node and another is
// needed, up to kPoolBudget bytes of node images, so that the nodes of one
// record add (four indexes and the space index, three or four levels each)
// and the upper levels of the indexes stay in memory.  While a rebuild loads
// an index the limit is kRebuildPoolBudget, and the pool shrinks back
// afterwards.  A pool started smaller stays exactly as large as asked.
// Buffers sit on a recency list (least recently used first) that every use
// moves in constant time; the use stamps follow the same order.  Which
// buffers are written back, and when, follows from that order exactly as
// with a pool of fixed size; only their number differs.
//
// Write ordering: (1) the first change after open sets updateFlag 0xFF on disk
// (tstupd) before any record, block header or node reaches the disk (only the
// 0xFF filler of file growth may precede it); (2) at close every dirty node is
// written before the headers that declare the file clean; so a killed run
// always leaves updateFlag 0xFF in a changed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/file.h"
#include "store/errors.h"
#include "store/params.h"
#include "util/bytes.h"

namespace kb {

// On-disk constants; these values are part of the file format and never change.
inline constexpr uint16_t kVersion = 0x0061;
inline constexpr uint8_t kUpdateClean = 0x00;
inline constexpr uint8_t kUpdateOpen = 0xFF;
inline constexpr uint8_t kUpdateCompacted = 0x63;
inline constexpr uint16_t kTypeFixed = 0;
inline constexpr uint16_t kTypeIndex = 1;
inline constexpr uint16_t kTypeVar = 2;
inline constexpr uint16_t kMarkActive = 0xFAFA;  // variable-length block: active record
inline constexpr uint16_t kMarkFree = 0xFDFD;    // free block
inline constexpr uint16_t kMarkNode = 0xFBFB;    // node of the space index
inline constexpr unsigned kHeaderSize = 64;
inline constexpr unsigned kNodeHeader = 14;
inline constexpr unsigned kMaxKey = 70;
inline constexpr unsigned kMaxMembers = 31;
inline constexpr unsigned kNodeSlack = 80;  // room past a node for one entry before its split
inline constexpr uint32_t kReleased = 0xFFFFFFFF;

// Header field offsets.
enum HeaderField : unsigned {
  H_VERSION = 0, H_NODESIZE = 2, H_RECLEN = 4, H_EXTENT = 6, H_MODE = 8, H_TYPE = 10,
  H_UPDATE = 16, H_KEYTYPE = 17, H_DUP = 18, H_ACTIVE = 20, H_FREE = 24, H_LEND = 28,
  H_PEND = 32, H_SERIAL = 36, H_ROOT = 40, H_LEAFLIMIT = 50, H_NODEROOM = 52,
  H_LEAFCAP = 54, H_BRANCHCAP = 56, H_KEYLEN = 58, H_MEMBERS = 60, H_MEMBERNO = 62,
};

// Node header field offsets (node image).
enum NodeField : unsigned {
  N_RIGHT = 0, N_LEFT = 4, N_COUNT = 8, N_USED = 10, N_LEAF = 12, N_MEMBER = 13,
};

enum class SlotState : uint8_t { Free, Active, Reserved, VirtClosed, VirtClosedReserved };

inline constexpr uint32_t kFreeBoundUnknown = 0xFFFFFFFF;

// One store file number.
struct FileControl {
  uint8_t hdr[kHeaderSize] = {};  // header image exactly as stored
  std::string name;               // as passed to open or create
  int64_t seekPos = 0;            // position after the last transfer, -1 after a failure
  uint32_t curLeaf = 0;           // key scan: current leaf (0 = none)
  int curEntry = 0;               // key scan: 1-based entry in that leaf
  int fileNumber = -1;
  uint16_t stamp = 0;             // recency of use; 0 keep-open / not in use
  uint16_t lockCount = 0;
  uint16_t serialSeg = 0;         // serial-number segment offset + 1 (ISAM layer)
  SlotState state = SlotState::Free;
  platform::File handle;          // closed for index members
  bool counted = false;           // handle counted against the handle limit
  bool damaged = false;           // damage found while open: closes with updateFlag 0xFF
  // Variable-length data file: no free block has more space than this (an
  // upper bound, kFreeBoundUnknown until a search of the space index fails;
  // raised by every block entered in the space index).  Memory only.
  uint32_t freeBound = kFreeBoundUnknown;
  // Read cache of a data file: one span of bytes as they are on the disk,
  // kept in step by every write and dropped when the handle closes.
  std::vector<uint8_t> cache;
  uint32_t cachePos = 0;
  unsigned cacheLen = 0;

  uint16_t g16(unsigned off) const { return util::get16(hdr + off); }
  uint32_t g32(unsigned off) const { return util::get32(hdr + off); }
  void s16(unsigned off, uint16_t v) { util::put16(hdr + off, v); }
  void s32(unsigned off, uint32_t v) { util::put32(hdr + off, v); }
  uint16_t type() const { return g16(H_TYPE); }
  uint16_t mode() const { return g16(H_MODE); }
  unsigned memberNo() const { return g16(H_MEMBERNO); }
};

// Memory of node images.  Images of a large pool come from 2 MB chunks
// that the kernel is asked to back with huge pages: a rebuild that holds a
// whole index in the pool reaches its nodes in random order, and with
// ordinary pages nearly every node touched costs an address-translation miss.
// Small pools take images from the ordinary heap.
void* image_alloc(size_t bytes);
void image_free(void* p, size_t bytes);
template <typename T>
struct ImageAllocator {
  using value_type = T;
  ImageAllocator() = default;
  template <typename U>
  ImageAllocator(const ImageAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(image_alloc(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { image_free(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const ImageAllocator<U>&) const { return true; }
};
using NodeImage = std::vector<uint8_t, ImageAllocator<uint8_t>>;

// One node buffer.
struct NodeBuffer {
  uint32_t pos = 0;
  int fnum = -1;       // file number of the index owning the node; -1 free
  uint16_t stamp = 0;
  bool dirty = false;
  int pins = 0;        // held by an operation in progress; never reused meanwhile
  int id = 0;          // place in the pool
  NodeImage img;  // node size + slack

  uint32_t right() const { return util::get32(img.data() + N_RIGHT); }
  uint32_t left() const { return util::get32(img.data() + N_LEFT); }
  int count() const { return static_cast<int16_t>(util::get16(img.data() + N_COUNT)); }
  unsigned used() const { return util::get16(img.data() + N_USED); }
  bool leaf() const { return img[N_LEAF] != 0; }
  void set_right(uint32_t v) { util::put32(img.data() + N_RIGHT, v); }
  void set_left(uint32_t v) { util::put32(img.data() + N_LEFT, v); }
  void set_count(int v) { util::put16(img.data() + N_COUNT, static_cast<uint16_t>(v)); }
  void set_used(unsigned v) { util::put16(img.data() + N_USED, static_cast<uint16_t>(v)); }
};

// Test seam: every store transfer, seek and open passes here; a test sets the
// ordinal (1 = the next one) of the operation that must fail.
struct Faults {
  long readFailAt = 0;
  long writeFailAt = 0;
  long seekFailAt = 0;
  long openFailAt = 0;
  bool shortTransfer = false;  // a failing read/write moves part of the bytes
  void reset() { *this = Faults{}; }
};
extern Faults faults;

// Which buffer holds the node at (file number, position): open addressing
// with linear probing, sized once for the whole pool.
class NodeMap {
 public:
  void reset(size_t buffers) {
    size_t cap = 16;
    while (cap < 2 * buffers) cap *= 2;
    slots_.assign(cap, Slot{});
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(cap));
  }
  // Keeps the table at most half full for this many buffers.
  void reserve(size_t buffers) {
    if (2 * buffers <= slots_.size()) return;
    std::vector<Slot> old;
    old.swap(slots_);
    reset(buffers);
    for (const Slot& e : old) {
      if (e.key != kEmpty) put(e.key, e.buf);
    }
  }
  void prefetch(uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(key)]);
  }
  int find(uint64_t key) const {
    if (slots_.empty()) return -1;
    for (size_t i = home(key);; i = next(i)) {
      if (slots_[i].key == key) return slots_[i].buf;
      if (slots_[i].key == kEmpty) return -1;
    }
  }
  void put(uint64_t key, int buf) {
    size_t i = home(key);
    while (slots_[i].key != kEmpty && slots_[i].key != key) i = next(i);
    slots_[i] = {key, buf};
  }
  void erase(uint64_t key) {
    if (slots_.empty()) return;
    size_t i = home(key);
    while (slots_[i].key != key) {
      if (slots_[i].key == kEmpty) return;
      i = next(i);
    }
    // Close the gap: move back every later entry of the run that may not
    // stay behind it.
    for (size_t j = next(i);; j = next(j)) {
      if (slots_[j].key == kEmpty) break;
      size_t h = home(slots_[j].key);
      bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (between) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
  }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Slot {
    uint64_t key = kEmpty;
    int buf = -1;
  };
  size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
  std::vector<Slot> slots_;
  unsigned shift_ = 60;
};

inline constexpr unsigned kCacheSpan = 4096;          // read span of a data file
inline constexpr unsigned kRebuildCacheSpan = 256 * 1024;  // ... while a rebuild walks it
inline constexpr int kPoolGrowthFrom = 8;             // smaller pools never grow
inline constexpr size_t kPoolBudget = size_t{8} << 20;  // node image bytes a growing pool may reach
// ... while a rebuild loads an index: enough to hold the whole index of a
// mail base of a million messages, so that its nodes are read and written once.
inline constexpr size_t kRebuildPoolBudget = size_t{128} << 20;
// A growing pool never passes this many buffers, so that their 16-bit use
// stamps, renumbered by rank when the counter wraps, keep room above them.
inline constexpr size_t kMaxPoolBuffers = 32768;

// Place of a buffer on the recency list: the buffer used before it and the
// one used after it (-1 none).
struct LruLink {
  int older = -1;
  int newer = -1;
};

// The whole store.
struct Store {
  std::vector<FileControl> files;
  std::deque<NodeBuffer> bufs;  // the pool (a deque: buffers never move as it grows)
  size_t poolLimit = 0;         // buffers the pool may grow to
  size_t poolFloor = 0;         // buffers the store was started with
  std::vector<LruLink> lru;     // recency list, one link per buffer
  int lruOldest = -1, lruNewest = -1;  // its ends
  NodeMap bufIndex;  // (fnum, pos) -> buffer
  unsigned nodeSectors = 0;
  uint16_t bufCounter = 0;
  uint16_t fileCounter = 0;
  int openHandles = 0;  // handles of files without the keep-open bit
  uint32_t lastSerial = 0;
  int handleLimit = 64;
  unsigned cacheSpan = kCacheSpan;  // bytes a small data-file read brings in
  bool hugeImages = false;  // new node images come from huge-page chunks (a large pool)
  // Bumped by every node allocated or released (a split, a join): until it
  // moves, no upper node, high key or link of any tree has changed.
  uint32_t treeChanges = 0;
  unsigned maxNode() const { return 128u * nodeSectors; }
  bool started() const { return !bufs.empty(); }
};
extern Store store;

// --- file table (kbase.cc) ---
[[noreturn]] void terr(int code);
FileControl* tstfnm(int fileno);             // nullptr with uerr_cod set
FileControl* owner(FileControl* fc);         // the control holding the handle
int fileio(bool write, FileControl* fc, uint32_t pos, void* buf, unsigned len);
int redhdr(FileControl* fc);
// A read-only view of a whole data file for a pass over all its records
// (the rebuild): the bytes come straight from a window of kViewWindow bytes
// mapped from the file, moved along as the pass goes, or, when the file
// cannot be mapped, through fileio into the caller's buffer.  Opening the
// view counts as one read for the fault seam.
inline constexpr size_t kViewWindow = size_t{16} << 20;
inline constexpr unsigned kViewAhead = 4096;
class FileView {
 public:
  explicit FileView(size_t window = kViewWindow) : window_(window) {}
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  ~FileView();
  int open(FileControl* fc);  // 0 or KB_ERR_READ
  // len bytes at pos: *out points at them (in the window or in buf, which
  // holds at least len bytes).  0, or KB_ERR_READ when they pass the end of
  // the file (as a short read).
  int get(uint32_t pos, unsigned len, uint8_t* buf, const uint8_t** out);
  // Brings the bytes from pos to kViewAhead past it towards the processor
  // (a pass going forwards calls it at each record; each line once).
  void ahead(uint32_t pos);

 private:
  bool move(uint64_t pos, uint64_t end);  // maps a window from the page of pos on, past end
  size_t window_;
  FileControl* fc_ = nullptr;
  int fd_ = -1;        // -1: no mapping, reads through fileio
  uint64_t size_ = 0;  // file length
  const uint8_t* map_ = nullptr;
  uint64_t at_ = 0, len_ = 0;  // file bytes the window holds
  uint64_t ahead_ = 0;         // bytes up to here are on their way
};
int wrthdr(FileControl* fc);
int mbopen(FileControl* fc);
int mbcrat(FileControl* fc);
int mbclos(FileControl* fc);
int mbsave(FileControl* fc);
int vtclose();
void stamp_file(FileControl* fc);
int validate_header(const uint8_t* hdr, unsigned maxNode);

// --- bounds on headers and nodes read from disk (bounds.cc) ---
// Headers of a file being opened (first header, member headers of an index)
// against each other and the file length: 0, 13, 14 or 52.
int check_headers(const uint8_t* first, const std::vector<std::vector<uint8_t>>& members, uint64_t fileLen);
// A node position of the index (or space index) at ix: 0 or 30.
int check_node_position(FileControl* ix, uint32_t pos);
// A node just read for ix: 0, or 211 (count, bytes used, leaf flag), 231
// (member number), 232/233 (compressed entries).
int check_node(FileControl* ix, const NodeBuffer& b);
uint32_t first_node(unsigned nodeSize, unsigned memberCount);
// Marks the file holding fc as damaged (updateFlag 0xFF on disk at once and
// kept at close), so that its next open fails with 14 and leads to the
// rebuild.  damaged() also sets uerr_cod to code and returns it.
void mark_damaged(FileControl* fc);
int damaged(FileControl* fc, int code);

// --- node buffers (kbase.cc) ---
NodeBuffer* getnod(uint32_t pos, FileControl* ix);
// The buffer holding the node at pos of file number fnum, or nullptr; a look
// only: no read, and the buffer's place in the recency order stays.
NodeBuffer* held_node(int fnum, uint32_t pos);
// Brings the place where held_node looks up (fnum, pos) towards the processor.
void prefetch_held(int fnum, uint32_t pos);
NodeBuffer* lrubuf(NodeBuffer* keep);
int wrtnod(NodeBuffer* b);
void putnod(NodeBuffer* b, int count);
void stamp_buffer(NodeBuffer* b);
void assign_buffer(NodeBuffer* b, int fnum, uint32_t pos);
void free_buffer(NodeBuffer* b);
// Node image bytes of one buffer.
size_t node_bytes();
// Sets how many buffers a growing pool may hold (a pool started below
// kPoolGrowthFrom keeps its size); above a lower limit the buffers are given
// up, dirty ones written back first.  0, or the error of a failed write-back
// (the pool then stays larger).
int set_pool_limit(size_t buffers);

// Keeps a buffer from being reused while an operation holds it.
class Pin {
 public:
  explicit Pin(NodeBuffer* b) : b_(b) { if (b_) ++b_->pins; }
  ~Pin() { if (b_) --b_->pins; }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  NodeBuffer* get() const { return b_; }
  NodeBuffer* operator->() const { return b_; }
 private:
  NodeBuffer* b_;
};

// --- data files (datfile.cc) ---
uint32_t extfil(FileControl* fc, uint32_t length);
int tstupd(FileControl* fc);
int tstrec(FileControl* fc, uint32_t pos);
int chkredf(FileControl* fc);
uint32_t first_record(unsigned recordLength);

// --- variable-length blocks (varfile.cc) ---
int getvhdr(FileControl* fc, uint32_t pos, uint8_t* hdr6);
int putvhdr(FileControl* fc, uint32_t pos, const uint8_t* hdr6);
int frmlkey(uint8_t* key, unsigned length, uint32_t pos);
int retvrec(FileControl* fc, uint32_t pos);
// A new block for a record of length bytes (NEWVREC).  With deferHeader, a
// block taken from the end of the file gets no header yet: *atEnd is set and
// the caller either writes the whole block with putvblock or gives the space
// back with unextend(fc, *oldEnd).
uint32_t newvrec(FileControl* fc, unsigned length, bool deferHeader, bool* atEnd, uint32_t* oldEnd);
// Writes the block at pos whole: its header (active, space = used = length)
// and the record, in one transfer.
int putvblock(FileControl* fc, uint32_t pos, const void* record, unsigned length);
void unextend(FileControl* fc, uint32_t oldEnd);
// Grows the block at pos (hdr6: its header as read) in place to hold length
// bytes by absorbing the free block that directly follows it, whose key
// leaves the space index.  0 with *grown telling whether it was done (the
// block then has its new spaceLength, also in hdr6), or the error:
// KB_ERR_FREE_SPACE when the free block's key cannot leave the space index.
int grow_vblock(FileControl* fc, uint32_t pos, uint8_t* hdr6, unsigned length, bool* grown);

// --- capacities of an index (tree.cc) ---
struct Capacities {
  unsigned nodeRoom, branchCapacity, leafCapacity, leafLimit;
};
Capacities capacities(unsigned nodeSize, unsigned keyLength, unsigned keyType, bool dup);
int compar(unsigned keyType, const uint8_t* a, const uint8_t* b, unsigned len);

// Sets uerr_cod and returns it.
int fail(int code);

}  // namespace kb
