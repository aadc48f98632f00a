// Reading a packet's CONTROL.DAT and DOOR.ID.
//
// CONTROL.DAT, a text file read line by line with the buffer sizes below (a
// line longer than its buffer spills into the next read, and a read past the
// end of the file repeats what the shared line buffer held):
//
//   LINE        BUFFER  CONTENT                          USE
//   1           80      BBS name                         trimmed
//   2           60      BBS city and state               trimmed
//   3           30      BBS phone number                 trimmed
//   4           80      sysop name[,more]                cut at ',', 45 chars, trimmed
//   5           80      registration number,BBS id       number before the first ','
//   6           80      packet date and time             skipped
//   7           80      user name                        trimmed
//   8           80      file to remove from the work dir last component only
//   9, 10       80      unused, message count            skipped
//   11          80      conferences minus one            value + 1 = conference count
//   12..        80 each per conference: number line, name line (20 chars, trimmed)
//   next 3      whole   welcome, news, goodbye file names trimmed, 12 chars kept
//   next        80      unused                           skipped
//   next        25      user-information count (0: the next line holds it)
//   next        40 each that many user-information values (at most 25 kept)
//
// DOOR.ID: optional lines KEY=VALUE (both trimmed, compared without regard to
// case; a second '=' ends the value).
//
//   KEY          VALUE              EFFECT
//   DOOR         Tomcat             door kind 6, label "Folder"
//   CONTROLTYPE  ADD / DROP / RESET add_conf / del_conf / reset_conf set
//   RECEIPT      anything           rtn_rcpt set
//   MIXEDCASE    YES / other        mixed_case 1 / 0
//   FIDOTAG      YES / other        fido_tag 1 / 0
//   CONTROLNAME  a name             control_name: the door takes conference
//                                   commands addressed to it
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "util/paths.h"

namespace import {

// Buffer sizes of the reads, as the packet format has always been read.
inline constexpr size_t kLineBuffer = 80;
inline constexpr size_t kWhereBuffer = 60;
inline constexpr size_t kPhoneBuffer = 30;
// The trailer's file names are read as whole lines, of which at most a DOS
// name's 12 characters are kept.
inline constexpr size_t kFileNameMax = 12;
inline constexpr size_t kCountBuffer = 25;
inline constexpr size_t kUserInfoBuffer = 40;

inline constexpr size_t kSysopNameMax = 45;
inline constexpr size_t kBbsIdMax = 8;
inline constexpr size_t kConfNameMax = 20;
inline constexpr size_t kUserInfoMax = 25;
// A registration number above this marks a packet of door kind 6.
inline constexpr uint16_t kDoorRegThreshold = 20000;

// Door kinds kept in the BBS record's Door field.
inline constexpr uint16_t kDoorDefault = 2;
inline constexpr uint16_t kDoorPnt = 5;
inline constexpr uint16_t kDoorTomcat = 6;
inline constexpr uint16_t kDoorAnt = 11;
inline constexpr uint16_t kDoorKmail = 12;

// Lines 1 to 5.
struct Control_Header {
  std::string bbs_name;    // line 1, trimmed
  std::string where;       // line 2, trimmed
  std::string phone;       // line 3, trimmed
  std::string sysop_name;  // line 4, cut at its first comma, at most 45 chars, trimmed
  uint16_t reg_number = 0; // line 5, decimal before the comma
  std::string bbs_id;      // line 5 after the first comma: first 8 chars, trimmed
};

// Lines 6 to 11.
struct Control_User {
  std::string user_name;    // line 7, trimmed
  std::string remove_file;  // line 8 reduced to its file-name part; empty for none
  uint16_t conf_count = 0;  // line 11 plus one
};

struct Control_Conference {
  uint16_t number = 0;
  std::string name;  // first 20 characters, trimmed
};

// The user-information macros of message texts, in the order of the values.
extern const std::array<const char*, kUserInfoMax> kUserInfoMacros;

// The lines after the conference list.
struct Control_Trailer {
  std::string welcome;  // welcome screen file name
  std::string news;     // news file name
  std::string goodbye;  // goodbye screen file name
  size_t user_info_count = kUserInfoMax;
  std::array<std::string, kUserInfoMax> user_info;
};

// The BBS record's fields that the door kind and DOOR.ID decide.
struct Door_Settings {
  uint16_t door = 0;
  std::string label;
  bool add_conf = false;
  bool del_conf = false;
  bool reset_conf = false;
  bool rtn_rcpt = false;
  bool mixed_case = false;
  bool fido_tag = false;
  std::string control_name;  // empty when DOOR.ID names none
};

// Sequential reader of one CONTROL.DAT.  The reads share one line buffer, so a
// read past the end of the file repeats the last text read.
class Control_Reader {
 public:
  explicit Control_Reader(TextFile lines) : lines_(std::move(lines)) {}

  // Lines 1 to 5.  -1 when line 5 holds no comma or names no usable BBS
  // identifier (empty, "." or "..", or holding a path separator), 0 otherwise.
  int read_header(Control_Header* out);
  // Lines 6 to 11.
  void read_user(Control_User* out);
  // The next conference entry (number line and name line); -1 when the file
  // ended before its number line (a conference count past the end), else 0.
  int read_conference(Control_Conference* out);
  // Welcome, news and goodbye names, the skipped line and the user information.
  void read_trailer(Control_Trailer* out);

  // Back to the start, then past lines 1 to 11 (to read the list again).
  void rewind_to_conferences();

 private:
  // One read into the shared line buffer; returns it.
  const std::string& next(size_t n);

  TextFile lines_;
  std::string line_;  // the shared line buffer
  bool ended_ = false;  // the last read found the end of the file
};

// Reads one whole line, whatever its length, without its end and cut at its
// first carriage return as the line reads are; of a longer line the first
// keep characters are kept and the rest is passed over.  -1 at end of file,
// text left as it was.
int Read_Whole_Line(TextFile& lines, std::string* text, size_t keep);

// Blanks and tabs removed from both ends.
std::string Trim(const std::string& s);
// Case-insensitive equality.
bool Same_Text(const std::string& a, const std::string& b);
// The leading decimal number of a text, as the C library's atoi reads it
// (leading blanks, an optional sign, digits; 0 when there are none), kept
// within the range of a 32-bit value.
long Decimal_Value(const std::string& s);

// The BBS identifier as the mail base keeps it: first 8 characters, trimmed.
std::string Bbs_Identifier(const std::string& raw);
// True when an identifier can name files and a directory of its own and
// begin the keys of the mail base (the mail base's rule, MB_ValidBBSID).
bool Bbs_Identifier_Usable(const std::string& id);

// The file-name part of a name taken from a packet: what follows its last
// '/', '\\' or ':', trimmed; empty when that is "", "." or "..".  Keeps names
// from a packet inside the directory they are joined to.
std::string Packet_File_Name(const std::string& name);

// Door kind from the files of the unpacked packet: *.PNT gives 5, *.ANT 11,
// KMAIL.PTR 12; without KMAIL.PTR a registration number above 20000 gives 6
// unless the kind is 5.  Otherwise the current kind stays.
uint16_t Classify_Door(const std::string& work_dir, uint16_t reg_number, uint16_t current);

// Applies the lines of DOOR.ID, in order, to the settings.
void Apply_Door_Id(TextFile& lines, Door_Settings* settings);
// Reads DOOR.ID from the work directory (any case of the name) and applies
// it; a missing or unreadable file changes nothing.  True when it was read.
bool Read_Door_Id(const std::string& work_dir, Door_Settings* settings);

// Removes the file named by line 8 (already reduced by Packet_File_Name) from
// the work directory, whatever the case of its name; a missing file is no
// error.  Returns 0 or the errno value of a failed removal.
int Remove_Packet_File(const std::string& work_dir, const std::string& name);

}  // namespace import
