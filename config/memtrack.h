// The tracking allocator for the programs' large buffers.  Each call does
// what the standard function of the same name does; while the environment
// variable MEMTRACK names a file, it also keeps a trace there:
//
//   "A <address> <location>       "   one line per allocation
//   the "A" becomes "F" when the block is released;
//   "Tried to free <address> (<location>).  Not allocated." after an empty
//   line for a release of a block with no "A" line.
//
// The first tracked call of a run creates or empties the file.  The
// location text comes from memSourceLine(module, line): "module line", in
// one shared buffer.
#pragma once

#include <cstddef>

const char* memSourceLine(const char* module, int line);

void* memMalloc(size_t size, const char* where);
void* memCalloc(size_t count, size_t size, const char* where);
// A failed reallocation leaves the old block allocated and its trace as is.
void* memRealloc(void* block, size_t size, const char* where);
char* memStrdup(const char* s, const char* where);
// Releasing nullptr does nothing.
void memFree(void* block, const char* where);
