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

// Checks base + ".dat" and, when it exists, base + ".idx".
CheckReport check_files(const std::string& base);

}  // namespace kb
