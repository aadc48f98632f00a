// The benchmarks' SQLite helpers: a statement run that ends the benchmark
// when SQLite refuses it (a comparison against a failed peer means nothing),
// and the message table the peer fills in place of the mail base.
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

// The message table with the mail base's four unique keys (number, addressee,
// author, subject, each after BBS and conference); returns the prepared
// insert of one row: bbs, sk_conf, conf_nbr, msg_nbr, dup, to, from, subject,
// and the record or text as a blob.
inline sqlite3_stmt* sql_message_table(sqlite3* db) {
  sql(db, "CREATE TABLE msg(bbs TEXT, sk_conf INT, conf_nbr INT, msg_nbr INT, dup INT, to_ TEXT, from_ TEXT,"
          " subj TEXT, body BLOB)");
  sql(db, "CREATE UNIQUE INDEX i_nbr ON msg(bbs, sk_conf, conf_nbr, msg_nbr, dup)");
  sql(db, "CREATE UNIQUE INDEX i_to ON msg(bbs, sk_conf, to_, msg_nbr, dup)");
  sql(db, "CREATE UNIQUE INDEX i_from ON msg(bbs, sk_conf, from_, msg_nbr, dup)");
  sql(db, "CREATE UNIQUE INDEX i_subj ON msg(bbs, sk_conf, subj, msg_nbr, dup)");
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO msg VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  return ins;
}
