// The store checker: an independent reading of the file formats (headers,
// nodes, compressed entries, records, blocks) that verifies every tree level
// by level (order within and across nodes, links both ways, separators equal
// to the highest key below them, high keys), that every node is reachable
// exactly once from a root or the free-node stack, the delete chain, the
// block chain, that the space index holds exactly the free blocks and that
// index entries point at active records.
#include "store/check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "platform/file.h"
#include "util/bytes.h"

namespace kb {

namespace {

// Checks a data file and its index file by decoding their bytes and collecting the problems found
// as text. check_files has check_data read the data file first, which yields the set of active
// record positions; check_index then walks the member trees and compares their entries with that
// set and, given a definition, with keys formed from the records. Both work through Checker, whose
// tree and free_stack put visited nodes into one set per file, so that a node reached twice shows
// up. The trees come before the free stack, and the search for unreached nodes comes after both.
struct Reader {
  platform::File f;
  int64_t length = 0;
  bool read(uint64_t pos, void* buf, size_t len) {
    size_t done = 0;
    // Tested against the real file length first, since positions come from the file itself and may
    // point anywhere.
    if (pos + len > static_cast<uint64_t>(length)) return false;
    return f.read_at(static_cast<int64_t>(pos), buf, len, &done) == 0 && done == len;
  }
};

// A raw 64-byte header, used for a data file, an index file and an index member alike; fields are
// addressed by byte offset.
struct Hdr {
  uint8_t b[64];
  uint16_t g16(unsigned o) const { return util::get16(b + o); }
  uint32_t g32(unsigned o) const { return util::get32(b + o); }
};

// kl is the full key length, including the 4-byte record position that ends a key when dup is set.
// In kt, bit 4 means entries carry a lead count and bit 8 a pad count.
struct IndexParams {
  unsigned kl, kt, nodeSize, leafLimit, nodeRoom, member;
  bool dup;
};

// ptr is a child node in a non-leaf and a record in a leaf; in a leaf with duplicates it is 0,
// because there the key's last four bytes name the record.
struct Entry {
  uint32_t ptr;
  std::vector<uint8_t> key;
};

// Both keys must have the same length, as only the length of a is used. Key type 1 compares from
// the last byte down: bytes 0,1 (256) rank above 255,0 (255). Other types compare from the first
// byte, and bit 0x10 has no influence on the order.
int cmpkey(unsigned kt, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = a.size();
  if ((kt & ~0x10u) == 1) {
    for (size_t i = n; i-- > 0;) {
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
  }
  int r = std::memcmp(a.data(), b.data(), n);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Prints decimal digits; 16 characters are enough for the ten digits of the largest 32-bit value.
std::string hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%u", v);
  return s;
}

class Checker {
 public:
  Checker(CheckReport* r, std::string file) : r_(r), file_(std::move(file)) {}

  void problem(uint32_t pos, const std::string& what) {
    // Problems past the 200th are dropped, which bounds the report for a badly damaged file; the
    // checks themselves go on.
    if (r_->problems.size() < 200) r_->problems.push_back(file_ + " @" + hex(pos) + ": " + what);
  }

  // Decodes the entries of a node image; false when the bytes are inconsistent.
  bool decode(const IndexParams& p, const std::vector<uint8_t>& img, uint32_t pos, std::vector<Entry>* out) {
    int count = static_cast<int16_t>(util::get16(img.data() + 8));
    unsigned used = util::get16(img.data() + 10);
    bool leaf = img[12] != 0;
    bool ptr = !leaf || !p.dup;
    bool lc = (p.kt & 4) != 0, tc = (p.kt & 8) != 0;
    unsigned c = p.dup ? p.kl - 4 : p.kl;
    // The limit is at most nodeRoom once sane_params has passed, so entries kept within the used
    // bytes also stay inside the image.
    unsigned limit = leaf ? p.leafLimit : p.nodeRoom;
    if (count < 0) return problem(pos, "negative key count"), false;
    if (used > limit) return problem(pos, "bytes used " + hex(used) + " above limit"), false;
    unsigned off = 14;
    std::vector<uint8_t> prev(p.kl, 0);
    for (int i = 0; i < count; ++i) {
      Entry e;
      // Covers the pointer and count bytes about to be read; the key bytes get their own test
      // below, once their number is known.
      if (off + (ptr ? 4 : 0) + (lc ? 1 : 0) + (tc ? 1 : 0) > 14 + used) return problem(pos, "entry past bytes used"), false;
      e.ptr = ptr ? util::get32(img.data() + off) : 0;
      if (ptr) off += 4;
      unsigned lead = lc ? img[off++] : 0;
      unsigned pad = tc ? img[off++] : 0;
      // The first entry has no predecessor to share bytes with, so its lead must be 0; this also
      // keeps the zero-filled initial prev out of any key.
      if (lead + pad > c || (i == 0 && lead)) return problem(pos, "bad compression counts"), false;
      // With kl 10 and duplicates c is 6; lead 2 and pad 1 then leave 3 key bytes, and the 4-byte
      // suffix makes 7 stored bytes. The key is rebuilt as 2 bytes of the previous key, the 3
      // stored ones, 1 blank and the suffix.
      unsigned stored = c - lead - pad + (p.dup ? 4 : 0);
      if (off + stored > 14 + used) return problem(pos, "entry past bytes used"), false;
      e.key.assign(prev.begin(), prev.begin() + lead);
      e.key.insert(e.key.end(), img.begin() + off, img.begin() + off + (c - lead - pad));
      e.key.insert(e.key.end(), pad, ' ');
      if (p.dup) e.key.insert(e.key.end(), img.begin() + off + (c - lead - pad), img.begin() + off + stored);
      off += stored;
      prev = e.key;
      out->push_back(std::move(e));
    }
    if (off != 14 + used) return problem(pos, "bytes used " + hex(used) + " but entries take " + hex(off - 14)), false;
    return true;
  }

  // Walks one tree; nodes maps node positions to their owner for the
  // "referenced once" test.  Returns the record positions of the leaves.
  std::vector<uint32_t> tree(Reader& rd, const IndexParams& p, uint32_t root, uint32_t first, uint32_t lend,
                             bool var, std::set<uint32_t>* seen, TreeStats* st,
                             std::vector<std::vector<uint8_t>>* leafKeys) {
    // Problems that leave the links or entries unusable end the walk, and the positions gathered
    // so far are returned; others are noted and the walk goes on.
    std::vector<uint32_t> recs;
    if (!root) return recs;
    std::vector<uint32_t> level{root};
    std::vector<uint8_t> ff(p.kl, 0xFF);
    double used = 0, room = 0;
    bool expectLeaf = false;
    for (unsigned depth = 0; !level.empty(); ++depth) {
      if (depth > 12) return problem(root, "tree deeper than 12 levels"), recs;
      st->depth = depth + 1;
      // The level is the chain of right links from its leftmost node; the
      // parent level's children must be exactly this chain.
      // A chain longer than the nodes the file can hold runs in a cycle (or
      // through nodes that overlap).
      const uint64_t maxNodes = lend >= first && p.nodeSize ? (uint64_t{lend} - first) / p.nodeSize + 1 : 1;
      std::vector<uint32_t> chain;
      for (uint32_t pos = level.front(); pos; ) {
        if (chain.size() >= maxNodes) {
          problem(level.front(), "chain of right links longer than the file holds nodes");
          return recs;
        }
        chain.push_back(pos);
        std::vector<uint8_t> img(p.nodeSize);
        if (!valid_node(p, pos, first, lend, var) || !rd.read(pos, img.data(), p.nodeSize)) {
          problem(pos, "unreadable node");
          return recs;
        }
        pos = util::get32(img.data());
      }
      // Compares order as well as content, so a child skipped, repeated or swapped in the parents
      // is caught before the nodes are decoded.
      if (chain != level) {
        problem(level.front(), "children of the level above differ from the chain of right links");
        return recs;
      }
      std::vector<uint32_t> next;
      std::vector<uint8_t> prevKey;
      uint32_t prevLeaf = 0;
      for (size_t ni = 0; ni < chain.size(); ++ni) {
        uint32_t pos = chain[ni];
        // The set is shared by the trees of one file, so this also catches a node that belongs to
        // another index.
        if (!seen->insert(pos).second) return problem(pos, "node referenced twice"), recs;
        std::vector<uint8_t> img(p.nodeSize);
        // The result needs no test, as the same read succeeded while the chain was followed.
        rd.read(pos, img.data(), p.nodeSize);
        ++st->nodes;
        bool leaf = img[12] != 0;
        if (img[13] != p.member) problem(pos, "member number " + hex(img[13]) + ", expected " + hex(p.member));
        // The leftmost node decides whether this is the leaf level; the rest must agree with it.
        if (ni == 0) expectLeaf = leaf;
        if (leaf != expectLeaf) return problem(pos, "leaf flag differs within a level"), recs;
        std::vector<Entry> es;
        if (!decode(p, img, pos, &es)) return recs;
        used += util::get16(img.data() + 10);
        room += leaf ? p.leafLimit : p.nodeRoom;
        for (const Entry& e : es) {
          // Equal keys count as out of order too: in an index with duplicates the position suffix
          // makes equal values differ. prevKey carries over from node to node, so the order is
          // also tested across node borders.
          if (!prevKey.empty() && cmpkey(p.kt, prevKey, e.key) >= 0) problem(pos, "keys out of order");
          prevKey = e.key;
        }
        bool rightmost = ni + 1 == chain.size();
        if (leaf) {
          // The high key sits right behind the leafLimit bytes for entries; sane_params has made
          // sure that it fits inside the node.
          std::vector<uint8_t> high(img.begin() + 14 + p.leafLimit, img.begin() + 14 + p.leafLimit + p.kl);
          if (!es.empty() && cmpkey(p.kt, es.back().key, high) > 0) problem(pos, "key above the leaf's high key");
          if (rightmost && high != ff) problem(pos, "rightmost leaf's high key is not all 0xFF");
          // prevLeaf starts at 0, so the leftmost leaf must have a left link of 0.
          if (util::get32(img.data() + 4) != prevLeaf) problem(pos, "left link does not name the previous leaf");
          prevLeaf = pos;
          // Later leaves hold only keys above this high key.
          prevKey = high;
          highs_[pos] = high;
          for (const Entry& e : es) {
            // The suffix is stored with its high byte first, unlike the pointer, so that a
            // comparison byte by byte follows the numeric order of the positions.
            recs.push_back(p.dup ? util::get32be(e.key.data() + p.kl - 4) : e.ptr);
            if (leafKeys) leafKeys->push_back(e.key);
          }
          st->entries += es.size();
        } else {
          if (util::get32(img.data() + 4) != 0) problem(pos, "non-leaf node with a left link");
          if (es.empty()) problem(pos, "empty non-leaf node");
          if (rightmost && !es.empty() && es.back().key != ff) problem(pos, "rightmost non-leaf node's last key is not all 0xFF");
          for (const Entry& e : es) {
            next.push_back(e.ptr);
            // Kept until the next pass, when the child itself is read and its highest key is
            // known.
            sep_[e.ptr] = e.key;
          }
          lasts_[pos] = es.empty() ? std::vector<uint8_t>() : es.back().key;
        }
      }
      // Separators in the level above equal the highest key of their child.
      for (uint32_t pos : chain) {
        auto s = sep_.find(pos);
        // The root has no parent and so no separator.
        if (s == sep_.end()) continue;
        const std::vector<uint8_t>& have = expectLeaf ? highs_[pos] : lasts_[pos];
        if (have != s->second) problem(pos, "separator in parent differs from the node's highest key");
      }
      if (expectLeaf) {
        if (!next.empty()) problem(root, "leaf level has children");
        break;
      }
      level = next;
    }
    // Bytes used over bytes available, taken over leaf and non-leaf nodes together; a walk that
    // ended early does not get here.
    st->fill = room > 0 ? used / room : 0;
    return recs;
  }

  // The 64-bit sum keeps a position near the top of the 32-bit range from wrapping and passing the
  // test. Nodes of a space index lie in blocks of varying size, so only those of an index file
  // must fall on a multiple of the node size from first.
  bool valid_node(const IndexParams& p, uint32_t pos, uint32_t first, uint32_t lend, bool var) {
    if (pos < first || static_cast<uint64_t>(pos) + p.nodeSize - 1 > lend) return false;
    if (!var && (pos - first) % p.nodeSize != 0) return false;
    return true;
  }

  // Walks a free-node stack.
  uint64_t free_stack(Reader& rd, const IndexParams& p, uint32_t head, uint32_t first, uint32_t lend, bool var,
                      std::set<uint32_t>* seen) {
    uint64_t n = 0;
    for (uint32_t pos = head; pos; ++n) {
      if (!valid_node(p, pos, first, lend, var)) return problem(pos, "free-node stack leaves the file"), n;
      if (!seen->insert(pos).second) return problem(pos, "free node also in use or listed twice"), n;
      uint8_t h[14];
      if (!rd.read(pos, h, 14)) return problem(pos, "unreadable free node"), n;
      // A wrong mark or count is only noted, since the link can still be followed.
      if (util::get32(h + 4) != 0xFFFFFFFF) problem(pos, "free node without the released mark");
      if (util::get16(h + 8) != 0 || util::get16(h + 10) != 0 || h[13] != 0) {
        problem(pos, "free node with a non-zero key count, bytes used or member number");
      }
      pos = util::get32(h);
    }
    return n;
  }

 private:
  CheckReport* r_;
  std::string file_;
  // All three are keyed by node position: the parent's key for a child, the high key of a leaf and
  // the last key of a non-leaf node.
  std::map<uint32_t, std::vector<uint8_t>> sep_, highs_, lasts_;
};

IndexParams params_of(const Hdr& h) {
  IndexParams p{};
  p.kl = h.g16(58);
  p.kt = h.b[17];
  p.dup = h.b[18] != 0;
  p.nodeSize = h.g16(2);
  p.leafLimit = h.g16(50);
  p.nodeRoom = h.g16(52);
  p.member = h.g16(62);
  return p;
}

// Establishes what decode and tree rely on: a node image holds its 14-byte header, the entries and
// the leaf's high key, and a key with duplicates is longer than its 4-byte suffix, so that kl - 4
// cannot reach 0.
bool sane_params(const IndexParams& p) {
  return p.kl > 0 && p.kl <= 70 && p.nodeSize >= 64 && p.nodeRoom + 14 == p.nodeSize &&
         p.leafLimit + p.kl <= p.nodeRoom && (!p.dup || p.kl > 4);
}

bool check_data(Checker& dc, Reader& dat, const Hdr& dh, CheckReport* rp, std::set<uint32_t>* activep);
void check_index(const std::string& idxName, bool haveData, const std::set<uint32_t>& active, CheckReport* rp,
                 const CheckFileDef* def, Reader* dat, const Hdr& dh);

// The fixed part of the record at pos (zero-filled past a short record).
std::vector<uint8_t> fixed_part(Reader& dat, const Hdr& dh, uint32_t pos, unsigned len) {
  std::vector<uint8_t> rec(len, 0);
  unsigned have = len;
  if (dh.g16(10) == 2) {
    uint8_t h[6];
    // In a file of variable records, pos names the data, and the 6-byte block header in front of
    // it holds the used length at offset 4.
    if (!dat.read(pos - 6, h, 6)) return {};
    have = std::min<unsigned>(len, util::get16(h + 4));
  }
  if (!dat.read(pos, rec.data(), have)) return {};
  return rec;
}

// The key a definition forms from a record (without the position suffix of
// an index with duplicates); empty for a null key.
std::vector<uint8_t> form(const CheckIndexDef& d, const std::vector<uint8_t>& rec) {
  std::vector<uint8_t> key;
  for (const CheckSegment& s : d.segments) {
    for (unsigned i = 0; i < s.length; ++i) {
      // Mode 1 takes the segment backwards: offset 4 and length 4 give bytes 7, 6, 5, 4.
      unsigned at = (s.mode & 0x0F) == 1 ? s.offset + s.length - 1 - i : s.offset + i;
      uint8_t c = at < rec.size() ? rec[at] : 0;
      if ((s.mode & 0x0F) == 2 && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
      // Complementing comes after the change to upper case, so with mode 0x12 an 'a' becomes 0x41
      // and then 0xBE.
      if (s.mode & 0x10) c = static_cast<uint8_t>(~c);
      key.push_back(c);
    }
  }
  // The key is compared with emptyChar in its final form, after reversal, upper case and
  // complement.
  if (d.nullKey) {
    bool empty = true;
    for (uint8_t c : key) empty = empty && c == d.emptyChar;
    if (empty) return {};
  }
  return key;
}

}  // namespace

std::string CheckReport::text() const {
  std::ostringstream o;
  o << "records " << records << ", free slots " << freeSlots << ", free bytes " << freeBytes << "\n";
  if (spaceIndex.nodes) {
    o << "space index: entries " << spaceIndex.entries << ", depth " << spaceIndex.depth << ", nodes "
      << spaceIndex.nodes << ", free nodes " << spaceFreeNodes << "\n";
  }
  for (const TreeStats& t : indexes) {
    // Adding 0.5 rounds to the nearest whole per cent: 0.876 prints as 88.
    o << "index " << t.member << ": entries " << t.entries << ", depth " << t.depth << ", nodes " << t.nodes
      << ", fill " << static_cast<int>(t.fill * 100 + 0.5) << "%\n";
  }
  if (!indexes.empty()) o << "free nodes " << freeNodes << "\n";
  for (const std::string& p : problems) o << "PROBLEM " << p << "\n";
  return o.str();
}

CheckReport check_files(const std::string& base, const CheckFileDef* def) {
  CheckReport r;
  std::string datName = base + ".dat", idxName = base + ".idx";
  Checker dc(&r, datName);
  Reader dat;
  std::set<uint32_t> active;  // active record positions, for the index entries
  // Stays false when the data file cannot be interpreted. The index trees are still walked then,
  // but their entries are not held against records, and dh is not used.
  bool haveData = false;
  Hdr dh;
  if (dat.f.open(datName, platform::OpenMode::Read) || dat.f.length(&dat.length)) {
    dc.problem(0, "cannot open");
  } else if (!dat.read(0, dh.b, 64)) {
    dc.problem(0, "header unreadable");
  } else {
    haveData = check_data(dc, dat, dh, &r, &active);
    if (haveData && def) {
      bool var = dh.g16(10) == 2;
      if (dh.g16(4) != def->recordLength) dc.problem(4, "record length " + hex(dh.g16(4)) + ", defined " + hex(def->recordLength));
      if (dh.g16(6) != def->dataExtent) dc.problem(6, "extent " + hex(dh.g16(6)) + ", defined " + hex(def->dataExtent));
      // The file type and bit 4 of the word at offset 8 both tell variable length, and both must
      // agree with the definition.
      if (var != def->variable || ((dh.g16(8) & 4) != 0) != def->variable) dc.problem(8, "fixed or variable length not as defined");
    }
  }
  bool wantIndex = def && !def->indexes.empty();
  if (wantIndex && !platform::file_exists(idxName)) {
    Checker(&r, idxName).problem(0, "index file missing");
    return r;
  }
  check_index(idxName, haveData, active, &r, def, &dat, dh);
  return r;
}

namespace {

// Returns false only when the layout cannot be interpreted; true does not mean that no problem was
// found.
bool check_data(Checker& dc, Reader& dat, const Hdr& dh, CheckReport* rp, std::set<uint32_t>* activep) {
  CheckReport& r = *rp;
  std::set<uint32_t>& active = *activep;
  if (dh.g16(0) != 0x0061) dc.problem(0, "version is not 0x0061");
  if (dh.b[16] != 0) dc.problem(16, "update flag set: the file was not closed cleanly");
  uint16_t type = dh.g16(10);
  uint32_t lend = dh.g32(28), pend = dh.g32(32);
  if (pend < lend) dc.problem(32, "physical end below logical end");
  // The file may end before logicalEnd: space handed out and released again
  // before its record was written is not filled in with zero extents.
  if (type == 0) {
    unsigned len = dh.g16(4);
    if (len < 5) {
      dc.problem(4, "record length below 5");
      return false;
    }
    // The first multiple of the record length at or past 128: length 100 gives 200, length 64
    // gives 128.
    uint32_t first = (127 / len + 1) * len;
    if (lend + 1 < first || (lend + 1 - first) % len != 0) dc.problem(28, "logical end not on a record boundary");
    // lend is the last byte in use, so with length 100 and lend 499 the slots are 200, 300 and
    // 400.
    uint64_t slots = lend + 1 >= first ? (lend + 1 - first) / len : 0;
    std::set<uint32_t> chain;
    for (uint32_t pos = dh.g32(24); pos;) {
      if (pos < first || pos > lend || (pos - first) % len) {
        dc.problem(pos, "delete chain leaves the records");
        break;
      }
      if (!chain.insert(pos).second) {
        dc.problem(pos, "delete chain loops");
        break;
      }
      // A deleted record holds 0xFF and the 4-byte position of the next one, which is why a record
      // needs at least 5 bytes.
      uint8_t link[5];
      if (!dat.read(pos, link, 5) || link[0] != 0xFF) {
        dc.problem(pos, "record in delete chain not marked deleted");
        break;
      }
      pos = util::get32(link + 1);
    }
    r.freeSlots = chain.size();
    for (uint64_t k = 0; k < slots; ++k) {
      uint32_t pos = static_cast<uint32_t>(first + k * len);
      uint8_t b0;
      if (!dat.read(pos, &b0, 1)) break;
      if (b0 != 0xFF) active.insert(pos);
      else if (!chain.count(pos)) {
        // Allocated and never written: counted by activeCount, not indexed.
      }
    }
    r.records = active.size();
    // Slots handed out but never written are part of the stored count, so it is compared with the
    // slots outside the delete chain and not with r.records.
    if (dh.g32(20) != slots - chain.size()) dc.problem(20, "active count " + hex(dh.g32(20)) + " but " +
                                                    hex(static_cast<uint32_t>(slots - chain.size())) + " slots in use");
  } else if (type == 2) {
    IndexParams sp = params_of(dh);
    unsigned ns = sp.nodeSize;
    // A space-index key is a 2-byte block size followed by a 4-byte position, which makes 6 bytes
    // with duplicates set.
    if (!sane_params(sp) || sp.kl != 6 || !sp.dup) {
      dc.problem(2, "space-index parameters inconsistent");
      return false;
    }
    std::set<std::pair<uint32_t, uint32_t>> freeBlocks;  // (size, position)
    std::set<uint32_t> nodeBlocks;
    uint64_t pos = ns;
    while (pos <= lend) {
      uint8_t h[6];
      if (!dat.read(pos, h, 6)) {
        dc.problem(static_cast<uint32_t>(pos), "block header unreadable");
        break;
      }
      uint16_t mark = util::get16(h), space = util::get16(h + 2), used = util::get16(h + 4);
      // Records, free blocks and nodes are named by the position behind the 6-byte block header.
      uint32_t rp = static_cast<uint32_t>(pos + 6);
      if (mark == 0xFAFA) {
        if (used < 1 || used > space) dc.problem(rp, "active record length outside its block");
        active.insert(rp);
      } else if (mark == 0xFDFD) {
        if (used != 0) dc.problem(rp, "free block with a used length");
        freeBlocks.insert({space, rp});
        r.freeBytes += space;
      } else if (mark == 0xFBFB) {
        if (space != ns || used != ns) dc.problem(rp, "space-index node block of the wrong size");
        nodeBlocks.insert(rp);
      } else {
        dc.problem(rp, "bad block mark");
        // Without a known mark the length cannot be relied on, so there is no way to find the next
        // block.
        break;
      }
      pos += 6u + space;
    }
    // The walk must land exactly on lend + 1: with the first block at 128 and 200 bytes of space,
    // 128 + 6 + 200 = 334 fits lend 333. A smaller pos means that the loop broke off.
    if (pos != static_cast<uint64_t>(lend) + 1 && pos <= lend + 1ull) dc.problem(lend, "blocks do not end at the logical end");
    if (pos > static_cast<uint64_t>(lend) + 1) dc.problem(lend, "last block runs past the logical end");
    r.records = active.size();
    r.freeSlots = freeBlocks.size();
    std::set<uint32_t> seen;
    std::vector<std::vector<uint8_t>> keys;
    // The first possible node lies at ns + 6, behind the header of the first block.
    dc.tree(dat, sp, dh.g32(40), ns + 6, lend, true, &seen, &r.spaceIndex, &keys);
    r.spaceFreeNodes = dc.free_stack(dat, sp, dh.g32(24), ns + 6, lend, true, &seen);
    for (uint32_t nb : nodeBlocks) {
      if (!seen.count(nb)) dc.problem(nb, "space-index node neither in the tree nor on the free stack");
    }
    for (uint32_t s : seen) {
      if (!nodeBlocks.count(s)) dc.problem(s, "space-index node is not a node block");
    }
    std::set<std::pair<uint32_t, uint32_t>> indexed;
    // A free block of 200 bytes at position 134 has the key 00 C8 00 00 00 86 and is compared as
    // the pair (200, 134). Comparing whole sets finds missing entries as well as surplus ones.
    for (const auto& k : keys) indexed.insert({util::get16be(k.data()), util::get32be(k.data() + 2)});
    if (indexed != freeBlocks) dc.problem(40, "space index (" + hex(static_cast<uint32_t>(indexed.size())) +
                                                  " entries) does not hold exactly the free blocks (" +
                                                  hex(static_cast<uint32_t>(freeBlocks.size())) + ")");
  } else {
    dc.problem(10, "not a data file");
    return false;
  }
  return true;
}

void check_index(const std::string& idxName, bool haveData, const std::set<uint32_t>& active, CheckReport* rp,
                 const CheckFileDef* def, Reader* dat, const Hdr& dh) {
  CheckReport& r = *rp;
  Reader idx;
  // Without a definition there may be no index file at all, so this is not reported; check_files
  // has already noted a missing file that the definition calls for.
  if (idx.f.open(idxName, platform::OpenMode::Read)) return;
  idx.f.length(&idx.length);
  Checker ic(&r, idxName);
  Hdr ih;
  if (!idx.read(0, ih.b, 64) || ih.g16(10) != 1 || ih.g16(0) != 0x0061) {
    ic.problem(0, "not an index file");
    return;
  }
  if (ih.b[16] != 0) ic.problem(16, "update flag set: the file was not closed cleanly");
  unsigned members = ih.g16(60);
  if (members > 31) {
    ic.problem(60, "member count above 31");
    return;
  }
  unsigned ns = ih.g16(2);
  // Must come before the rounding below, which divides by the node size.
  if (ns == 0) {
    ic.problem(2, "node size 0");
    return;
  }
  // The headers, 64 bytes for each index, are rounded up to a whole node: three indexes take 192
  // bytes, so nodes of 128 bytes start at 256.
  uint32_t first = (64 * (members + 1) + ns - 1) / ns * ns;
  uint32_t ilend = ih.g32(28);
  const uint32_t ipend = ih.g32(32);
  // As the store's open: the space in use lies within the space allocated,
  // and that within the file.
  if (ipend < ilend) ic.problem(32, "physical end below logical end");
  if (static_cast<int64_t>(ipend) >= idx.length) ic.problem(32, "physical end past the end of the file");
  if (def) {
    if (members + 1 != def->indexes.size()) ic.problem(60, "holds " + hex(members + 1) + " indexes, defined " + hex(static_cast<uint32_t>(def->indexes.size())));
    if (ih.g16(6) != def->indexExtent) ic.problem(6, "extent " + hex(ih.g16(6)) + ", defined " + hex(def->indexExtent));
  }
  std::set<uint32_t> seen;
  for (unsigned m = 0; m <= members; ++m) {
    // Index 0 is described by the file's first header; the others have their own at 64 * m.
    Hdr mh = ih;
    if (m > 0 && !idx.read(64 * m, mh.b, 64)) {
      ic.problem(64 * m, "member header unreadable");
      continue;
    }
    IndexParams p = params_of(mh);
    if (p.member != m || p.nodeSize != ns || !sane_params(p)) {
      ic.problem(64 * m, "member header inconsistent");
      // The nodes of a skipped index are not entered in seen, so they can turn up again in the
      // sweep at the end.
      continue;
    }
    // These fields describe the whole file and are kept in the first header alone.
    if (m > 0 && (mh.g16(6) != 0xFFFF || mh.g16(8) != 0xFFFF || mh.g32(28) != 0xFFFFFFFF ||
                  mh.g32(32) != 0xFFFFFFFF || mh.g16(60) != 0xFFFF)) {
      ic.problem(64 * m, "member header's shared fields are not 0xFF");
    }
    {
      // Capacities as the node size, key length and key type give them.
      unsigned k = p.kl + ((p.kt & 4) ? 1 : 0) + ((p.kt & 8) ? 1 : 0);
      unsigned room = ns - 14, branch = room / (k + 4);
      unsigned leafCap = p.dup ? room / k : branch;
      // The limit leaves room for the high key. For nodes of 512 bytes and 20-byte keys with both
      // counts, k is 22, room 498 and branch 19, giving 19 * 26 - 22 = 472; with duplicates
      // leafCap is 22 and the limit 21 * 22 = 462.
      unsigned limit = p.dup ? (leafCap - 1) * k : branch * (k + 4) - k;
      if (mh.g16(56) != branch || mh.g16(54) != leafCap || mh.g16(50) != limit) {
        ic.problem(64 * m + 50, "capacities differ from those of the node size and key");
      }
    }
    const CheckIndexDef* xd = def && m < def->indexes.size() ? &def->indexes[m] : nullptr;
    if (xd && (p.kl != xd->keyLength || (p.kt & ~0x10u) != xd->keyType || p.dup != xd->duplicates)) {
      ic.problem(64 * m, "index " + hex(m) + " key length, type or duplicates not as defined");
      // Keys formed from a definition that does not match would differ throughout, so only the
      // comparison with the records is dropped.
      xd = nullptr;
    }
    TreeStats st;
    st.member = m;
    std::vector<std::vector<uint8_t>> keys;
    std::vector<uint32_t> recs = ic.tree(idx, p, mh.g32(40), first, ilend, false, &seen, &st, &keys);
    if (xd && haveData && keys.size() == recs.size()) {
      // Every entry carries the key formed from its record, and every record
      // with a key has its entry.
      unsigned vl = xd->duplicates ? xd->keyLength - 4 : xd->keyLength;
      std::set<uint32_t> named;
      for (size_t i = 0; i < recs.size(); ++i) {
        // Entered before the test for active records; entries that name no active record are
        // reported further down.
        named.insert(recs[i]);
        if (!active.count(recs[i])) continue;
        std::vector<uint8_t> want = form(*xd, fixed_part(*dat, dh, recs[i], def->recordLength));
        // A record with a null key forms an empty key, so having an entry at all is reported here.
        if (want.size() != vl || !std::equal(want.begin(), want.end(), keys[i].begin())) {
          ic.problem(recs[i], "index " + hex(m) + " entry differs from the key of its record");
        }
      }
      for (uint32_t a : active) {
        if (named.count(a)) continue;
        // A record may lack an entry only if its key is null.
        if (!form(*xd, fixed_part(*dat, dh, a, def->recordLength)).empty()) {
          ic.problem(a, "record has no entry in index " + hex(m));
        }
      }
    }
    for (uint32_t rp : recs) {
      if (haveData && !active.count(rp)) ic.problem(rp, "index " + hex(m) + " entry points at no active record");
    }
    if (!p.dup) {
      std::set<uint32_t> uniq(recs.begin(), recs.end());
      if (uniq.size() != recs.size()) ic.problem(0, "index " + hex(m) + " names a record twice");
    }
    r.indexes.push_back(st);
  }
  Hdr fh = ih;
  IndexParams fp = params_of(fh);
  // free_stack uses only the node size of these parameters, which was found not to be 0 above.
  r.freeNodes = ic.free_stack(idx, fp, ih.g32(24), first, ilend, false, &seen);
  // Only positions within the file can hold a node: a logical end far past
  // the file's end must not make the walk go through billions of them.
  const uint64_t lastByte = std::min<uint64_t>(ilend, idx.length > 0 ? static_cast<uint64_t>(idx.length) - 1 : 0);
  // Visits the possible node positions one by one; whatever neither the trees nor the free stack
  // entered in seen is a lost node.
  for (uint64_t pos = first; pos + ns - 1 <= lastByte; pos += ns) {
    if (!seen.count(static_cast<uint32_t>(pos))) ic.problem(static_cast<uint32_t>(pos), "node neither in a tree nor on the free stack");
  }
}

}  // namespace

}  // namespace kb
