// Packer and unpacker runners and their exit-status tables.
#include "archive/runners.h"

#include "archive/command_line.h"
#include "util/errors.h"

namespace {

int arj_error(int status) {
  switch (status) {
    case 0: return 0;
    case 2: return kErrArjFatal;
    case 3: return kErrArjCrc;
    case 4: return kErrArjSecurity;
    case 5: return kErrDiskFullOrWrite;
    case 6: return kErrArjOpen;
    case 7: return kErrArjParameters;
    case 8: return kErrArjNoMemory;
    default: return kErrArjUnknown;
  }
}

int zip_error(int status) {
  if (status == 0) return 0;
  if (status == 2 || status == 3) return kErrZipping;
  if (status >= 4 && status <= 11) return kErrZipNoMemory;
  if (status == 12 || status == 13) return kErrZipNoFiles;
  if (status == 14) return kErrWorkDiskFull;
  if (status == 15) return kErrZipReadOnly;
  // Reached by 1, by values above 15 and by negative ones; Run_Packer then decides which number
  // stands.
  return KEEP_ERROR;
}

int unzip_error(int status) {
  switch (status) {
    case 0:
    case 1: return 0;  // 1: warnings only, every file was extracted
    case 2:
    case 3: return kErrZipFile;
    case 50: return kErrWorkDiskFull;
    case 51: return kErrZipEndOfFile;
    default: return kErrZipUnknown;
  }
}

// Works on its own copy, so the configured command is not altered. Only spaces are removed, and a
// string of nothing but spaces becomes empty.
std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

int Runner_Status_Error(Runner runner, int status) {
  // For the runners whose status tells only success from failure: each nonzero value gives the one
  // error passed in.
  auto plain = [status](int err) { return status == 0 ? 0 : err; };
  switch (runner) {
    case Runner::Arc: return plain(kErrArcing);
    case Runner::UnArc: return plain(kErrUnarcing);
    case Runner::Lzh: return plain(kErrLzhing);
    case Runner::UnLzh: return plain(kErrUnlzhing);
    case Runner::Zoo: return plain(kErrZooing);
    case Runner::UnZoo: return plain(kErrUnzooing);
    case Runner::Arj:
    case Runner::UnArj: return arj_error(status);
    case Runner::Zip: return zip_error(status);
    case Runner::UnZip: return unzip_error(status);
  }
  // The switch handles each Runner value, so this is reached only by a value outside the
  // enumeration.
  return kErrUnknown;
}

int Run_Packer(const Child_Env& env, Runner runner, const std::string& line) {
  int status = Spawn(env, line.c_str(), 1);
  // The program did not start (not found, not executable): its own error
  // stands, not a guess from an exit status it never gave.
  if (status < 0 && SK2_errno != 0) return -1;
  // A negative status with no error number set also gets here and is mapped like an exit status:
  // -1 from UnZip becomes kErrZipUnknown.
  int err = Runner_Status_Error(runner, status);
  if (err == 0) return 0;
  if (err != KEEP_ERROR) {
    SK2_errno = static_cast<int16_t>(err);
  } else if (SK2_errno == 0) {
    // For example Zip status 1 with no number set ends as kErrZipping, so a return of -1 comes
    // with a nonzero SK2_errno.
    SK2_errno = kErrZipping;
  }
  return -1;
}

int Build_Unpack_Line(Runner runner, const std::string& command, const std::string& archive,
                      std::string* line) {
  if (archive.find(' ') != std::string::npos) {
    SK2_errno = kErrInvalidArgument;
    return -1;
  }
  // Split_Command would turn a surplus blank into an empty argument: "arj e " joined to "X.ARJ"
  // untrimmed would give the words arj, e, an empty one and X.ARJ. The other unpackers get their
  // command exactly as configured.
  bool trim = runner == Runner::UnArj || runner == Runner::UnZip;
  *line = (trim ? trim_right(command) : command) + " " + archive;
  // The archive holds no space at this point, so this changes the line only when archive is empty
  // and the joining blank is left at the end.
  if (trim) *line = trim_right(*line);
  // Measured after trimming, so removed blanks do not count towards the 127.
  if (line->size() > MAX_CHILD_LINE) {
    SK2_errno = kErrArgumentList;
    return -1;
  }
  return 0;
}

// The line is already complete, program included; the runner value only selects the status table.
int Arc(const Child_Env& env, const char* line) { return Run_Packer(env, Runner::Arc, line); }
int Lzh(const Child_Env& env, const char* line) { return Run_Packer(env, Runner::Lzh, line); }
int Zip(const Child_Env& env, const char* line) { return Run_Packer(env, Runner::Zip, line); }
int Zoo(const Child_Env& env, const char* line) { return Run_Packer(env, Runner::Zoo, line); }
int Arj(const Child_Env& env, const char* line) { return Run_Packer(env, Runner::Arj, line); }

namespace {

int unpack_with(const Child_Env& env, Runner runner, const char* archive, const char* command) {
  std::string line;
  // Command comes before archive here, the reverse of this function's own parameters; both are
  // strings, so the compiler would not notice a swap. A refused line returns before Spawn, leaving
  // screen and current directory alone.
  if (Build_Unpack_Line(runner, command, archive, &line) != 0) return -1;
  return Run_Packer(env, runner, line);
}

}  // namespace

int UnArc(const Child_Env& env, const char* archive, const char* command) {
  return unpack_with(env, Runner::UnArc, archive, command);
}
int UnLzh(const Child_Env& env, const char* archive, const char* command) {
  return unpack_with(env, Runner::UnLzh, archive, command);
}
int UnZip(const Child_Env& env, const char* archive, const char* command) {
  return unpack_with(env, Runner::UnZip, archive, command);
}
int UnZoo(const Child_Env& env, const char* archive, const char* command) {
  return unpack_with(env, Runner::UnZoo, archive, command);
}
// Runner::UnArj selects the trimmed line, and its status goes through the same arj_error table as
// packing.
int UnArj(const Child_Env& env, const char* archive, const char* command) {
  return unpack_with(env, Runner::UnArj, archive, command);
}
