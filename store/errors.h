// Error numbers of the keyed file store, its error variables and the numbers
// of its fatal errors and exits.
// The values are part of the store's interface: callers compare the results
// of the store operations (isam_err, uerr_cod) with them, and the mail base
// turns each into its own error code (store error + offset), so they never
// change.  The texts are those the mail base shows for them.
#pragma once

// Errors returned by the store operations (0 = success).
enum : int {
  KB_OK = 0,
  KB_ERR_KEY_EXISTS = 2,           // "Key value already exists"
  KB_ERR_DELETE_MISMATCH = 3,      // "Could not delete since pointer's don't match"
  KB_ERR_KEY_NOT_FOUND = 4,        // "Could not find key to delete"
  KB_ERR_DELETE_DUPLICATES = 5,    // "Cannot call delete w/o verification with duplicate keys"
  KB_ERR_TOO_MUCH_SPACE = 10,      // "INTREE parameters require too much space"
  KB_ERR_BAD_PARAMETERS = 11,      // "Bad INTREE parameters"
  KB_ERR_OPEN = 12,                // "Could not open index file" (any open failure)
  KB_ERR_UNKNOWN_TYPE = 13,        // "Unknown file type"
  KB_ERR_CORRUPT = 14,             // "File corrupt at open"
  KB_ERR_COMPACTED = 15,           // "File has been compacted"
  KB_ERR_CREATE_INDEX = 16,        // "Could not create index file"
  KB_ERR_CREATE_DATA = 17,         // "Could not create data file"
  KB_ERR_INDEX_EXISTS = 18,        // "Tried to create existing index file"
  KB_ERR_DATA_EXISTS = 19,         // "Tried to create existing data file"
  KB_ERR_KEY_TOO_LONG = 20,        // "Key length too large for node size"
  KB_ERR_RECORD_TOO_SHORT = 21,    // "Record length too small"
  KB_ERR_FILE_RANGE = 22,          // "File number out of range"
  KB_ERR_MEMBER_INFO = 23,         // "Illegal index member info"
  KB_ERR_CLOSE = 24,               // "Could not close file"
  KB_ERR_BAD_FREE_LINK = 25,       // "Bad link in deleted node list. REBUILD data file"
  KB_ERR_NOT_ACTIVE = 26,          // "File number not active"
  KB_ERR_BEFORE_FIRST = 27,        // "drn before beginning of data records"
  KB_ERR_ZERO_KEY_POSITION = 28,   // "Zero drn in ADDKEY"
  KB_ERR_ZERO_POSITION = 29,       // "Zero drn in data file routine"
  KB_ERR_PAST_END = 30,            // "drn exceeds logical end of file"
  KB_ERR_CHAIN_FLAG = 31,          // "Flag not set on record in delete chain"
  KB_ERR_DELETED_TWICE = 32,       // "Attempt to delete record twice in a row"
  KB_ERR_NULL_BUFFER = 33,         // "Attempt to use NULL pointer in read/write"
  KB_ERR_PREDECESSOR = 34,         // "Predecessor repeat attempts exhausted"
  KB_ERR_SEEK = 35,                // "Seek error"
  KB_ERR_READ = 36,                // "Read error"
  KB_ERR_WRITE = 37,               // "Write error"
  KB_ERR_REOPEN = 38,              // "Could not convert virtual open to actual"
  KB_ERR_NO_MORE_RECORDS = 39,     // "No more records availble"
  KB_ERR_NODE_TOO_LARGE = 40,      // "Key recsiz in OPNIDX too large"
  KB_ERR_UNLOCK_RECORD = 41,       // "Could not unlock data record"
  KB_ERR_LOCK_RECORD = 42,         // "Could not obtain data record lock"
  KB_ERR_VERSION = 43,             // "Index file - version incompatibility"
  KB_ERR_SERIAL_OVERFLOW = 44,     // "Data file serial number overflow"
  KB_ERR_MAXLEN = 45,              // "Key length exceeds MAXLEN parameter"
  KB_ERR_FILE_IN_USE = 46,         // "File number already in use."
  KB_ERR_NOT_STARTED = 47,         // "Internal Database has not been initialized"
  KB_ERR_FILE_MODE = 48,           // "File mode incompatibility"
  KB_ERR_SAVE = 49,                // "Could not save file"
  KB_ERR_LOCK_NODE = 50,           // "Could not lock node"
  KB_ERR_UNLOCK_NODE = 51,         // "Could not unlock node"
  KB_ERR_VARKEY_DISABLED = 52,     // "Variable length keys disabled in KBOPTN"
  KB_ERR_VARREC_DISABLED = 53,     // "Variable length records disabled in KBOPTN"
  KB_ERR_READ_ONLY = 54,           // "Attempt to write a read only file"
  KB_ERR_NO_CURRENT = 100,         // "No current record for isam datno"
  KB_ERR_NOT_FOUND = 101,          // "Could not find isam keyno request" (also: no more records)
  KB_ERR_TOO_MANY_FILES = 104,     // "Too many files in ISAM parameter file"
  KB_ERR_UNDO = 105,               // "Could not undo ISAM update. Rebuild Files"
  KB_ERR_TOO_MANY_KEYS = 107,      // "Too many keys for data file in ISAM parameter file"
  KB_ERR_TOO_MANY_SEGMENTS = 109,  // "Too many key segments defined in ISAM parameter file"
  KB_ERR_PENDING_LOCKS = 112,      // "LKISAM(ENABLE) found pending locks"
  KB_ERR_LOCK_TABLE_FULL = 113,    // "No space left in internal lock table"
  KB_ERR_DELETE_FLAG = 114,        // "1st byte of data record eqauls delete flag"
  KB_ERR_SEGMENT_LENGTHS = 115,    // "Key segments do not match key length"
  KB_ERR_REBUILD_RECORD = 120,     // "Data record length exceeds rebuild max"
  KB_ERR_SORT_SPACE = 121,         // "Not enough space for sort area."
  KB_ERR_FIXED_VS_VAR = 122,       // "Attempt to change fixed vs variable len"
  KB_ERR_BAD_MARK = 123,           // "Var length header has bad record mark"
  KB_ERR_INDEX_COUNT = 124,        // "Number of indices does not match (OPNIFIL)"
  KB_ERR_STARTED = 125,            // "Internal Database already initialized"
  KB_ERR_VAR_TOO_LONG = 140,       // "Variable record length too long"
  KB_ERR_FREE_SPACE = 146,         // "Could not update free space info"
  KB_ERR_NOT_DELETED = 147,        // "Space to be reused is not marked deleted"
  KB_ERR_NO_FIT = 148,             // "WRTVREC cannot fit record at recbyt"
  KB_ERR_VAR_TOO_SHORT = 149,      // "Varlen less than minimum in ADDVREC"
  KB_ERR_BUFFER_TOO_SMALL = 153,   // "Buffer too small in REDVREC"
  KB_ERR_ZERO_LENGTH = 154,        // "Zero length record in REDVREC"
  KB_ERR_NOT_ACTIVE_RECORD = 158,  // "REDVREC record not marked active"
  KB_ERR_ZERO_RECBYT = 159,        // "Zero recbyt value"
};

// Fatal errors: conditions only a damaged tree or a programming error can
// produce.  terr prints "\nkbase fatal error #<number>." and ends the
// program; files are left as they are (changed ones with their update flag
// set, so the next open reports KB_ERR_CORRUPT).
enum : int {
  KB_FATAL_DIRTY_CLEAN_FILE = 206,   // dirty node of a file whose update flag is clear
  KB_FATAL_SEARCH_BOUNDS = 207,      // binary search bounds crossed
  KB_FATAL_LEAF_CHILD = 209,         // child position asked of a leaf of a duplicate index
  KB_FATAL_KEY_TYPE = 210,           // comparison with an unknown key type
  KB_FATAL_NEGATIVE_COUNT = 211,     // node with a negative key count
  KB_FATAL_FIRST_NO_LEAF = 212,      // FRSKEY reached no leaf
  KB_FATAL_LAST_NO_LEAF = 213,       // LSTKEY reached no leaf
  KB_FATAL_SEARCH_MISS = 214,        // search: no entry in a non-leaf node
  KB_FATAL_SEARCH_ZERO = 215,        // search: zero child position
  KB_FATAL_PUT_NEGATIVE = 216,       // putnod with a negative count
  KB_FATAL_ADD_MISS = 218,           // ADDKEY: no entry in a non-leaf node
  KB_FATAL_ADD_ZERO = 219,           // ADDKEY: zero child position
  KB_FATAL_DELETE_MISS = 220,        // DELKEY: no entry in a non-leaf node
  KB_FATAL_DELETE_ZERO = 221,        // DELKEY: zero child position
  KB_FATAL_SLOT_STATE = 222,         // file number in a state tstfnm cannot use
  KB_FATAL_SEGMENT_MODE = 226,       // key segment of an unknown mode
  KB_FATAL_WRITE_MEMBER = 230,       // node written with another index's member number
  KB_FATAL_READ_MEMBER = 231,        // node read with another index's member number
  KB_FATAL_ENTRY_RANGE = 232,        // compressed entry out of range
  KB_FATAL_ENTRY_WALK = 233,         // entry walk out of range
  KB_FATAL_INSERT_ROOM = 235,        // insertion past the node image
  KB_FATAL_INSERT_POSITION = 236,    // insertion position inconsistent
  KB_FATAL_ZERO_NODE = 237,          // node position 0
  KB_FATAL_NO_BUFFER = 238,          // no node buffer can be reused
  KB_FATAL_PATH_DEPTH = 240,         // ADDKEY descended through a tenth non-leaf level
  KB_FATAL_RELEASE_ROOT = 242,       // releasing the root as an empty leaf
  KB_FATAL_ROOT_ENTRY = 243,         // released child is not the root's first entry
  KB_FATAL_ZERO_ROOT = 244,          // new root position 0
  KB_FATAL_REPLACE_OVERFLOW = 246,   // node overflow while replacing a high key
};

// Error variables.
extern int isam_err;  // result of the last ISAM operation (0 = success)
extern int isam_fil;  // file number the last ISAM error concerns; 0 after a successful retrieval
extern int uerr_cod;  // error of the last operation below the ISAM layer
extern int isam_damaged;  // files found damaged while open since start (each is closed
                          // with its update flag set, so that it is rebuilt)

namespace kb {

// Exit status of a fatal store error (a failure, never 0).
inline constexpr int kFatalExitStatus = 70;

}  // namespace kb
