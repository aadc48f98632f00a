// CONFIG.SK2: where it is found, its built-in defaults, and how it is read
// and written.  The record itself is in reader_vars.h.
//
// Reading (in this order): defaults, current directory into Directory, home
// directory (SKIMBT, else SKMBT, else the current directory) into
// SK_Directory, the file SK_Directory + "CONFIG.SK2" read over the record,
// repairs (KbaseBuffers 0 -> 12, window colours 0 -> 15), then the checks:
// short file, CRC of bytes 0..10021, Version 200; finally seven label
// positions are forced to their defaults.
//
// Writing stores the CRC and replaces the first 10,024 bytes of the file;
// bytes past them in a longer existing file are kept.  The new contents go
// to a temporary file renamed into place, so a failed write leaves the old
// file whole.
#pragma once

#include <string>

#include "config/reader_vars.h"

// Directory fields hold 32 characters.  A directory that is longer is
// stored relative to the home directory (the one holding CONFIG.SK2, found
// at start-up): "WORK/" for home + "WORK/", "./" for the home itself.  A
// relative directory is still a valid directory string for every reader of
// the file; our programs resolve it with config::directory().

// Writes the built-in defaults into a zeroed record.  Directories default to
// the current directory with a trailing '/' (relative to the home directory
// when too long for their fields).  Returns false when one still does not
// fit (that field is then left empty; ReaderConfig_Problem() names it).
bool Cheat_Config(Reader_Vars& rv);

// Reads CONFIG.SK2 into rv.  A missing file is an error (78) only when
// must_exist; otherwise the defaults stay.  0, or -1 with SK2_errno set:
//   3  a directory too long for its field (never cut)
//   78 missing and required, 40 shorter than 10,024 bytes,
//   38 CRC mismatch, 79 Version not 200, or the file error of a failed
//   open or read.
int Read_ReaderConfig(Reader_Vars& rv, bool must_exist);

// Writes rv (with its CRC brought up to date) to SK_Directory +
// "CONFIG.SK2".  0, or -1 with SK2_errno set from the failed file call.
int Write_ReaderConfig(Reader_Vars& rv);

// What the last read or default set-up found wrong with a directory, naming
// the field and its limit ("" when nothing).
const std::string& ReaderConfig_Problem();

// The home directory found by the last Read_ReaderConfig, with '/' ("" before).
const std::string& Home_Directory();

namespace config {

// A directory as stored in a field, made usable: an absolute or empty one as
// it stands, "./" the home directory, any other relative one below the home
// directory (as stored when no home directory is known yet).
std::string resolve_directory(const std::string& stored);

template <size_t N>
std::string directory(const char (&field)[N]) {
  return resolve_directory(text(field));
}

// Stores a directory into its field: whole when it fits, else relative to
// the home directory.  False (field untouched, problem recorded) when it
// fits neither way.
bool put_directory(char* field, size_t size, const std::string& full, const char* name);

}  // namespace config

// Where saved screens go, ending with '/': Temp_Directory, or the system's
// temporary directory when none is set or it is the home (the default), so
// that a run that is killed leaves no screen file in the home.
std::string Screen_Save_Directory(const Reader_Vars& rv);

// The CRC the record should carry: CRC-16 of bytes 0..10021 from 0.
uint16_t ReaderConfig_CRC(const Reader_Vars& rv);

// The label positions that every read forces back to their defaults.
inline constexpr int kForcedLabels[] = {0, 11, 12, 14, 15, 16, 17};
// Default label positions (row, col, field).
extern const t_pos kDefaultLabels[18];
