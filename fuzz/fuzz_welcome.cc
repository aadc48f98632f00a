// Fuzz target: the welcome screen's ANSI renderer on a headless console.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/reader_config.h"
#include "import/welcome.h"
#include "ui/console.h"
#include "ui/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    std::memset(&Var, 0, sizeof Var);
    Cheat_Config(Var);
    Console_Force_Headless(true);
    Console_Start();
    kit::videoinit(25, 80);
    kit::set_key_source(kit::script_keys({}));
    return kit::wopen(0, 0, kit::vinfo.numrows - 1, 79, 5, 7, 7) > 0;
  }();
  if (!started) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first NUL
  RenderAnsi_Set_Attribute(7);
  RenderAnsi(text.c_str(), size > 0 ? data[0] & 1 : 1);
  return 0;
}
