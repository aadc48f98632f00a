// Fuzz target: MESSAGES.DAT read message by message and converted into
// mail-base records, with the user-information macros expanded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "import/message.h"
#include "platform/file.h"
#include "qwk/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_messages." + std::to_string(getpid()) + ".DAT";
  if (platform::write_file_atomic(path, data, size) != 0) return 0;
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

  // Every message start the index could name: block 2 onwards.
  for (int64_t offset = qwk::kBlockSize; offset < static_cast<int64_t>(size) && offset < 64 * qwk::kBlockSize;
       offset += qwk::kBlockSize) {
    qwk::PCB12_Header header;
    std::memset(msg.get(), 0, sizeof *msg);
    if (import::ReadPCB12Message(file, offset, &header, msg->text) != 0) continue;
    import::PCB12_to_SK2(msg.get(), header, ctx);
    import::ExpandUserMacros(msg.get(), info);
  }
  file.close();
  return 0;
}
