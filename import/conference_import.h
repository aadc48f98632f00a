// The import of one conference of a packet: its index file, the member
// conference it is filed in, and every message its index points at, read,
// converted, filtered and added to the mail base.
//
// Index file, in the work directory (name in any case):
//   conference named PERSONAL  PERSONAL.NDX (the user's mail, filed under the
//                              conference number of each message's header)
//   conference named REPLY     none: never imported
//   any other                  the number, at least three digits, ".NDX";
//                              failing that the number with any other zero
//                              padding (5.NDX, 0005.NDX), the shortest name
//
// Per conference: the stored conference is made a member conference (deleted
// and added anew) when it is not one, opened, and every index entry's message
// is read (ReadPCB12Message), converted (PCB12_to_SK2, ExpandUserMacros),
// tested against the noise filter (dropped and logged, or filed in "Noise
// Filtered Mail" when noise is kept) and added; while the key is taken
// (error 128) the message's DupNumber goes up by one.  The conference record
// is written back with its counters and network kind at the end.
//
// The special conferences (-4, -3, -2, stored as 65532..65534) are never
// reached from a packet: a conference with such a number, and a message whose
// header gives one, is skipped and logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "import/message.h"
#include "import/noise.h"
#include "mailbase/records.h"
#include "platform/file.h"

namespace import {

// Exit code of a run that ends because the disk is full.
inline constexpr int kExitDiskFull = 75;

// True for the numbers of the special conferences (65532..65534).
bool Special_Conference(uint16_t number);

// The usual index file name of a conference; empty when the conference has
// none (REPLY).
std::string Index_File_Name(const std::string& name, uint16_t number);
// The conference number an index file name gives: digits only (any number of
// leading zeros) and the extension NDX in any case.  False for other names.
bool Index_File_Number(const std::string& file_name, uint16_t* number);
// Finds the index file of a conference in the work directory (see above):
// 0 with *path set, or ENOENT (or the errno value of a failed listing).
int Find_Index_File(const std::string& work_dir, const std::string& name, uint16_t number, std::string* path);

// Totals of the whole run.
struct Import_Totals {
  long new_mail = 0;      // messages added
  long new_personal = 0;  // of these, personal
  int conferences = 0;    // conferences imported (graph colours)
};

// What one conference of the run has added.
struct Conference_Result {
  bool imported = false;  // its index file was read
  long entries = 0;       // index entries
  long added = 0;
  long personal = 0;
};

// Everything the import of the conferences shares for a run.
struct Import_Session {
  BBS_Config* bbs = nullptr;          // the BBS record (counters, conference counts)
  t_Conf* conference = nullptr;       // the open-conference record of the run
  t_SK2_Msg* msg = nullptr;           // the message record buffer (16,385 bytes)
  platform::File* messages = nullptr; // MESSAGES.DAT
  std::string work_dir;               // ends with '/'
  unsigned conference_count = 0;      // conferences listed in CONTROL.DAT
  bool convert_ansi = false;          // configuration: ConvertANSI
  bool keep_noise = false;            // configuration: KeepNoise
  uint16_t today = 0;                 // packed date of the import
  const Noise_Filter* noise = nullptr;
  const User_Info* user_info = nullptr;
  const Headers_Dat* headers = nullptr;  // HEADERS.DAT of the packet, if any
  Import_Totals totals;
};

// Imports one conference of CONTROL.DAT, adding its index entries to
// *total_msgs and its personal messages to *total_personal.  Returns
// std::nullopt to go on, or kExitDiskFull when the disk filled up (the error
// has been shown and the conference record written back).
std::optional<int> ImportConference(Import_Session& s, const std::string& name, uint16_t number,
                                    uint16_t* total_msgs, uint16_t* total_personal,
                                    Conference_Result* result = nullptr);

}  // namespace import
