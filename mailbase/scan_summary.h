// The scan summary of a BBS: what the last purge scan found in each member
// conference (counters, the highest reply number, and the first day on
// which one of the remaining messages grows old enough to go), kept in
// memory while MAIL is open and in the file SCAN.SK2 of the BBS's directory
// once MAIL is closed cleanly.  The next scan leaves out the walk of a
// conference whose entry still holds: nothing but this process has written
// MAIL since the summary was made (the pair opened on the close stamp kept
// in the summary), the conference's purge settings are the same and no
// remaining message is due today.
//
// Every change of MAIL by this process reports here: an added message
// updates the summary, any other change (rewrite, delete, rebuild, a failed
// add) drops it, so the next scan walks everything.  The summaries of the
// other BBSes stay good across a run that only added messages to BBSes
// other than theirs: at the close they take the new stamp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailbase/records.h"

// File name of the summary inside the BBS's directory.
inline constexpr char kScanSummaryFile[] = "SCAN.SK2";

// What a scan found in one member conference.
struct MB_ScanEntry {
  uint16_t number = 0;          // as the conference record holds it (-3 is 65533)
  int16_t num_msgs = 0;
  int16_t num_unread_msgs = 0;
  int16_t marked_msgs = 0;
  uint8_t max_days = 0;         // the conference's purge age the entry was made with
  bool delunread = false;       // and its delunread flag
  bool always = false;          // a message goes whatever its age (a delete mark, no date)
  uint32_t high_reply = 0;      // highest message number seen (conference -3)
  int32_t next_due = INT32_MAX; // first day number on which a remaining message goes
};

struct MB_ScanSummary {
  std::string bbs_id;
  int reference_year = 0;
  std::string stamp;  // MAIL's close stamp the summary belongs to
  std::vector<MB_ScanEntry> entries;
};

// Path of the summary file of a BBS.
std::string MB_ScanSummaryPath(const char* id);
// The summary file as bytes, and back: false for anything that is not a
// whole, sound summary.
std::string MB_EncodeScanSummary(const MB_ScanSummary& s);
bool MB_DecodeScanSummary(const std::string& bytes, MB_ScanSummary* s);

// MAIL was opened (after KBase_OpenFile): remembers whether it opened on its
// close stamp, and the stamp.
void MB_ScanSummaryMailOpened();
// MAIL was closed with result rc: a summary kept by this run is written
// with the close stamp that close wrote (none written: the file goes).
void MB_ScanSummaryMailClosed(int rc);
// A message stored in MAIL by this process (the record as stored).
void MB_ScanSummaryAdded(const t_SK2_Msg* msg);
// Any other change of MAIL by this process.
void MB_ScanSummaryChanged();

// For the scan: the summary that may be used for BBS id (nullptr when none
// holds), and the one the scan leaves behind.
const MB_ScanSummary* MB_ScanSummaryFor(const char* id, int reference_year);
void MB_ScanSummaryKeep(MB_ScanSummary s);

// Test seam: with false the scan neither uses nor updates the summary (the
// whole walk as before); the number of conferences the last scan walked
// and left out.
void MB_ScanSummaryEnable(bool on);
bool MB_ScanSummaryEnabled();
struct MB_ScanCounts {
  int walked = 0;
  int skipped = 0;
};
MB_ScanCounts& MB_LastScanCounts();
