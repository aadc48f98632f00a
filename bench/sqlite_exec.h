// The benchmarks' one SQLite helper: runs a statement and ends the benchmark
// when SQLite refuses it (a comparison against a failed peer means nothing).
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

inline void sql(sqlite3* db, const char* s) {
  char* err = nullptr;
  if (sqlite3_exec(db, s, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::exit(1);
  }
}
