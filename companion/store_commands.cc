// check and rebuild: the store files of the home directory through the
// store's checker and its rebuild, under the mail base's lock.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "companion/commands.h"
#include "companion/json.h"
#include "companion/session.h"
#include "mailbase/bridge.h"
#include "mailbase/errors.h"
#include "mailbase/files.h"
#include "mailbase/mailbase.h"
#include "mailbase/reader_link.h"
#include "platform/file.h"
#include "store/check.h"

namespace companion {

namespace {

// The store file pairs that live in the home directory: the mail base and
// the files library.
constexpr const char* kStoreFiles[] = {"MAIL", "AREAS", "FILES", "KEYWORDS"};

std::vector<std::string> Present(const Mail_Base& mb) {
  std::vector<std::string> out;
  for (const char* base : kStoreFiles)
    if (platform::file_exists(mb.home() + base + ".dat")) out.push_back(base);
  return out;
}

// Checks the files; true when all are sound.
bool Check_All(const Mail_Base& mb, const std::vector<std::string>& bases, Json_Writer* j, std::string* text) {
  bool ok = true;
  j->key("files").begin_array();
  for (const std::string& base : bases) {
    const kb::CheckReport r = kb::check_files(mb.home() + base);
    ok = ok && r.ok();
    j->begin_object().field("file", base).field("ok", r.ok()).field("records", static_cast<int64_t>(r.records));
    j->key("problems").begin_array();
    for (const std::string& p : r.problems) j->value(p);
    j->end_array().end_object();
    *text += base + ": " + (r.ok() ? "sound" : "DAMAGED") + ", " + std::to_string(r.records) + " records\n";
    for (const std::string& p : r.problems) *text += "  " + p + "\n";
  }
  j->end_array();
  return ok;
}

}  // namespace

int Cmd_Check(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.lock(MB_LockMode::Read);
  const std::vector<std::string> bases = Present(mb);
  Json_Writer j;
  std::string text;
  j.begin_object().field("home", mb.home());
  const bool ok = Check_All(mb, bases, &j, &text);
  j.field("ok", ok).end_object();
  if (bases.empty()) text = "No store files in " + mb.home() + "\n";
  if (!Print(cl.json ? j.str() : text)) return kExitFailure;
  if (!ok) std::fprintf(stderr, "mbtool: damaged store files: run \"mbtool rebuild\"\n");
  return ok ? kExitOk : kExitDamaged;
}

int Cmd_Rebuild(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.lock(MB_LockMode::Write);
  if (SK2_InitKbase(MB_KbaseBuffers()) != 0) throw Tool_Error(kExitFailure, std::string("cannot start the store: ") + Get_String(SK2_errno));
  // The mail base's own two files are rebuilt from its definitions.
  IsamFileDef defs[2];
  MB_FillMailDef(&defs[0]);
  MB_FillConfDef(&defs[1]);
  std::vector<std::string> rebuilt;
  std::string failed;
  for (IsamFileDef& def : defs) {
    if (!platform::file_exists(mb.home() + def.fileName + ".dat")) continue;
    if (Mailbase_RebuildFile(&def) != 0) {
      failed = std::string(def.fileName) + ": " + Get_String(KbaseError_To_SKError(isam_err)) + " (store error " +
               std::to_string(isam_err) + ")";
      break;
    }
    rebuilt.push_back(def.fileName);
  }
  SK2_CloseKbase();
  if (!failed.empty()) throw Tool_Error(kExitFailure, "the rebuild failed: " + failed);
  if (rebuilt.empty()) throw Tool_Error(kExitFailure, "there is no mail base in " + mb.home());

  Json_Writer j;
  std::string text;
  j.begin_object().key("rebuilt").begin_array();
  for (const std::string& b : rebuilt) {
    j.value(b);
    text += b + ": rebuilt\n";
  }
  j.end_array();
  // The files library's definitions belong to the import, which rebuilds
  // its files when it opens them damaged.
  for (const std::string& base : Present(mb))
    if (std::find(rebuilt.begin(), rebuilt.end(), base) == rebuilt.end())
      std::fprintf(stderr, "mbtool: %s is not rebuilt here; PKTLOAD rebuilds it when it finds it damaged\n",
                   base.c_str());
  const bool ok = Check_All(mb, rebuilt, &j, &text);
  j.field("ok", ok).end_object();
  if (!Print(cl.json ? j.str() : text)) return kExitFailure;
  return ok ? kExitOk : kExitDamaged;
}

}  // namespace companion
