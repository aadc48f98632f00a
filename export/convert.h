// One message of the mail base as a message of the QWK reply file: the
// 128-byte header (qwk::PCB12_Header) and the text blocks, and the writer
// that appends both to the reply file.  Used for the user's replies and for
// the command messages.
//
// Header fields as the door reads them from a reply:
//
//   FIELD      VALUE
//   Status     '+' private read, '*' private unread, ' ' public read,
//              '-' public unread
//   MsgNumber  the conference number (replies carry no number of their own)
//   Date/Time  MM-DD-YY, HH:MM of the record's date and time
//   To, From   cut to the BBS's Name_Length (at most 25)
//   Subj       "RRR:" (return receipt) or "NE:" (no echo, RNET/QNET
//              conferences) and the subject, cut to Subj_Length (at most 25)
//   Refer      number of the message answered; blank when it needs more
//              than the field's 8 digits
//   Blocks     header plus text blocks, at least 2
//   Read       0xE2 when the message is to be killed after reading, else 0xE1
//   Conf/      the conference number as a 16-bit little-endian word
//   ExtConf
//
// Text blocks, in this order, lines ended by 0xE3, padded with blanks:
//   "To: ", "From: ", "Subject: " lines for each of those that does not fit
//   its 25-character field, then an empty line (the extended header lines);
//   "->" destination, in PCRelay conferences when the reply has one;
//   the text.  An empty message still gets one block of blanks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mailbase/records.h"
#include "platform/file.h"
#include "qwk/format.h"
#include "util/errors.h"

namespace repmake {

// Network kinds of a conference that change a reply.
inline constexpr uint16_t kNetRNET = 1;
inline constexpr uint16_t kNetQNET = 2;
inline constexpr uint16_t kNetPCRelay = 10;

// Room the text blocks of one message can take: the longest text, the
// routing line and the three extended header lines, rounded up to blocks.
inline constexpr size_t kMaxBlockBytes =
    ((kMsgTextSize - 1) + (2 + 20 + 1) + (4 + 45 + 1) + (6 + 45 + 1) + (9 + 50 + 1) + 1 + qwk::kBlockSize - 1) /
    qwk::kBlockSize * qwk::kBlockSize;

// Fills header and blocks (kMaxBlockBytes) from msg.  name_length and
// subj_length are the BBS's limits (values outside 1..25 count as 25);
// network is the kind of the conference the reply belongs to.  Returns 0.
int SK2_to_PCB12(const t_SK2_Msg* msg, int name_length, int subj_length, uint16_t network,
                 qwk::PCB12_Header* header, char* blocks);

// Appends the header and its Blocks - 1 text blocks to the reply file.  0,
// or -1 with SK2_errno = kErrDiskFullOrWrite ("Disk full or write error")
// when a write came up short.
int WritePCB12Message(platform::File& reply_file, const qwk::PCB12_Header& header, const char* blocks);

}  // namespace repmake
