// Reader of a QWK reply file.
#include "qwk/reply_reader.h"

#include <cstring>

namespace qwk {

// Cuts the bytes into the identifier block and then one message after another, the Blocks field of
// each header giving the position of the next.
bool Read_Reply_File(const std::string& bytes, Reply_File* out, std::string* error) {
  *out = Reply_File{};
  error->clear();
  if (bytes.size() < kBlockSize || bytes.size() % kBlockSize != 0) {
    *error = "size " + std::to_string(bytes.size()) + " is not a whole number of blocks";
    return false;
  }
  out->block0 = bytes.substr(0, kBlockSize);
  out->bbs_id = Field_Text(out->block0.data(), kBlockSize);
  size_t pos = kBlockSize;
  while (pos < bytes.size()) {
    Reply_Message m;
    std::memcpy(&m.header, bytes.data() + pos, kBlockSize);
    long blocks = m.blocks_field();
    size_t block_no = pos / kBlockSize;
    if (blocks < 1) {
      *error = "block " + std::to_string(block_no) + ": Blocks field is not a count";
      return false;
    }
    // The count includes the header itself, so 3 leaves 256 text bytes and 1 leaves none.
    size_t text_bytes = static_cast<size_t>(blocks - 1) * kBlockSize;
    // The subtraction cannot wrap: pos and the size are both multiples of 128 and pos is smaller.
    if (text_bytes > bytes.size() - pos - kBlockSize) {
      *error = "block " + std::to_string(block_no) + ": message runs past the end of the file";
      return false;
    }
    m.blocks = bytes.substr(pos + kBlockSize, text_bytes);
    out->messages.push_back(std::move(m));
    pos += kBlockSize + text_bytes;
  }
  return true;
}

}  // namespace qwk
