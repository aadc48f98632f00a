// Fuzz target: MESSAGES.DAT read message by message and converted into
// mail-base records (extended header lines, UTF-8 into code page 437), with
// the user-information macros expanded.
//
// The input is MESSAGES.DAT, or, split at 0xFF 0xFE 0xFD markers,
// MESSAGES.DAT, a conference's .NDX file and HEADERS.DAT.  With an index the
// messages its entries point at are read, with the values HEADERS.DAT gives
// for them, as the import does; without one every block from block 2 on is
// taken for a message start.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "import/extended_header.h"
#include "import/message.h"
#include "platform/file.h"
#include "qwk/format.h"
#include "util/paths.h"

namespace {
const std::string kMarker = "\xFF\xFE\xFD";
// Index entries read at most.
constexpr size_t kMaxEntries = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/dev/shm/fuzz_messages." + std::to_string(getpid()) + ".DAT";
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const size_t cut1 = raw.find(kMarker);
  const size_t cut2 = cut1 == std::string::npos ? cut1 : raw.find(kMarker, cut1 + kMarker.size());
  const std::string dat = raw.substr(0, cut1);
  const std::string ndx = cut1 == std::string::npos ? std::string() : raw.substr(cut1 + kMarker.size(), cut2 == std::string::npos ? std::string::npos : cut2 - cut1 - kMarker.size());
  if (platform::write_file_atomic(path, dat.data(), dat.size()) != 0) return 0;
  platform::File file;
  if (file.open(path, platform::OpenMode::Read) != 0) return 0;

  static auto msg = std::make_unique<t_SK2_Msg>();
  BBS_Config bbs;
  std::memset(&bbs, 0, sizeof bbs);
  std::strcpy(bbs.UserName, "JOHN DOE");
  bbs.Name_Length = 25;
  bbs.Subj_Length = 25;
  t_Conf conf;
  std::memset(&conf, 0, sizeof conf);
  import::Conversion_Context ctx;
  ctx.bbs = &bbs;
  ctx.conference_count = size > 0 ? data[0] * 3u : 0;
  ctx.convert_ansi = size > 1 && (data[1] & 1);
  ctx.today = 0x5A2F;
  ctx.conference = &conf;
  import::User_Info info;
  info.count = 3;
  info.values[0] = "John Doe";
  info.values[2] = "Springfield";

  auto convert = [&](int64_t offset, const import::Full_Header* given) {
    qwk::PCB12_Header header;
    std::memset(msg.get(), 0, sizeof *msg);
    if (import::ReadPCB12Message(file, offset, &header, msg->text) != 0) return;
    import::PCB12_to_SK2(msg.get(), header, ctx, given);
    import::ExpandUserMacros(msg.get(), info);
  };
  if (cut1 == std::string::npos) {
    // Every message start an index could name: block 2 onwards.
    for (int64_t offset = qwk::kBlockSize; offset < static_cast<int64_t>(dat.size()) && offset < 64 * qwk::kBlockSize;
         offset += qwk::kBlockSize) {
      convert(offset, nullptr);
    }
  } else {
    import::Headers_Dat headers;
    if (cut2 != std::string::npos) {
      TextFile lines(raw.substr(cut2 + kMarker.size()));
      headers.load(lines);
    }
    for (size_t i = 0; i + qwk::kNdxEntrySize <= ndx.size() && i / qwk::kNdxEntrySize < kMaxEntries;
         i += qwk::kNdxEntrySize) {
      const int64_t offset = qwk::Ndx_Offset(reinterpret_cast<const uint8_t*>(ndx.data()) + i);
      if (offset >= 0) convert(offset, headers.find(offset));
    }
  }
  file.close();
  return 0;
}
