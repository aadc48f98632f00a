// Fuzz target: the command file of a BBS and the messages made from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "export/commands.h"
#include "util/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextFile file(std::string(reinterpret_cast<const char*>(data), size));
  static auto msg = std::make_unique<t_SK2_Msg>();
  for (const repmake::Command& c : repmake::Read_Commands(file))
    repmake::Command_Message(c, "FUZZ", "JOHN DOE", "ZQWK", msg.get());
  return 0;
}
