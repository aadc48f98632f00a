// ZIP archives built byte by byte, so that a test can give a member any name
// (one leaving the directory, an absolute one) or make it a symbolic link,
// as no packer would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One stored (uncompressed) member.  mode: its Unix file mode; a symbolic
// link (0120777) holds its target as data.
struct Zip_Member {
  std::string name;
  std::string data;
  uint32_t mode = 0100644;
};

// The bytes of an archive holding the members in order.
std::string Zip_Bytes(const std::vector<Zip_Member>& members);

}  // namespace testing_support
