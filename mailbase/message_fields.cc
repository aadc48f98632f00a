// Message record setters, text checksum and message stream writer.
#include "mailbase/message_fields.h"

#include <cstring>

#include "util/crc16.h"

// Copying stops at the first NUL or after n characters, so text needs no terminator if n
// characters are readable. Bytes of the field behind the new terminator keep their old values.
void MB_CopyField(char* field, size_t size, const char* text, size_t n) {
  if (size == 0) return;
  // One byte stays free for the NUL; the return on size 0 above keeps size - 1 from wrapping.
  if (n > size - 1) n = size - 1;
  size_t len = 0;
  while (len < n && text[len] != '\0') ++len;
  std::memcpy(field, text, len);
  field[len] = '\0';
}

void MB_SetField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  MB_CopyField(field, size, text.c_str(), size - 1);
}

void MB_TrimRight(char* text) {
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') text[--len] = '\0';
}

void MB_Trim(char* text) {
  size_t lead = 0;
  while (text[lead] == ' ') ++lead;
  if (lead > 0) {
    // The vacated bytes are cleared too: name fields take part in keys
    // beyond their terminator.
    const size_t rest = std::strlen(text + lead);
    // Source and target overlap, hence memmove. For two blanks and "AB", lead and rest are both 2:
    // three bytes move to the front, NUL included, and the memset clears bytes 3 and 4.
    std::memmove(text, text + lead, rest + 1);
    std::memset(text + rest + 1, 0, lead);
  }
  MB_TrimRight(text);
}

// Text_size becomes 0 as well, so the text left in memory no longer counts as part of the message.
void SK2_NewMsg(t_SK2_Msg* msg) { std::memset(msg, 0, kMsgHeaderSize); }

void SK2_SetBBS(t_SK2_Msg* msg, const char* id) { MB_CopyField(msg->BBS, sizeof msg->BBS, id, sizeof msg->BBS - 1); }
void SK2_MsgNumber(t_SK2_Msg* msg, int32_t n) { msg->Msg_nbr = n; }
void SK2_MsgReferNumber(t_SK2_Msg* msg, int32_t n) { msg->Refer_Msg_nbr = n; }
void SK2_MsgConference(t_SK2_Msg* msg, uint16_t n) { msg->Conf_nbr = n; }
void SK2_SKMsgConference(t_SK2_Msg* msg, uint16_t n) { msg->SK_Conf = n; }
void SK2_MsgSize(t_SK2_Msg* msg, uint16_t n) { msg->Text_size = n; }
void SK2_NumLines(t_SK2_Msg* msg, uint16_t n) { msg->nlines = n; }
void SK2_MsgType(t_SK2_Msg* msg, uint16_t code) { msg->Msg_Type = code; }
void SK2_DateRcvd(t_SK2_Msg* msg, uint16_t packed_date) { msg->date_rcvd = packed_date; }

uint16_t SK2_MsgDate(t_SK2_Msg* msg, int year, int month, int day) {
  if (year > 1900) year -= 1900;
  // Year sits from bit 9, month from bit 5, day in the low five bits. 15 March 1995 gives 95 * 512
  // + 3 * 32 + 15 = 48751; passing the year as 95 gives the same.
  msg->date = static_cast<uint16_t>(((year & 127) << 9) + (month << 5) + day);  // year modulo 128
  return msg->date;
}

uint16_t SK2_MsgTime(t_SK2_Msg* msg, int hour, int minute, int second) {
  msg->time = static_cast<uint16_t>((hour << 11) + (minute << 5) + second);
  return msg->time;
}

void SK2_MsgRead(t_SK2_Msg* msg, int on) { msg->set_Msg_read(on); }
void SK2_MsgPrivate(t_SK2_Msg* msg, int on) { msg->set_Msg_private(on); }
void SK2_MsgEcho(t_SK2_Msg* msg, int on) { msg->set_Msg_echo(on); }
// Sets Msg_kill, bit 3 of the flags, which is separate from Rdr_Delete in bit 10.
void SK2_MsgDead(t_SK2_Msg* msg, int on) { msg->set_Msg_kill(on); }
void SK2_MsgHasReplies(t_SK2_Msg* msg, int on) { msg->set_Msg_replies(on); }
void SK2_PersonalMsg(t_SK2_Msg* msg, int on) { msg->set_Rdr_Personal(on); }

namespace {
// The cut comes before the trim, so leading blanks use up the limit: two blanks and "SMITH" with
// limit 5 leave "SMI". A negative limit means as much as the field holds.
void set_trimmed(char* field, size_t size, const char* text, int limit) {
  std::memset(field, 0, size);
  const size_t most = size - 1;
  const size_t n = (limit >= 0 && static_cast<size_t>(limit) < most) ? static_cast<size_t>(limit) : most;
  MB_CopyField(field, size, text, n);
  MB_Trim(field);
}
}  // namespace

void SK2_MsgTo(t_SK2_Msg* msg, const char* text, int limit) { set_trimmed(msg->To, sizeof msg->To, text, limit); }
void SK2_MsgFrom(t_SK2_Msg* msg, const char* text, int limit) { set_trimmed(msg->From, sizeof msg->From, text, limit); }
void SK2_MsgSubject(t_SK2_Msg* msg, const char* text, int limit) {
  set_trimmed(msg->Subj, sizeof msg->Subj, text, limit);
}

// The caller keeps these within their fields; a longer text is cut rather
// than allowed to run over the neighbouring fields.
void SK2_SetOrigin(t_SK2_Msg* msg, const char* text) { MB_CopyField(msg->Origin, sizeof msg->Origin, text, sizeof msg->Origin - 1); }
void SK2_SetDestination(t_SK2_Msg* msg, const char* text) {
  MB_CopyField(msg->Destination, sizeof msg->Destination, text, sizeof msg->Destination - 1);
}

// Text_size must be set first, since it alone decides how many bytes are summed.
uint16_t SK2_CRC(t_SK2_Msg* msg, const char* text) {
  msg->Hdr_CRC = crc16(text, msg->Text_size, 0);
  return msg->Hdr_CRC;
}

int SK2_WriteMsgStream(const t_SK2_Msg* msg, const char* text, platform::File& file) {
  size_t done = 0;
  if (file.write(msg, kMsgHeaderSize, &done) != 0 || done != kMsgHeaderSize) return -1;
  // Without text the header is the whole record, and the text pointer is not used.
  if (msg->Text_size == 0) return 0;
  // A failure here leaves the header already written in the file.
  if (file.write(text, msg->Text_size, &done) != 0 || done != msg->Text_size) return -1;
  return 0;
}
