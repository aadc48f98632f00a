// Spawn and Switch over the platform's child processes.
#include "archive/child.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/child_screen.h"
#include "archive/command_line.h"
#include "platform/dir.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "util/errors.h"

namespace {

// Splits, expands and runs one line.  0 with *exit filled, or -1 with
// SK2_errno set.
int run_line(const std::string& line, platform::ChildExit* exit) {
  std::vector<std::string> words = Split_Command(line);
  // Words are counted before wildcard expansion, so "*.*" is one word however many files it
  // matches.
  if (words.size() > MAX_CHILD_WORDS) {
    SK2_errno = kErrArgumentList;
    return -1;
  }
  int err = platform::run_child(Expand_Wildcards(words), exit);
  if (err != 0) {
    SK2_errno = static_cast<int16_t>(Exec_Error_Number(err));
    return -1;
  }
  return 0;
}

}  // namespace

int Exec_Error_Number(int err) {
  switch (err) {
    case ENOENT: return kErrNoSuchFile;
    case ENOMEM: return kErrNoMemory;
    case EINVAL: return kErrInvalidArgument;
    case E2BIG: return kErrArgumentList;
    case ENOEXEC: return kErrExecFormat;
    default: return kErrUnknown;
  }
}

int Switch(const Child_Env&, const char* command) {
  std::string line = command;
  std::string cwd;
  bool have_cwd = platform::current_directory(&cwd) == 0;

  std::FILE* console = platform::stdout_is_terminal() ? stdout : stderr;
  std::fprintf(console, "Executing: %s\n", line.c_str());
  // Flushed so that the line appears before the output of the child, which does not share this
  // buffer.
  std::fflush(console);

  int result;
  platform::ChildExit exit;
  if (line.size() > MAX_CHILD_LINE) {
    SK2_errno = kErrArgumentList;
    result = -1;
  } else if (run_line(line, &exit) != 0) {
    result = -1;
  } else if (exit.signalled) {
    SK2_errno = kErrUnsafeInterrupt;
    // Signal 9 gives 256 + 9 = 265, which cannot be confused with an exit status of 0 to 255.
    result = SWITCH_SIGNALLED_BASE + exit.code;
  } else {
    // A child that ran and returned nonzero is no start failure, so the number is cleared for that
    // case too.
    SK2_errno = 0;
    result = exit.code;
  }
  if (have_cwd) platform::change_directory(cwd);
  return result;
}

int Spawn(const Child_Env& env, const char* command, int clear) {
  Child_Screen screen;
  if (screen.save(env.temp_directory, clear != 0) != 0) return -1;

  int result = -1;
  if (std::strlen(command) > MAX_SPAWN_COMMAND) {
    SK2_errno = kErrArgumentList;
  } else {
    // The command buffer: 255 characters and the terminator.
    char text[MAX_SPAWN_COMMAND + 1] = {};
    // The length test above makes this fit: 255 characters and the terminator fill text exactly. A
    // copy is needed because the hook edits in place.
    std::strcpy(text, command);
    bool fits = !env.process_vars || env.process_vars(text, sizeof text);
    // The leading "!" is looked for after replacement, so a template variable can supply it.
    std::string line = text;
    platform::ChildExit exit;
    if (!fits) {
      SK2_errno = kErrArgumentList;
    } else if (!line.empty() && line[0] == '!') {
      result = Switch(env, line.c_str() + 1);
    } else if (run_line(line, &exit) == 0) {
      // Signal 9 gives 128 + 9 = 137 here, but 265 when the command went through Switch.
      result = exit.signalled ? 128 + exit.code : exit.code;
    }
  }

  // Every path after a successful save comes through here, refused commands included.
  screen.restore();
  if (!env.directory.empty()) platform::change_directory(env.directory);
  return result;
}
