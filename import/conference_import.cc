// The import of one conference: index file, member conference, messages.
#include "import/conference_import.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "import/graph.h"
#include "mailbase/errors.h"
#include "mailbase/files.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "platform/dir.h"
#include "ui/dialogs.h"

namespace import {

namespace {

// The entries of an index file, read a block of entries at a time (a packet's
// index may be of any size).
class Index_Entries {
 public:
  // 0, or the errno value of the failed length query.
  int open(platform::File* file) {
    file_ = file;
    int64_t len = 0;
    if (int err = file->length(&len); err != 0) return err;
    count_ = len / static_cast<int64_t>(qwk::kNdxEntrySize);  // a remainder is ignored
    return 0;
  }
  int64_t count() const { return count_; }
  // Entry i (read in order); nullptr when it cannot be read.
  const uint8_t* at(int64_t i) {
    const int64_t first = i / kPerBlock * kPerBlock;
    if (first != block_first_) {
      const int64_t n = std::min<int64_t>(kPerBlock, count_ - first);
      const size_t want = static_cast<size_t>(n) * qwk::kNdxEntrySize;
      size_t done = 0;
      block_first_ = -1;
      if (file_->read_at(first * static_cast<int64_t>(qwk::kNdxEntrySize), block_.data(), want, &done) != 0 ||
          done != want) {
        return nullptr;
      }
      block_first_ = first;
    }
    return &block_[static_cast<size_t>(i - first) * qwk::kNdxEntrySize];
  }

 private:
  static constexpr int64_t kPerBlock = 1024;
  platform::File* file_ = nullptr;
  int64_t count_ = 0;
  int64_t block_first_ = -1;
  std::array<uint8_t, kPerBlock * qwk::kNdxEntrySize> block_{};
};

// The conference as a member conference: a stored non-member one is deleted
// and added anew (fresh settings, the packet's name).  False when that fails.
bool Make_Member(Import_Session& s, const std::string& name, uint16_t number) {
  if (s.conference->member == 1) return true;
  char packet_name[21];
  MB_CopyField(packet_name, sizeof packet_name, name.c_str(), 20);
  SK2_DelConference(s.bbs, s.conference, 0, number, packet_name, 0);
  if (SK2_AddConference(s.bbs, 1, packet_name, number, 0) != 0) return false;
  // The BBS record counts the member conferences the scan walks: keep the
  // stored one in step with AREAS even if the run is cut short.
  SK2_WriteBBSConfig(s.bbs);
  return true;
}

// Adds the converted message, raising DupNumber while its key is taken.
// 0, or the mail base's error number.
int Add_Message(Import_Session& s) {
  t_SK2_Msg* msg = s.msg;
  for (;;) {
    if (SK2_AddMessageToConference(s.conference, msg) == 0) return 0;
    if (SK2_errno != kErrKeyExists) return SK2_errno;
    if (++msg->DupNumber == 0) return kErrKeyExists;  // every DupNumber taken
  }
}

}  // namespace

bool Special_Conference(uint16_t number) {
  return number == kPersonalConf || number == kRepliesConf || number == kNoiseConf;
}

std::string Index_File_Name(const std::string& name, uint16_t number) {
  if (strcasecmp(name.c_str(), "PERSONAL") == 0) return "PERSONAL.NDX";
  if (strcasecmp(name.c_str(), "REPLY") == 0) return "";
  return qwk::Ndx_File_Name(number);
}

bool Index_File_Number(const std::string& file_name, uint16_t* number) {
  const size_t dot = file_name.find('.');
  if (dot == 0 || dot == std::string::npos || strcasecmp(file_name.c_str() + dot, ".NDX") != 0) return false;
  unsigned long v = 0;
  for (size_t i = 0; i < dot; ++i) {
    const char c = file_name[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
    if (v > UINT16_MAX) return false;
  }
  *number = static_cast<uint16_t>(v);
  return true;
}

int Find_Index_File(const std::string& work_dir, const std::string& name, uint16_t number, std::string* path) {
  const std::string wanted = Index_File_Name(name, number);
  if (wanted.empty()) return ENOENT;
  // PERSONAL.NDX, or the usual name of the number, in any case.
  if (platform::find_file_nocase(work_dir, wanted, path) == 0) return 0;
  if (strcasecmp(wanted.c_str(), "PERSONAL.NDX") == 0) return ENOENT;
  // Another zero padding: the shortest such name (the names come sorted).
  std::vector<std::string> names;
  if (int err = platform::list_files(work_dir, "*.NDX", &names); err != 0) return err;
  const std::string* best = nullptr;
  for (const auto& n : names) {
    uint16_t v;
    if (Index_File_Number(n, &v) && v == number && (best == nullptr || n.size() < best->size())) best = &n;
  }
  if (best == nullptr) return ENOENT;
  *path = platform::join_path(work_dir, *best);
  return 0;
}

std::optional<int> ImportConference(Import_Session& s, const std::string& name, uint16_t number,
                                    uint16_t* total_msgs, uint16_t* total_personal, Conference_Result* result) {
  Conference_Result local;
  Conference_Result& r = result ? *result : local;
  r = Conference_Result{};

  if (Special_Conference(number)) {
    SK2_Log("Conference %u %s: the number of a special conference, skipped", number, name.c_str());
    return std::nullopt;
  }
  std::string index_path;
  if (Find_Index_File(s.work_dir, name, number, &index_path) != 0) return std::nullopt;
  char stored_name[21];
  MB_CopyField(stored_name, sizeof stored_name, name.c_str(), 20);
  if (SK2_GetConference(s.bbs->BBS_ID, s.conference, 0, number, stored_name, 0, kConfIdxNumber, kConfEqual) != 0) {
    return std::nullopt;
  }
  if (!Make_Member(s, name, number)) return std::nullopt;
  if (SK2_OpenConference(s.bbs->BBS_ID, s.conference, number) != 0) return std::nullopt;

  platform::File index;
  Index_Entries entries;
  if (index.open(index_path, platform::OpenMode::ReadWrite) != 0 || entries.open(&index) != 0) {
    SK2_Log("Error encountered while processing the index file %s.", index_path.c_str());
    return std::nullopt;
  }
  r.imported = true;

  Status(" Adding new messages ...", 0);
  r.entries = static_cast<long>(entries.count());
  Graph_New_Conference(name.c_str());
  const Conversion_Context ctx{s.bbs, s.conference_count, s.convert_ansi, s.today, s.conference};
  t_SK2_Msg* msg = s.msg;
  qwk::PCB12_Header header;
  std::optional<int> end;

  int64_t handled = 0;  // entries dealt with before a full disk ended the import
  for (int64_t i = 0; i < entries.count() && !end; ++i) {
    handled = i;
    const uint8_t* entry = entries.at(i);
    if (entry == nullptr) break;  // the rest of the index cannot be read
    const int64_t offset = qwk::Ndx_Offset(entry);
    if (offset < 0 || ReadPCB12Message(*s.messages, offset, &header, msg->text) != 0) continue;
    PCB12_to_SK2(msg, header, ctx, s.headers ? s.headers->find(offset) : nullptr);
    ExpandUserMacros(msg, *s.user_info);

    if (Special_Conference(msg->Conf_nbr)) {
      SK2_Log("Message #%ld in %s names special conference %u, skipped", static_cast<long>(msg->Msg_nbr),
              name.c_str(), msg->Conf_nbr);
      continue;
    }
    if (s.noise->IsNoise(msg->Conf_nbr, msg->To, msg->From, msg->Subj, msg->text)) {
      if (!s.keep_noise) {
        SK2_Log("Message #%ld to %s in %s is Noise", static_cast<long>(msg->Msg_nbr), msg->To, name.c_str());
        continue;
      }
      msg->SK_Conf = kNoiseConf;
    }

    const int err = Add_Message(s);
    if (err == kErrDiskFull) {
      Error();
      end = kExitDiskFull;
      break;
    }
    if (err != 0) {
      Error();
      continue;
    }
    ++r.added;
    ++s.totals.new_mail;
    if (msg->Rdr_Personal()) {
      ++r.personal;
      ++s.totals.new_personal;
    }
    Graph_Summary_Update(s.totals.new_mail, s.totals.new_personal);
    Graph_Update(static_cast<int>(r.added), static_cast<int>(r.personal), Graph_Bar_Colour(s.totals.conferences));
  }

  index.close();
  ++s.totals.conferences;
  SK2_SetLastRead(s.conference, 0);
  SK2_CloseConference(s.conference);
  // A full disk counts only the entries before the message it could not
  // store: no message is counted that is not in the mail base.
  *total_msgs = static_cast<uint16_t>(*total_msgs + (end ? handled : r.entries));
  *total_personal = static_cast<uint16_t>(*total_personal + r.personal);
  return end;
}

}  // namespace import
