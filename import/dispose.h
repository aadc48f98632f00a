// What happens to the packet file after an import, and the BBS record's
// last-import stamp.
//
//   DisposeMail  ACTION
//   0, above 4   leave the packet where it is
//   1            delete it
//   2            rename it in place to its dated name
//   3            copy it into the old-mail directory under its own name
//                (replace only an older copy); delete it when that worked
//   4            rename it to its dated name, copy that into the old-mail
//                directory without replacing anything (a taken name gets its
//                last character replaced by 0, 1, ... 9 until a copy works);
//                delete the renamed file when a copy worked
//
// Failures are not reported: a packet that could not be moved stays put.
// The driver disposes of a packet only after the mail base was closed
// without error.
#pragma once

#include <cstdint>
#include <string>

#include "util/dates.h"

namespace import {

// The packet's directory, the first two characters of its base name, the
// last two digits of the year, the month and the day of the packed date (two
// digits each), then its own extension: /dl/MYBBS.QWK of 22 June 1993 is
// /dl/MY930622.QWK, of 16 December 2026 /dl/MY261216.QWK.  The year is read
// from its 7-bit field within the date window around reference_year.
std::string DatedPacketName(const std::string& packet, uint16_t date, int reference_year = Reference_Year());

// Disposes of the packet as DisposeMail says, copying with CopyFile;
// old_mail_dir ends with '/'.  A rename never replaces a file that already
// has the dated name: the packet then stays as it is.
void DisposePacket(const std::string& packet, uint16_t date, unsigned dispose_mail,
                   const std::string& old_mail_dir);

// Packed date of a file's DOS directory stamp: the DOS year counts from
// 1980, the packed date's from 1900.  Its time as a packed time.
uint16_t Packet_Date(int year_since_1900, int month, int day);
uint16_t Packet_Time(int hour, int minute, int second);

// Moves the last-import stamp forward to the packet's, never back; the
// dates are compared in the date window around the reference year.
void Advance_Import_Stamp(uint16_t packet_date, uint16_t packet_time, uint16_t* last_date,
                          uint16_t* last_time, int reference_year = Reference_Year());

// The BBS's new-mail indicator: 2 with unread personal mail, else 1 with
// unread mail, else 0.
unsigned New_Mail_Indicator(uint16_t total_msgs, uint16_t total_personal);

}  // namespace import
