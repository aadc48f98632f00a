// Fuzz target: NEWFILES.DAT, its lines as the files library parses them and
// the whole listing imported into a files library made anew for each input
// (file lines, continued descriptions, uploaders, entries added to FILES).
// The library lives in a directory of its own under /dev/shm, which becomes
// the current directory of the run before the corpus is read: give the
// corpus and every other path as an absolute one (scripts/fuzz.sh does).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/reader_config.h"
#include "import/files_library.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "store/isam.h"
#include "ui/console.h"
#include "ui/kit.h"

namespace {

// The store is started as the mail base starts it.
constexpr int kBuffers = 12, kFiles = 15, kNodeSectors = 32;

bool start() {
  const std::string dir = "/dev/shm/fuzz_newfiles." + std::to_string(getpid());
  platform::make_directory(dir);
  if (chdir(dir.c_str()) != 0) return false;
  // A headless console without a status line: an error window of the files
  // library takes no key and shows nothing worth reading.
  std::memset(&Var, 0, sizeof Var);
  Cheat_Config(Var);
  Var.set_StatusLine(0);
  Console_Force_Headless(true);
  Console_Start();
  kit::videoinit(25, 80);
  kit::set_key_source(kit::script_keys({}));
  return kit::wopen(0, 0, kit::vinfo.numrows - 1, 79, 5, 7, 7) > 0;
}

bool started = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  started = start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!started) return 0;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= raw.size()) {
    size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    import::FileEntry entry;
    std::memset(&entry, 0, sizeof entry);
    import::ParseFileLine(&entry, raw.substr(start, end - start));
    start = end + 1;
  }

  for (const char* name : {"FILES.dat", "FILES.idx", "KEYWORDS.dat", "KEYWORDS.idx"}) platform::remove_file(name);
  if (platform::write_file_atomic("NEWFILES.DAT", raw.data(), raw.size()) != 0) return 0;
  if (INTISAM(kBuffers, kFiles, kNodeSectors) != 0) return 0;
  import::OpenFilesLibrary();
  import::ImportNewFiles("NEWFILES.DAT", "FUZZBBS");
  import::CloseFilesLibrary();
  CLISAM();
  return 0;
}
