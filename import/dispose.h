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
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace import {

// Copies source to target; overwrite 1 replaces only an older target, 0
// never replaces.  0 when copied, -3 when the target exists and was kept,
// another negative value for other failures.
using Copy_Function = std::function<int(const std::string& source, const std::string& target, int overwrite)>;

// The packet's directory, the first two characters of its base name, the
// year field, month and day of the packed date (two digits at least each),
// then its own extension: /dl/MYBBS.QWK of 22 June 1993 is /dl/MY930622.QWK.
std::string Dated_Packet_Name(const std::string& packet, uint16_t date);

// Disposes of the packet as DisposeMail says; old_mail_dir ends with '/'.
void Dispose_Packet(const std::string& packet, uint16_t date, unsigned dispose_mail,
                    const std::string& old_mail_dir, const Copy_Function& copy);

// Packed date of a file's DOS directory stamp: the DOS year counts from
// 1980, the packed date's from 1900.  Its time as a packed time.
uint16_t Packet_Date(int year_since_1900, int month, int day);
uint16_t Packet_Time(int hour, int minute, int second);

// Moves the last-import stamp forward to the packet's, never back.
void Advance_Import_Stamp(uint16_t packet_date, uint16_t packet_time, uint16_t* last_date,
                          uint16_t* last_time);

// The BBS's new-mail indicator: 2 with unread personal mail, else 1 with
// unread mail, else 0.
unsigned New_Mail_Indicator(uint16_t total_msgs, uint16_t total_personal);

}  // namespace import
