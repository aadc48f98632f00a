// Filing, reading, rewriting and deleting messages in the message file.
#include <cctype>
#include <cstring>

#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "mailbase/scan_summary.h"
#include "ui/dialogs.h"

namespace {

constexpr size_t kMaxText = kMsgTextSize - 1;  // text bytes that fit with their NUL

// Image of the record found by a rewrite or delete.  The store keeps the
// address of the buffer of the last read as the current record, and a delete
// leaves that record current, so the buffer must outlive the call.
uint8_t g_found[kMsgHeaderSize];

int16_t mapped(int store_error) { return static_cast<int16_t>(KbaseError_To_SKError(store_error)); }

int keyno(int k) { return mail.assignedFileNumber + k; }

}  // namespace

int SK2_AddMessageToConference(t_Conf* conf, t_SK2_Msg* msg) {
  SK2_errno = 0;
  if (msg->Text_size == 0) msg->Text_size = static_cast<uint16_t>(strnlen(msg->text, kMaxText));
  if (msg->BBS[0] == '\0') MB_CopyField(msg->BBS, sizeof msg->BBS, conf->BBS_ID, 8);
  if (msg->Text_size > kMaxText) {
    // More text than the record holds: refuse rather than read past it.
    SK2_errno = mapped(KB_ERR_VAR_TOO_LONG);
    SK2_Log("Error adding message #%ld. Message base error code %d on file %d",
            static_cast<long>(msg->Msg_nbr), SK2_errno, mail.assignedFileNumber);
    return -1;
  }

  const bool routed = msg->SK_Conf != kRepliesConf &&
                      ((msg->Rdr_Personal() && conf->personal()) ||
                       (std::strcmp(msg->To, "ALL") == 0 && conf->all()));
  if (routed) msg->SK_Conf = kPersonalConf;

  int result = 0;
  int r = LKISAM(KB_LOCK_ENABLE);
  if (r == 0) r = ADDVREC(mail.assignedFileNumber, msg, static_cast<unsigned>(kMsgHeaderSize + msg->Text_size));
  if (r != 0) {
    SK2_errno = mapped(isam_err);
    SK2_Log("Error adding message #%ld. Message base error code %d on file %d",
            static_cast<long>(msg->Msg_nbr), SK2_errno, isam_fil);
    result = -1;
    if (r == KB_ERR_SEEK || r == KB_ERR_WRITE) SK2_errno = kErrDiskFull;
    // A key that is there already leaves nothing stored; any other failure
    // may have left part of the record behind.
    if (r != KB_ERR_KEY_EXISTS) MB_ScanSummaryChanged();
  } else {
    MB_ScanSummaryAdded(msg);
    MB_LogProgress("Adding message #%ld to %.20s", static_cast<long>(msg->Msg_nbr),
            routed ? "Personal messages" : conf->name);
    if (routed && conf->number == kPersonalConf) {
      // Filed in the conference the caller holds open: counting it in the
      // stored record would be undone when the caller writes conf back.
      ++conf->num_msgs;
      ++conf->num_unread_msgs;
    } else if (routed) {
      // Kept beyond the call: the store remembers it as the current record.
      static t_Conf personal;
      personal = t_Conf{};
      if (SK2_GetConference(conf->BBS_ID, &personal, 0, kPersonalConfNumber, "", 0, kConfIdxNumber, kConfEqual) == 0) {
        ++personal.num_msgs;
        ++personal.num_unread_msgs;
        if (SK2_PutConference(&personal) != 0 && SK2_errno != kErrKeyExists) Error();
      } else {
        Error();
      }
    } else {
      ++conf->num_msgs;
      ++conf->num_unread_msgs;
    }
  }
  if (result == 0 || SK2_errno == kErrKeyExists) {
    if (static_cast<uint32_t>(msg->Msg_nbr) > conf->high_msg) conf->high_msg = static_cast<uint32_t>(msg->Msg_nbr);
  }
  LKISAM(KB_LOCK_FREE);
  return result;
}

int SK2_ReadHeader(const char* id, t_SK2_Msg* msg, int mode, int32_t number, uint16_t skConf, int k) {
  SK2_errno = 0;
  msg->SK_Conf = skConf;
  std::memset(msg->BBS, 0, sizeof msg->BBS);
  MB_CopyField(msg->BBS, sizeof msg->BBS, id, 8);
  if (k < 1 || k > 4) return -1;
  uint8_t key[kMsgKeyBuffer] = {};
  int r;
  switch (mode) {
    case kMsgFirst: r = FRSREC(keyno(k), msg); break;
    case kMsgNext: r = NXTREC(keyno(k), msg); break;
    case kMsgPrevious: r = PRVREC(keyno(k), msg); break;
    case kMsgFrom:
    case kMsgFromAlso:
      msg->Msg_nbr = number;
      if (SK2_BuildKey(msg, k, key) != 0) return -1;
      r = GTEREC(keyno(k), key, msg);
      if (r == KB_ERR_NOT_FOUND) r = LSTREC(keyno(k), msg);
      break;
    case kMsgLast:
      msg->Msg_nbr = static_cast<int32_t>(0xFFFFFFFFu);
      if (SK2_BuildKey(msg, k, key) != 0) return -1;
      r = LTEREC(keyno(k), key, msg);
      if (r == KB_ERR_NOT_FOUND) r = LSTREC(keyno(k), msg);
      break;
    default: return -1;
  }
  SK2_errno = mapped(r);
  if (r != 0) return r;
  msg->BBS[sizeof msg->BBS - 1] = '\0';
  // The whole field is compared, past a terminator too: a record whose field
  // holds more than the identifier (damage) belongs to another BBS, and must
  // end a walk instead of being rewritten to the identifier above and sent
  // back to the records already read.
  char want[sizeof msg->BBS] = {};
  MB_CopyField(want, sizeof want, id, 8);
  for (size_t i = 0; i + 1 < sizeof msg->BBS; ++i) {
    if (std::toupper(static_cast<unsigned char>(msg->BBS[i])) != std::toupper(static_cast<unsigned char>(want[i])))
      return -1;
  }
  if (msg->SK_Conf != skConf) return -1;
  return 0;
}

int SK2_ReadText(t_SK2_Msg* msg) {
  if (msg->Text_size > kMaxText) {
    SK2_errno = mapped(KB_ERR_BUFFER_TOO_SMALL);
    return KB_ERR_BUFFER_TOO_SMALL;
  }
  const int r = REDVREC(mail.assignedFileNumber, msg, static_cast<unsigned>(kMsgHeaderSize + kMaxText));
  if (r != 0) return r;
  msg->text[msg->Text_size <= kMaxText ? msg->Text_size : kMaxText] = '\0';
  return 0;
}

int SK2_ReadMessage(const char* id, t_SK2_Msg* msg, int mode, int32_t number, uint16_t skConf, int k) {
  SK2_errno = 0;
  int r = SK2_ReadHeader(id, msg, mode, number, skConf, k);
  if (r == 0) r = SK2_ReadText(msg);
  if (r > 0) SK2_errno = mapped(r);
  return r;
}

int SK2_IndexMessage(const char* id, t_SK2_Msg* msg, uint16_t skConf, int k, int from, int to) {
  int r = -1;
  if (from == -1) {
    r = SK2_ReadHeader(id, msg, kMsgFrom, msg->Msg_nbr, skConf, k);
    if (r != 0) return r;
    from = 0;
  } else if (from == to) {
    return SK2_ReadHeader(id, msg, kMsgFrom, msg->Msg_nbr, skConf, k);
  }
  while (from != to) {
    const bool forward = from < to;
    r = SK2_ReadHeader(id, msg, forward ? kMsgNext : kMsgPrevious, 0, skConf, k);
    from += forward ? 1 : -1;
    if (r != 0) break;
  }
  return r;
}

namespace {
// Finds the stored record with the number key of msg; 0 or the store error.
int find_stored(t_SK2_Msg* msg) {
  uint8_t key[kMsgKeyBuffer] = {};
  if (SK2_BuildKey(msg, kMsgIdxNumber, key) != 0) return KB_ERR_NOT_FOUND;
  return EQLREC(keyno(kMsgIdxNumber), key, g_found);
}
}  // namespace

int SK2_RewriteHeader(t_SK2_Msg* msg) {
  MB_ScanSummaryChanged();
  int r = find_stored(msg);
  if (r == 0) {
    if (msg->Text_size > kMaxText) {
      r = KB_ERR_VAR_TOO_LONG;
    } else {
      r = RWTVREC(mail.assignedFileNumber, msg, static_cast<unsigned>(kMsgHeaderSize + msg->Text_size));
    }
  }
  if (r != 0) SK2_errno = mapped(r);
  return r;
}

int SK2_DelMessage(t_SK2_Msg* msg) {
  MB_ScanSummaryChanged();
  int r = find_stored(msg);
  if (r == 0) r = DELVREC(mail.assignedFileNumber);
  if (r != 0) SK2_errno = mapped(r);
  return r;
}

int SK2_KeySearch(t_SK2_Msg* msg, int k) {
  if (k < 1 || k > 4) return -1;
  const size_t len = k == kMsgIdxNumber ? 18 : 41;
  uint8_t start[kMsgKeyBuffer] = {};
  if (SK2_BuildKey(msg, k, start) != 0) return -1;
  std::memset(start + 11, 0, sizeof start - 11);
  uint8_t found[kMsgKeyBuffer] = {};
  if (GTEKEY(keyno(k), start, found) == 0) return -1;
  uint8_t full[kMsgKeyBuffer] = {};
  if (SK2_BuildKey(msg, k, full) != 0) return -1;
  for (int count = 1;; ++count) {
    if (std::memcmp(found, full, len) == 0) return count;
    if (NXTKEY(keyno(k), found) == 0) return -1;
  }
}

int SK2_KeyIndex(int count, int k, uint8_t* key) {
  if (k < 1 || k > 4) return -1;
  if (FRSKEY(keyno(k), key) == 0) {
    const int e = isam_err != 0 ? isam_err : (uerr_cod != 0 ? uerr_cod : KB_ERR_NOT_FOUND);
    SK2_errno = mapped(e);
    Error();
    return -1;
  }
  for (int i = 0; i < count; ++i)
    if (NXTKEY(keyno(k), key) == 0) return -1;
  return count;
}
