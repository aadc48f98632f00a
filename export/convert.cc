// A mail-base message as a message of the QWK reply file.
#include "export/convert.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "util/dates.h"

namespace repmake {

namespace {

// Converts a message record into a reply-file header and padded text blocks in the caller's
// buffers, then appends them to the file. The two steps are linked by the header's Blocks field:
// SK2_to_PCB12 sets it and WritePCB12Message derives from it how many bytes to write, so header
// and blocks must come from the same conversion.
constexpr size_t kHeaderField = 25;  // To, From and Subj of the header
constexpr size_t kReferDigits = 8;

size_t Limit(int configured) {
  return configured >= 1 && configured <= static_cast<int>(kHeaderField) ? static_cast<size_t>(configured)
                                                                          : kHeaderField;
}

// A zero-terminated field of a record, never read past its end.
template <size_t N>
std::string Text_Of(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <size_t N>
void Put_Cut(char (&field)[N], const std::string& text, size_t limit) {
  qwk::Put_Field(field, text.substr(0, limit));
}

// One line of the text blocks, ended by 0xE3.
void Append_Line(std::string* out, const std::string& line) {
  *out += line;
  out->push_back(static_cast<char>(qwk::kLineEnd));
}

}  // namespace

int SK2_to_PCB12(const t_SK2_Msg* msg, int name_length, int subj_length, uint16_t network,
                 qwk::PCB12_Header* header, char* blocks) {
  // Fields not filled below stay blank, as Refer does for a nine-digit number.
  std::memset(header, ' ', sizeof *header);
  if (msg->Msg_private()) {
    header->Status = msg->Msg_read() ? '+' : '*';
  } else {
    header->Status = msg->Msg_read() ? ' ' : '-';
  }
  qwk::Put_Field(header->MsgNumber, std::to_string(msg->Conf_nbr));

  const std::string refer = std::to_string(static_cast<uint32_t>(msg->Refer_Msg_nbr));
  if (refer.size() <= kReferDigits) qwk::Put_Field(header->Refer, refer);

  // Two digits of the full year: 2026 (126 in the packed date) is "26",
  // 2028 (0 in the packed date) "28".
  char text[32];
  std::snprintf(text, sizeof text, "%02u-%02u-%02u", SK2_GetMonth(msg->date), SK2_GetDay(msg->date),
                static_cast<unsigned>(Packed_Full_Year(msg->date, Reference_Year()) % 100));
  qwk::Put_Field(header->Date, text);
  std::snprintf(text, sizeof text, "%02u:%02u", SK2_GetHours(msg->time), SK2_GetMinutes(msg->time));
  qwk::Put_Field(header->Time, text);

  const std::string to = Text_Of(msg->To), from = Text_Of(msg->From), subj = Text_Of(msg->Subj);
  Put_Cut(header->To, to, Limit(name_length));
  Put_Cut(header->From, from, Limit(name_length));
  std::string prefix;
  // A return receipt wins over "NE:", so the subject carries at most one prefix.
  if (msg->Rdr_RtnRcpt()) {
    prefix = "RRR:";
  } else if ((network == kNetRNET || network == kNetQNET) && !msg->Msg_echo()) {
    prefix = "NE:";
  }
  Put_Cut(header->Subj, prefix + subj, Limit(subj_length));

  header->Read = msg->Msg_kill() ? qwk::kKilled : qwk::kActive;
  header->Conf = static_cast<uint8_t>(msg->Conf_nbr & 0xFF);
  // Conference 300 is 0x012C: Conf gets 44 and ExtConf gets 1.
  header->ExtConf = static_cast<uint8_t>(msg->Conf_nbr >> 8);

  // The text blocks.
  std::string body;
  if (to.size() > kHeaderField) Append_Line(&body, "To: " + to);
  if (from.size() > kHeaderField) Append_Line(&body, "From: " + from);
  // The prefix counts towards the length but is left out of the line: "RRR:" with a 22-character
  // subject makes 26, so the subject is repeated in full here.
  if (prefix.size() + subj.size() > kHeaderField) Append_Line(&body, "Subject: " + subj);
  if (!body.empty()) Append_Line(&body, "");
  const std::string destination = Text_Of(msg->Destination);
  if (network == kNetPCRelay && !destination.empty()) Append_Line(&body, "->" + destination);
  const size_t text_len = strnlen(msg->text, sizeof msg->text);
  body.append(msg->text, text_len);
  // Only the message's own text is translated; the lines put before it already end in 0xE3. One
  // byte replaces one, so the size stays the same.
  for (size_t i = body.size() - text_len; i < body.size(); ++i) {
    if (body[i] == '\n') body[i] = static_cast<char>(qwk::kLineEnd);
  }
  size_t text_blocks = qwk::Text_Blocks(body.size());
  if (text_blocks == 0) text_blocks = 1;  // the door expects at least one
  const size_t bytes = text_blocks * qwk::kBlockSize;
  std::memcpy(blocks, body.data(), body.size());
  std::memset(blocks + body.size(), ' ', bytes - body.size());
  // The count includes the header: a body of 300 bytes takes three blocks of 128, the last 84
  // bytes blank, and Blocks becomes "4".
  qwk::Put_Field(header->Blocks, std::to_string(text_blocks + 1));
  return 0;
}

int WritePCB12Message(platform::File& reply_file, const qwk::PCB12_Header& header, const char* blocks) {
  const long count = qwk::Header_Blocks(header);
  const size_t text_bytes = count > 1 ? static_cast<size_t>(count - 1) * qwk::kBlockSize : 0;
  size_t done = 0;
  // The count is checked before anything is written, and the upper bound keeps the second write
  // inside a buffer of kMaxBlockBytes. Each write is also tested for a short count. A failure at
  // the text leaves the header in the file, so the caller must not pack it.
  if (count < 1 || text_bytes > kMaxBlockBytes ||
      reply_file.write(&header, sizeof header, &done) != 0 || done != sizeof header ||
      (text_bytes != 0 && (reply_file.write(blocks, text_bytes, &done) != 0 || done != text_bytes))) {
    SK2_errno = kErrDiskFullOrWrite;
    return -1;
  }
  return 0;
}

}  // namespace repmake
