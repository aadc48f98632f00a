// One message of MESSAGES.DAT: reading it at an index entry's offset, turning
// it into a mail-base message record, and putting the user's values in place
// of the user macros of its text.
//
// A message in MESSAGES.DAT is its 128-byte header (qwk::PCB12_Header) and
// then Blocks - 1 text blocks of 128 bytes.  At most 126 text blocks are read
// (16,128 bytes): with the line end the conversion may append and the
// terminator they fill the record's 16,130-byte text field exactly.
//
// Conversion (PCB12_to_SK2), in this order:
//   header cleared; Status -> Msg_private / Msg_read; MsgNumber -> Msg_nbr;
//   Refer (7 characters) -> Refer_Msg_nbr; Date MM-DD-YY -> date (two-digit
//   year); Time HH:MM -> time (seconds 0); the text's line ends (0xE3 ->
//   line feed) and, for UTF-8, its characters in code page 437
//   (import/charset.h); the extended header lines taken from its top
//   (import/extended_header.h); To and From: the full value (HEADERS.DAT
//   first, then the extended line) within the record's field, else the
//   header field in code page 437 cut to Name_Length; personal when To is the
//   user's name, or "SYSOP" for a sysop; the subject likewise (Subj_Length
//   for the header field), a subject beginning "RE:" losing it; Read 0xE2
//   -> Msg_kill (any other byte is an active message); conference number
//   (ExtConf unless it is a blank in a packet of at most 255 conferences)
//   -> Conf_nbr, SK_Conf, Msg_echo; text pass (` or 0xFA before '[' -> ESC when ANSI
//   conversion is on, lines counted); a final line end; Text_size, nlines;
//   date_rcvd today; Msg_Type 1 for ANSI; network tag of the last two lines
//   ("PCRelay:" origin, or RNET/QNET/TNET/CNET) into the open conference.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "import/extended_header.h"
#include "mailbase/records.h"
#include "platform/file.h"
#include "qwk/format.h"

namespace import {

// Text blocks of one message that are read at most.
inline constexpr long kMaxTextBlocks = 126;

// Network kinds of a conference, set from the tag of its messages.
inline constexpr uint16_t kNetworkNone = 0;
inline constexpr uint16_t kNetworkRnet = 1;
inline constexpr uint16_t kNetworkQnet = 2;
inline constexpr uint16_t kNetworkTnet = 3;
inline constexpr uint16_t kNetworkCnet = 4;
inline constexpr uint16_t kNetworkPcRelay = 10;

// Message types.
inline constexpr uint16_t kMsgTypePlain = 0;
inline constexpr uint16_t kMsgTypeAnsi = 1;

// Reads the message whose header block starts at byte offset of MESSAGES.DAT
// into header and text (the record's 16,130-byte text field): its text
// blocks, at most 126, then the terminator; trailing blanks become
// terminators.  0, or -1 with SK2_errno set when the header is short, its
// block count is below 1 or fewer text blocks arrive than it announces.
int ReadPCB12Message(platform::File& file, int64_t offset, qwk::PCB12_Header* header, char* text);

// What the conversion takes from the run.
struct Conversion_Context {
  const BBS_Config* bbs = nullptr;   // UserName, Sysop, Name_Length, Subj_Length
  unsigned conference_count = 0;     // conferences listed in CONTROL.DAT
  bool convert_ansi = false;         // the configuration's ConvertANSI
  uint16_t today = 0;                // packed date for date_rcvd
  t_Conf* conference = nullptr;      // the open conference: network kind, route
};

// Fills msg's header from the QWK header and converts its text in place (the
// text was read by ReadPCB12Message).  given: the message's full values from
// HEADERS.DAT, if any.
void PCB12_to_SK2(t_SK2_Msg* msg, const qwk::PCB12_Header& header, const Conversion_Context& ctx,
                  const Full_Header* given = nullptr);

// The user-information values of CONTROL.DAT: value i belongs to macro i of
// kUserInfoMacros; count values are in use (at most 25).
struct User_Info {
  std::array<std::string, 25> values;
  size_t count = 0;
};

// Replaces, from the first '@' of the text on, the first occurrence of each
// macro in use (case matters) by its value; an empty value removes the
// macro.  A replacement that would not fit in the text field is left out.
// Text_size is set to the new length.
void ExpandUserMacros(t_SK2_Msg* msg, const User_Info& info);

}  // namespace import
