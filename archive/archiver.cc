// Unpack and Pack: the archive type, the work directory and the runners.
#include "archive/archiver.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "archive/archive_type.h"
#include "archive/command_line.h"
#include "archive/runners.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/prune.h"
#include "ui/dialogs.h"
#include "util/errors.h"

namespace {

// Without a log of the program's own: the line on the status line only.
void status_line_only(const char* format, ...) {
  char line[255];
  // The text is formatted after this blank, so the size passed to vsnprintf is one less than the
  // buffer; a longer message is cut but still terminated.
  line[0] = ' ';
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line + 1, sizeof line - 1, format, args);
  va_end(args);
  // After a formatting error the buffer contents are not reliable, so the line is reduced to the
  // blank.
  if (n < 0) line[1] = '\0';
  Status(line, 0);
}

}  // namespace

void (*Archive_Log)(const char* format, ...) = status_line_only;

namespace {

// Removes what an unpacker may have left that is not a plain file.  The
// names come from the archive: control characters are shown as '?' so that
// a name cannot drive the terminal.
void prune_work_directory(const std::string& work) {
  std::vector<std::string> removed;
  platform::remove_non_regular(work, &removed);
  // Each name is copied, so the masking changes only what is logged; the entry itself is already
  // gone.
  for (std::string name : removed) {
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    Archive_Log("Removed %s from the work directory: not a regular file", name.c_str());
  }
}

int unpack_in_work_directory(const Archiver_Config& cfg, const char* archive, const std::string& work_abs,
                             int* method) {
  // The work directory is already current here, so a relative archive name is looked up there and
  // not in the caller's directory.
  if (!platform::file_exists(archive)) {
    SK2_errno = kErrFileNotFound;
    return -1;
  }
  platform::File file;
  if (int err = file.open(archive, platform::OpenMode::Read); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  // A tiny file may fill only part of this; got carries the real count, and recognition tests no
  // byte beyond it.
  uint8_t head[ARCHIVE_SIGNATURE_BYTES] = {};
  size_t got = 0;
  if (int err = file.read(head, sizeof head, &got); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  file.close();

  *method = Archive_Method(head, got);
  int result;
  switch (*method) {
    case METHOD_ARC: result = UnArc(cfg.env, archive, cfg.unarc.c_str()); break;
    case METHOD_LZH: result = UnLzh(cfg.env, archive, cfg.unlzh.c_str()); break;
    case METHOD_ZIP: result = UnZip(cfg.env, archive, cfg.unzip.c_str()); break;
    case METHOD_ZOO: result = UnZoo(cfg.env, archive, cfg.unzoo.c_str()); break;
    case METHOD_ARJ: result = UnArj(cfg.env, archive, cfg.unarj.c_str()); break;
    default:
      SK2_errno = kErrInvalidFormat;
      return -1;
  }
  // This runs whatever result says, because an unpacker that failed halfway may have left entries
  // too. The path must be absolute: by now Spawn may have made the configured Directory current.
  prune_work_directory(work_abs);
  return result;
}

}  // namespace

int Enter_Work_Directory(const std::string& dir, std::string* absolute) {
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The result is ignored on purpose: an existing directory is fine, and one that could not be
  // created makes the change below fail.
  platform::make_directory(path);
  if (int err = platform::change_directory(path); err != 0) return err;
  // Asked for after the change, so a relative dir also yields an absolute path.
  return platform::current_directory(absolute);
}

int Unpack(const Archiver_Config& cfg, const char* archive, int* method) {
  *method = METHOD_NONE;
  std::string caller_dir;
  if (int err = platform::current_directory(&caller_dir); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  std::string work_abs;
  if (int err = Enter_Work_Directory(cfg.work_directory, &work_abs); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  int result = unpack_in_work_directory(cfg, archive, work_abs, method);
  // Reached on success and failure alike once the work directory was entered; it also undoes
  // Spawn's move to the configured Directory.
  platform::change_directory(caller_dir);
  return result;
}

int Pack(const Archiver_Config& cfg, const char* archive, int method, const char* file_list) {
  std::string work_abs;
  if (int err = Enter_Work_Directory(cfg.work_directory, &work_abs); err != 0) {
    MB_SetFileError(err);
    return -1;
  }

  const std::string* command = nullptr;
  // Only an initial value: an unknown method returns before runner is used.
  Runner runner = Runner::Zip;
  switch (method) {
    case METHOD_ARC: command = &cfg.arc; runner = Runner::Arc; break;
    case METHOD_LZH: command = &cfg.lzh; runner = Runner::Lzh; break;
    case METHOD_ZIP: command = &cfg.zip; runner = Runner::Zip; break;
    case METHOD_ZOO: command = &cfg.zoo; runner = Runner::Zoo; break;
    case METHOD_ARJ: command = &cfg.arj; runner = Runner::Arj; break;
    default:
      SK2_errno = kErrUnknownMethod;
      return -1;
  }

  // Only the archive path is refused for a space; file_list may hold several words, which are
  // meant to be split.
  std::string path = archive;
  if (path.find(' ') != std::string::npos) {
    SK2_errno = kErrInvalidArgument;
    return -1;
  }
  // For example "zip -jq", "/up/X.REP" and "*.*" give 7 + 1 + 9 + 1 + 3 = 21 characters, counted
  // before the wildcard is expanded.
  std::string line = *command + " " + path + " " + file_list;
  if (line.size() > MAX_CHILD_LINE) {
    SK2_errno = kErrArgumentList;
    return -1;
  }
  if (Run_Packer(cfg.env, runner, line) != 0) return -1;

  // The child ran in the work directory: a relative archive name is there.
  std::string made = !path.empty() && path[0] == '/' ? path : platform::join_path(work_abs, path);
  // Spawn may have changed the current directory since, so the test uses the path built from
  // work_abs and not the bare relative name.
  if (!platform::file_exists(made)) {
    SK2_errno = kErrNotCreated;
    return -1;
  }
  return 0;
}
