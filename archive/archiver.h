// Unpacking a packet into the work directory and packing files into one,
// with the packer commands of the configuration.
//
// Unpack: enter Work_Directory (created if missing), recognise the archive
// from its first six bytes, run the matching unpacker there, then remove
// from the work directory every entry that is not a regular file (links,
// devices, FIFOs, subdirectories with their contents), so nothing an
// archive holds can point or lead outside it; return to the directory that
// was current on entry.
//
// Pack: enter Work_Directory, run "command archive filelist" with the pack
// command of the method; the archive must exist afterwards.  The current
// directory is then the configured Directory.
//
//   FAILURE                                SK2_errno
//   archive missing                         2 "Directory or File was not found"
//   archive not a known type               11 "Invalid format"  (method -1)
//   pack method not 1, 3, 4, 5 or 6        67 "Unknown packing method recorded"
//   packer ran but left no archive         73 "Compressed file was NOT created"
//   line over 127 / path with a space      20 / 19 (nothing runs)
//   the runner's own mapping               runners.h
#pragma once

#include <string>

#include "archive/child.h"

// The part of the configuration archiving uses.
struct Archiver_Config {
  Child_Env env;
  std::string work_directory;  // Work_Directory
  std::string arc, unarc;      // Arc, UnArc
  std::string lzh, unlzh;      // Lzh, UnLzh
  std::string zip, unzip;      // Zip, UnZip
  std::string zoo, unzoo;      // Zoo, UnZoo
  std::string arj, unarj;      // Arj, UnArj
};

// Where Unpack reports each entry it removed from the work directory, one
// formatted line each.  The programs point it at their log (SK2_Log); left
// alone it shows the line on the status line only.
extern void (*Archive_Log)(const char* format, ...);

// Unpacks archive into the work directory; *method receives the recognised
// method or -1.  0, or -1 with SK2_errno set.
int Unpack(const Archiver_Config& cfg, const char* archive, int* method);

// Packs file_list (words of the line, wildcards allowed) from the work
// directory into archive with method.  0, or -1 with SK2_errno set.
int Pack(const Archiver_Config& cfg, const char* archive, int method, const char* file_list);

// Creates dir (an existing one is fine), makes it current and gives its
// absolute path.  0 or errno.
int Enter_Work_Directory(const std::string& dir, std::string* absolute);
