// The parameter records through which callers describe a data file and its
// indexes to the store (kept by the caller, read by the store), and the mode
// bits of a store file.
#pragma once

#include <cstdint>

// One piece of a key, taken from the record in order.
struct IsamKeySegment {
  uint16_t segmentOffset;  // byte offset in the record; modes 4/5: variable field number
  uint16_t segmentLength;  // bytes contributed to the key
  uint16_t segmentMode;    // 0 plain, 1 reversed, 2 upper-cased, 3 serial, 4/5 variable
                           // field, 8 signed, 9 float; flags 0x10 descending, 0x20 collate
};

// One index of a data file.
struct IsamIndexDef {
  uint16_t keyLength;    // key bytes (<= 70), including the 4-byte position with duplicates
  uint16_t keyType;      // 0, 1, 4, 8 or 12
  uint16_t duplicates;   // 1: equal values allowed (position appended); 0: unique
  uint16_t nullKeyMode;  // 1: a key made only of emptyChar gets no entry
  uint16_t emptyChar;    // low byte is the character nullKeyMode 1 compares
  uint16_t segmentCount; // 1..7
  const IsamKeySegment* segments;
  const char* indexName;  // symbolic name; never read by the store
};

// One data file and its indexes.
struct IsamFileDef {
  const char* fileName;     // base name; ".dat" and ".idx" are appended
  int16_t fileNumber;       // first store file number to use; -1 lets the store choose
  uint16_t recordLength;    // fixed length, or the fixed part of a variable-length record
  uint16_t dataExtent;      // growth increment of the data file
  uint16_t dataMode;        // mode bits of the data file (4 = variable-length)
  uint16_t indexCount;      // 0..12
  uint16_t indexExtent;     // growth increment of the index file
  uint16_t indexMode;       // mode bits of the index file
  const IsamIndexDef* indexes;
  void* reserved1;          // never read; callers set it to null
  void* reserved2;          // never read; callers set it to null
  int16_t assignedFileNumber;  // written by the store: data file number while open, else -1
};

// File mode bits (stored in headers except 1 and 8 on creation, 8 never).
enum : uint16_t {
  KB_MODE_PLAIN = 1,      // no effect on behaviour
  KB_MODE_KEEPOPEN = 2,   // exempt from virtual closing
  KB_MODE_VARLEN = 4,     // variable-length data file
  KB_MODE_READONLY = 8,   // every change fails with 54
};
