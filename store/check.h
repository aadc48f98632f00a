// Structural checker of a closed data/index file pair.  It reads the files
// directly (read-only, without the node buffers), walks every tree level by
// level and every record or block, and reports problems prefixed with the
// file and position together with statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kb {

struct TreeStats {
  unsigned member = 0;      // index number within the file
  uint64_t entries = 0;
  unsigned depth = 0;       // levels, 0 for an empty index
  uint64_t nodes = 0;
  double fill = 0;          // bytes used / byte limit over all nodes
};

struct CheckReport {
  std::vector<std::string> problems;
  std::vector<TreeStats> indexes;   // one per index of the index file
  TreeStats spaceIndex;             // variable-length data files
  uint64_t freeNodes = 0;           // on the index file's free-node stack
  uint64_t spaceFreeNodes = 0;      // on the data file's free-node stack
  uint64_t records = 0;             // active records
  uint64_t freeSlots = 0;           // deleted fixed records / free blocks
  uint64_t freeBytes = 0;           // bytes in free blocks (variable-length)
  bool ok() const { return problems.empty(); }
  std::string text() const;         // statistics and problems, one per line
};

// What the caller knows of a pair: its file definition, in the checker's
// own terms so that the checker stays independent of the store code.
struct CheckSegment {
  unsigned offset, length;
  unsigned mode;  // 0 plain, 1 bytes reversed, 2 upper-cased; + 0x10 descending (bytes inverted)
};
struct CheckIndexDef {
  unsigned keyLength, keyType;
  bool duplicates;
  bool nullKey;       // a key made only of emptyChar gets no entry
  uint8_t emptyChar;
  std::vector<CheckSegment> segments;
};
struct CheckFileDef {
  unsigned recordLength;  // fixed length, or the fixed part of a variable-length record
  unsigned dataExtent;
  bool variable;
  unsigned indexExtent;
  std::vector<CheckIndexDef> indexes;
};

// Checks base + ".dat" and base + ".idx" (with a definition that has
// indexes a missing index file is a problem).  With a definition the
// headers are compared with it and every index entry with the key formed
// from its record, and every record with a key must have its entry.
CheckReport check_files(const std::string& base, const CheckFileDef* def = nullptr);

// The definitions of the pairs this system keeps: the mail base (MAIL,
// AREAS) and the files library (FILES, KEYWORDS), found by the last
// component of base without regard to case; null for any other pair.
const CheckFileDef* known_definition(const std::string& base);

}  // namespace kb
