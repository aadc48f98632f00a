// The close stamp of a store file pair: a small file of our own beside the
// pair ("MAIL.CLN" beside MAIL.dat and MAIL.idx) that records what the file
// system said of both files (length, modification and status change times,
// inode, device) right after our own code closed the pair cleanly.  While both files still match it, nothing has touched them since,
// so the whole-pair check at the next open can be left out; any difference
// (another program wrote them, a run ended without closing, a copy was put
// back, a byte was changed by hand) means the pair is checked again.
#pragma once

#include <string>

// Extension of the stamp file, appended to the pair's base name.
inline constexpr char kCloseStampExt[] = ".CLN";

// True when base's stamp is readable and both base.dat and base.idx are
// exactly as it recorded them.  A missing, short or garbled stamp, or one
// written in the same tick of the file system's clock as the files' last
// change (a later change in that tick would not show), gives false.  When
// it matches and stamp is given, the stamp's bytes are put there.
bool MB_CloseStampMatches(const std::string& base, std::string* stamp = nullptr);

// Records both files of the closed pair base in its stamp, written to a
// temporary file that is renamed into place.  When the files cannot be
// looked at or the stamp cannot be written, any old stamp is removed so the
// next open checks the pair.  Returns 0 when a stamp was written.
int MB_WriteCloseStamp(const std::string& base);

// Removes base's stamp (the next open checks the pair).
void MB_RemoveCloseStamp(const std::string& base);
