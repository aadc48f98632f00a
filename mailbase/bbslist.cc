// The BBS list: load, lookup, add, update, rebuild from the .CFG files, and
// the atomic write-back.
#include "mailbase/bbslist.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "config/memtrack.h"
#include "mailbase/errors.h"
#include "mailbase/message_fields.h"
#include "mailbase/reader_link.h"
#include "platform/dir.h"
#include "platform/file.h"

t_BBS* BBSList = nullptr;
int nBBSes = 0;

namespace {

// Capacity of the array as allocated (MaxBBSes when it was made).
int g_capacity = 0;
// True once the list came from the file (or a rebuild).  A list that was not
// loaded is never written: it would replace the file with fewer entries.
bool g_loaded = false;

std::string list_path() { return std::string(SK2_SKDir()) + "BBSLIST.SK2"; }

bool allocate() {
  if (BBSList != nullptr) return true;
  int cap = MB_MaxBBSes();
  if (cap < 0) cap = 0;
  BBSList = static_cast<t_BBS*>(memCalloc(cap > 0 ? cap : 1, sizeof(t_BBS), memSourceLine("BBSLIST", __LINE__)));
  if (BBSList == nullptr) {
    SK2_errno = kErrNoMemory;
    return false;
  }
  g_capacity = cap;
  return true;
}

void sort_list() {
  std::stable_sort(BBSList, BBSList + nBBSes, [](const t_BBS& a, const t_BBS& b) {
    return strcasecmp(a.BBS_Name, b.BBS_Name) < 0;
  });
}

// Makes room for at least n entries.  The configured MaxBBSes limits the
// BBSes that may be created, never the entries the list already holds.
bool reserve(int n) {
  if (!allocate()) return false;
  if (n <= g_capacity) return true;
  t_BBS* bigger = static_cast<t_BBS*>(memCalloc(n, sizeof(t_BBS), memSourceLine("BBSLIST", __LINE__)));
  if (bigger == nullptr) {
    SK2_errno = 8;
    return false;
  }
  std::memcpy(bigger, BBSList, static_cast<size_t>(nBBSes) * sizeof(t_BBS));
  memFree(BBSList, memSourceLine("BBSLIST", __LINE__));
  BBSList = bigger;
  g_capacity = n;
  return true;
}

// Appends an entry for id (not yet in the list) and keeps the order.
int append(const char* id, const char* name, int archiver, int packet) {
  t_BBS& e = BBSList[nBBSes];
  e = t_BBS{};
  MB_CopyField(e.BBS_Name, sizeof e.BBS_Name, name, 40);
  MB_CopyField(e.BBS_ID, sizeof e.BBS_ID, id, 8);
  e.Compression_Pgm = static_cast<uint8_t>(archiver);
  e.Packet = static_cast<int16_t>(packet);
  ++nBBSes;
  sort_list();
  return 0;
}

// Terminates the texts of an entry read from disk so that later string use
// stays inside the fields.
void terminate(t_BBS& e) {
  e.BBS_Name[sizeof e.BBS_Name - 1] = '\0';
  e.BBS_ID[sizeof e.BBS_ID - 1] = '\0';
}

void fill_from(t_BBS& e, const BBS_Config& cfg) {
  std::memset(e.BBS_Name, 0, sizeof e.BBS_Name);
  MB_CopyField(e.BBS_Name, sizeof e.BBS_Name, cfg.BBS_Name, 40);
  std::memset(e.BBS_ID, 0, sizeof e.BBS_ID);
  MB_CopyField(e.BBS_ID, sizeof e.BBS_ID, cfg.BBS_ID, 8);
  e.Compression_Pgm = cfg.Compression_Pgm;
  e.Packet = cfg.Packet;
  e.LastImportDate = cfg.LastImportDate;
  e.LastImportTime = cfg.LastImportTime;
  e.set_NewReps(cfg.NewReps());
  e.set_NewMail(cfg.NewMail());
  e.set_NewBulletins(cfg.NewBulletins());
  e.set_NewFiles(cfg.NewFiles());
  e.set_NewNews(cfg.NewNews());
  e.set_MarkedMail(cfg.TotalMrkdCnt != 0);
}

}  // namespace

void MB_FreeBBSList() {
  if (BBSList != nullptr) memFree(BBSList, memSourceLine("BBSLIST", __LINE__));
  BBSList = nullptr;
  g_capacity = 0;
  g_loaded = false;
  nBBSes = 0;
}

int SK2_ReadBBSList() {
  nBBSes = 0;
  g_loaded = false;
  if (!allocate()) return -1;
  const std::string path = list_path();
  if (!platform::file_exists(path)) {
    g_loaded = true;
    return 0;
  }
  platform::File f;
  if (int err = f.open(path, platform::OpenMode::Read); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  int64_t len = 0;
  if (int err = f.length(&len); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  // Every entry of the file is read, whatever MaxBBSes says: the list is
  // written back whole.
  int64_t count = len / static_cast<int64_t>(sizeof(t_BBS));
  if (count > 0xFFFF) count = 0xFFFF;
  if (!reserve(static_cast<int>(count))) return -1;
  size_t done = 0;
  if (int err = f.read_at(0, BBSList, static_cast<size_t>(count) * sizeof(t_BBS), &done); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  nBBSes = static_cast<int>(done / sizeof(t_BBS));
  for (int i = 0; i < nBBSes; ++i) terminate(BBSList[i]);
  sort_list();
  g_loaded = true;
  return nBBSes;
}

int SK2_WriteBBSList() {
  if (BBSList == nullptr) return 0;
  if (!g_loaded) {
    MB_FreeBBSList();
    return 0;
  }
  const int err =
      platform::write_file_atomic(list_path(), BBSList, static_cast<size_t>(nBBSes) * sizeof(t_BBS));
  if (err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  MB_FreeBBSList();
  return 0;
}

int SK2_InBBSList(const char* id) {
  for (int i = 0; i < nBBSes; ++i)
    if (std::strcmp(BBSList[i].BBS_ID, id) == 0) return i;
  return -1;
}

int SK2_FindBBS(const char* name) {
  for (int i = 0; i < nBBSes; ++i)
    if (std::strcmp(BBSList[i].BBS_Name, name) == 0) return i;
  return -1;
}

int SK2_AddBBSList(const char* id, const char* name, int archiver, int packet) {
  if (BBSList == nullptr && !allocate()) return -1;
  if (SK2_InBBSList(id) >= 0) return 0;
  if (nBBSes >= std::max(MB_MaxBBSes(), 0)) {
    SK2_errno = kErrTooManyBBSes;
    return -1;
  }
  if (!reserve(nBBSes + 1)) return -1;
  return append(id, name, archiver, packet);
}

int MB_ListBBS(const BBS_Config* cfg) {
  if (!g_loaded || SK2_InBBSList(cfg->BBS_ID) >= 0) return 0;
  if (!reserve(nBBSes + 1)) return -1;
  append(cfg->BBS_ID, cfg->BBS_Name, cfg->Compression_Pgm, cfg->Packet);
  fill_from(BBSList[SK2_InBBSList(cfg->BBS_ID)], *cfg);
  return 0;
}

int SK2_UpdateBBSList(const BBS_Config* cfg) {
  // A BBS missing from the list (its first import was killed before the
  // list was written) gets its entry now.
  if (MB_ListBBS(cfg) != 0) return -1;
  const int i = SK2_InBBSList(cfg->BBS_ID);
  if (i < 0) return -1;
  fill_from(BBSList[i], *cfg);
  return 0;
}

int SK2_CopyBBSList(const char* cfgFile, int i) {
  if (BBSList == nullptr || i < 0 || i >= g_capacity) return -1;
  platform::File f;
  if (int err = f.open(cfgFile, platform::OpenMode::Read); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  BBS_Config cfg{};
  size_t done = 0;
  if (int err = f.read_at(0, &cfg, sizeof cfg, &done); err != 0) {
    MB_SetFileError(err);
    return -1;
  }
  // A short file is not a BBS record.
  if (done != sizeof cfg) {
    SK2_errno = kErrUnknown;
    return -1;
  }
  cfg.BBS_Name[sizeof cfg.BBS_Name - 1] = '\0';
  cfg.BBS_ID[sizeof cfg.BBS_ID - 1] = '\0';
  fill_from(BBSList[i], cfg);
  return 0;
}

int SK2_RebuildBBSList() {
  if (!allocate()) return -1;
  nBBSes = 0;
  SK2_errno = 0;
  std::vector<std::string> names;
  platform::list_files(".", "*.CFG", &names);
  for (const std::string& name : names) {
    if (!reserve(nBBSes + 1)) break;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper == "SKIMBT.CFG") continue;
    if (SK2_CopyBBSList(name.c_str(), nBBSes) == 0) ++nBBSes;
  }
  sort_list();
  g_loaded = true;
  if (SK2_WriteBBSList() != 0) return -1;
  return SK2_ReadBBSList();
}
