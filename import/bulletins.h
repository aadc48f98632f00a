// The packet's texts besides the messages, kept in the BBS's directory, and
// the file copy routine that keeps them (and that the packet's disposal
// uses).
//
//   SOURCE IN THE WORK DIRECTORY   TARGET IN THE BBS'S DIRECTORY   FLAG
//   every BLT-*.* file             its name upper-cased, every     NewBulletins
//                                  '.' made '-', then ".BLT"
//                                  (BLT-0.1 -> BLT-0-1.BLT)
//   the news file of CONTROL.DAT   NEWS.SK2                        NewNews
//   NEWFILES.DAT                   NEWFILES.LST                    NewFiles
//
// A flag is raised only by a copy that took place; a stored copy that is not
// older than the packet's is kept.  Names from the packet are looked up only
// inside the work directory, and every target lies in the BBS's directory.
#pragma once

#include <string>

#include "mailbase/records.h"

namespace import {

// Results of CopyFile.
inline constexpr int kCopyDone = 0;
inline constexpr int kCopySourceUnreadable = -1;  // the source could not be opened (or read)
inline constexpr int kCopyTargetUnwritable = -2;  // the target could not be created (or written)
inline constexpr int kCopyTargetKept = -3;        // the target exists and was kept
inline constexpr int kCopyNoBuffer = -4;          // no copy buffer (also for an empty source)
inline constexpr int kCopyNotFound = -5;          // no source, or the target could not be looked up

// Copy modes of CopyFile.
inline constexpr int kCopyKeepExisting = 0;  // an existing target is never replaced
inline constexpr int kCopyReplaceOlder = 1;  // an existing target is replaced when older

// Copies source to target, which then carries the source's modification
// time.  The copy is written beside the target and renamed into place, so a
// failed copy leaves an existing target as it was.  A target counts as older
// when its modification time (whole seconds) is before the source's.
int CopyFile(const std::string& source, const std::string& target, int overwrite);

// True when a name from a packet may name a file inside a directory: not
// empty, no '/', '\\' or ':', no "..", no control character.
bool Safe_Packet_Name(const std::string& name);

// The bulletins, the news file (news_name as CONTROL.DAT gives it; blanks
// around it are dropped) and NEWFILES.DAT of the work directory copied into
// bbs_dir (ending with '/'; created when missing), with the flags of *bbs
// raised for the copies made.  Nothing is reported.
void Copy_Bulletins(const std::string& work_dir, const std::string& bbs_dir, const std::string& news_name,
                    BBS_Config* bbs);

// Target name of a bulletin: "BLT-0.1" -> "BLT-0-1.BLT".
std::string Bulletin_Target_Name(const std::string& bulletin);

}  // namespace import
