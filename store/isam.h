// The keyed file store as its callers see it: the parameter records that
// describe a data file and its indexes (params.h), the error numbers and
// variables (errors.h), the record-level (ISAM) operations, and the key-,
// record- and block-level operations that the mail base and the rebuild call
// directly.
//
// Every operation returns the store's error number (0 = success) unless its
// comment says otherwise; record positions are 32-bit byte offsets in a store
// file, 0 meaning "none".  There is one store per process.
#pragma once

#include <cstdint>

#include "store/errors.h"
#include "store/params.h"

// Split modes of ADDKEY.
enum : int { KB_SPLIT_HALF = 0, KB_SPLIT_ASCENDING = 1, KB_SPLIT_DESCENDING = 2 };

// Lock modes of LKISAM.
enum : int {
  KB_LOCK_FREE = 0,
  KB_LOCK_RESET = 1,
  KB_LOCK_ENABLE = 2,
  KB_LOCK_SUSPEND = 3,
  KB_LOCK_RESUME = 4,
  KB_LOCK_RESUME_READ = 5,
  KB_LOCK_READ = 6,
};

// ---------------------------------------------------------------------------
// Record-level (ISAM) operations.  `datno` is a data file number, `keyno` an
// index number (assignedFileNumber + 1 + i).  The store keeps the address of
// the caller's buffer as the image of the current record.

int INTISAM(int buffers, int files, int nodeSectors);
int CREIFIL(IsamFileDef* def);
int OPNIFIL(IsamFileDef* def);
int CLIFIL(IsamFileDef* def);
int CLISAM();
int RBLIFIL(IsamFileDef* def);  // rebuild: data file repaired, index file recreated

int ADDREC(int datno, void* record);
int ADDVREC(int datno, void* record, unsigned length);
int RWTREC(int datno, void* record);
int RWTVREC(int datno, void* record, unsigned length);
int DELREC(int datno);
int DELVREC(int datno);

int EQLREC(int keyno, const void* key, void* buffer);
int GTEREC(int keyno, const void* key, void* buffer);
int LTEREC(int keyno, const void* key, void* buffer);
// With an index number: keyed order; with a data file number: physical order.
int NXTREC(int fileno, void* buffer);
int PRVREC(int fileno, void* buffer);
int FRSREC(int fileno, void* buffer);
int LSTREC(int fileno, void* buffer);
int RRDREC(int datno, void* buffer);
int REDVREC(int datno, void* buffer, unsigned bufferSize);
unsigned GETVLEN(int datno);  // 0 on failure

// Forms the key of index keyno from a record (position appended with
// duplicates); returns its length, 0 for a null key.
int frmkey(int keyno, const void* record, uint8_t* key, uint32_t position);

int LKISAM(int mode);
int STPUSR();

// ---------------------------------------------------------------------------
// Key-level operations (index files).  Search results are record positions,
// 0 when not found (uerr_cod 0) or on failure (uerr_cod set); the found key
// (keyLength bytes) is copied to `out`.

int CREIDX(int fileno, const char* name, unsigned keyLength, unsigned keyType,
           unsigned duplicates, unsigned memberCount, unsigned extent, unsigned mode);
int CREMEM(int fileno, unsigned keyLength, unsigned keyType, unsigned duplicates,
           unsigned memberNumber);
int ADDKEY(int keyno, const void* key, uint32_t position, int splitMode);
int DELCHK(int keyno, const void* key, uint32_t position);
uint32_t DELBLD(int keyno, const void* key);
uint32_t EQLKEY(int keyno, const void* key);
uint32_t GTEKEY(int keyno, const void* key, void* out);
uint32_t GTKEY(int keyno, const void* key, void* out);
uint32_t LTEKEY(int keyno, const void* key, void* out);
uint32_t LTKEY(int keyno, const void* key, void* out);
uint32_t FRSKEY(int keyno, void* out);
uint32_t LSTKEY(int keyno, void* out);
uint32_t NXTKEY(int keyno, void* out);
uint32_t PRVKEY(int keyno, void* out);

// ---------------------------------------------------------------------------
// File-level operations: start, open and close of single store files.

int INTREE(int buffers, int files, int nodeSectors);
int OPNFIL(int fileno, const char* name, unsigned mode);
int CLSFIL(int fileno, unsigned mode);

// ---------------------------------------------------------------------------
// Fixed-length data files.

int CREDAT(int fileno, const char* name, unsigned recordLength, unsigned extent, unsigned mode);
uint32_t NEWREC(int fileno);  // 0 on failure
int RETREC(int fileno, uint32_t position);
int REDREC(int fileno, uint32_t position, void* buffer);
int WRTREC(int fileno, uint32_t position, const void* buffer);

// ---------------------------------------------------------------------------
// Variable-length data files (blocks and their space index).

uint32_t NEWVREC(int fileno, unsigned length);  // 0 on failure
int RETVREC(int fileno, uint32_t position);
int WRTVREC(int fileno, uint32_t position, const void* buffer, unsigned length);
int RDVREC(int fileno, uint32_t position, void* buffer, unsigned bufferSize);
unsigned GTVLEN(int fileno, uint32_t position);  // 0 on failure
