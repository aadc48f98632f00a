// Archive types as the packet tools know them: the packing method numbers
// (stored per BBS in the BBS record's Compression_Pgm, so they never change)
// and the recognition of an archive from its first bytes.
//
// Recognition looks at the first six bytes, in this order; the first match
// wins:
//
//   METHOD  NAME  FIRST BYTES
//   1       ARC   byte 0 is 0x1A
//   6       ARJ   bytes 0-1 are 0x60 0xEA
//   3       LZH   bytes 2-4 are "-lh"
//   4       ZIP   bytes 0-1 are "PK"
//   5       ZOO   bytes 0-2 are "ZOO"
//
// Method 2 was never given a format; any other file is method -1.
#pragma once

#include <cstddef>
#include <cstdint>

// On-disk method numbers (BBS record, Compression_Pgm).
enum Pack_Method : int {
  METHOD_NONE = -1,
  METHOD_ARC = 1,
  METHOD_LZH = 3,
  METHOD_ZIP = 4,
  METHOD_ZOO = 5,
  METHOD_ARJ = 6,
};

// How many leading bytes recognition reads.
inline constexpr size_t ARCHIVE_SIGNATURE_BYTES = 6;

// The method of an archive whose first len bytes (len may be short of six
// for a tiny file) are head; METHOD_NONE when no type matches.
int Archive_Method(const uint8_t* head, size_t len);
