// Reading one message of MESSAGES.DAT and converting it into a message record.
#include "import/message.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "import/charset.h"
#include "import/control.h"
#include "mailbase/conferences.h"
#include "mailbase/errors.h"
#include "mailbase/message_fields.h"

namespace import {

namespace {

constexpr char kEsc = 0x1B;
constexpr uint8_t kAnsiDot = 0xFA;   // written by some doors in place of ESC
constexpr char kBackQuote = 0x60;    // likewise
constexpr size_t kTextCapacity = kMsgTextSize - 1;  // text bytes that fit with the terminator

// Status character -> (private, read); other characters set neither flag.
struct Status_Flags {
  char status;
  bool is_private;
  bool read;
};
constexpr Status_Flags kStatusTable[] = {
    {' ', false, true}, {'-', false, false}, {'+', true, true},
    {'*', true, false}, {'`', true, true},   {'~', true, false},
};

// A space-padded header field as a terminated text (not trimmed), in code
// page 437.
template <size_t N>
std::string Header_Field(const char (&field)[N]) {
  return Field_To_Cp437(std::string_view(field, N));
}

// Full values fill the record's fields.
constexpr int kFullName = sizeof t_SK2_Msg::To - 1;
constexpr int kFullSubject = sizeof t_SK2_Msg::Subj - 1;
static_assert(sizeof t_SK2_Msg::From == sizeof t_SK2_Msg::To);

// Network kind of a last line's first four characters, 0 for none.
uint16_t Network_Tag(const char* line) {
  static const struct {
    const char* tag;
    uint16_t kind;
  } kTags[] = {{"RNET", kNetworkRnet}, {"QNET", kNetworkQnet}, {"TNET", kNetworkTnet}, {"CNET", kNetworkCnet}};
  for (const auto& t : kTags) {
    if (strncasecmp(line, t.tag, 4) == 0) return t.kind;
  }
  return kNetworkNone;
}

// The run-time error of a failed read: the errno value, or end of file.
void Set_Read_Error(int err) {
  if (err != 0) {
    MB_SetFileError(err);
  } else {
    SK2_errno = kErrEndOfFile;
  }
}

}  // namespace

int ReadPCB12Message(platform::File& file, int64_t offset, qwk::PCB12_Header* header, char* text) {
  text[0] = '\0';
  size_t done = 0;
  int err = file.read_at(offset, header, sizeof *header, &done);
  if (err != 0 || done != sizeof *header) {
    Set_Read_Error(err);
    return -1;
  }
  const long blocks = qwk::Header_Blocks(*header);
  if (blocks < 1) {
    Set_Read_Error(0);
    return -1;
  }
  const long text_blocks = blocks - 1 < kMaxTextBlocks ? blocks - 1 : kMaxTextBlocks;
  const size_t len = static_cast<size_t>(text_blocks) * qwk::kBlockSize;
  static_assert(kMaxTextBlocks * qwk::kBlockSize < kMsgTextSize);
  err = file.read_at(offset + static_cast<int64_t>(sizeof *header), text, len, &done);
  if (err != 0 || done != len) {
    text[0] = '\0';
    Set_Read_Error(err);
    return -1;
  }
  text[qwk::Unpadded_Length(text, len)] = '\0';
  return 0;
}

void PCB12_to_SK2(t_SK2_Msg* msg, const qwk::PCB12_Header& h, const Conversion_Context& ctx,
                  const Full_Header* given) {
  const BBS_Config& bbs = *ctx.bbs;
  SK2_NewMsg(msg);

  for (const auto& s : kStatusTable) {
    if (h.Status == s.status) {
      SK2_MsgPrivate(msg, s.is_private);
      SK2_MsgRead(msg, s.read);
    }
  }
  SK2_MsgNumber(msg, static_cast<int32_t>(qwk::Field_Number(h.MsgNumber, sizeof h.MsgNumber)));
  SK2_MsgReferNumber(msg, static_cast<int32_t>(qwk::Field_Number(h.Refer, 7)));
  // MM-DD-YY and HH:MM; the packed year is the two-digit year.
  SK2_MsgDate(msg, static_cast<int>(qwk::Field_Number(h.Date + 6, 2)), static_cast<int>(qwk::Field_Number(h.Date, 2)),
              static_cast<int>(qwk::Field_Number(h.Date + 3, 2)));
  SK2_MsgTime(msg, static_cast<int>(qwk::Field_Number(h.Time, 2)), static_cast<int>(qwk::Field_Number(h.Time + 3, 2)),
              0);

  // The text first: its line ends and character set, and the extended
  // header lines, which leave it.
  char* text = msg->text;
  text[kTextCapacity] = '\0';
  size_t len = Decode_Message_Text(text, std::strlen(text));
  Full_Header full = given ? *given : Full_Header{};
  len = Take_Extended_Lines(text, len, &full);
  text[len] = '\0';

  // A full value fills its field; a header field is cut to the BBS's name
  // and subject lengths.
  if (!full.to.empty()) {
    SK2_MsgTo(msg, full.to.c_str(), kFullName);
  } else {
    SK2_MsgTo(msg, Header_Field(h.To).c_str(), bbs.Name_Length);
  }
  // The user's own mail.  An empty user name (the user is known only as
  // "SYSOP") names nobody: a message with an empty addressee is not his.  A
  // user name that CONTROL.DAT gave in UTF-8 is compared in code page 437,
  // as the addressee is.
  const std::string user = Field_To_Cp437(std::string_view(bbs.UserName, strnlen(bbs.UserName, sizeof bbs.UserName)));
  const bool to_user = !user.empty() && strcasecmp(msg->To, user.c_str()) == 0;
  const bool to_sysop = bbs.Sysop() && strcasecmp(msg->To, "SYSOP") == 0;
  if (to_user || to_sysop) SK2_PersonalMsg(msg, 1);
  if (!full.from.empty()) {
    SK2_MsgFrom(msg, full.from.c_str(), kFullName);
  } else {
    SK2_MsgFrom(msg, Header_Field(h.From).c_str(), bbs.Name_Length);
  }

  // "RE:" (exactly so) is dropped with the blank the trimming removes; the
  // rest of a header field holds 22 characters, a full subject fills the
  // field.
  if (!full.subject.empty()) {
    std::string subject = full.subject;
    if (subject.compare(0, 3, "RE:") == 0) subject.erase(0, subject.find_first_not_of(' ', 3));
    SK2_MsgSubject(msg, subject.c_str(), kFullSubject);
  } else {
    const std::string subject = Header_Field(h.Subj);
    const int subj_length = bbs.Subj_Length;
    if (subject.compare(0, 3, "RE:") == 0) {
      const int limit = subj_length - 3 < 0 ? 0 : subj_length - 3;
      SK2_MsgSubject(msg, subject.substr(3).c_str(), limit);
    } else {
      SK2_MsgSubject(msg, subject.c_str(), subj_length);
    }
  }

  // Only the killed mark kills: systems of today write 0xFF or a blank for
  // an active message as well as 0xE1.
  if (h.Read == qwk::kKilled) SK2_MsgDead(msg, 1);

  const uint16_t conference = qwk::Header_Conference(h, ctx.conference_count);
  SK2_MsgConference(msg, conference);
  SK2_SKMsgConference(msg, conference);
  if (conference != 0) SK2_MsgEcho(msg, 1);

  // Text pass: ANSI escapes, line count.
  unsigned lines = 0;
  bool ansi = false;
  for (len = 0; text[len] != '\0'; ++len) {
    char& c = text[len];
    if (c == '\n') {
      ++lines;
    } else if (ctx.convert_ansi && (c == kBackQuote || static_cast<uint8_t>(c) == kAnsiDot) && text[len + 1] == '[') {
      c = kEsc;
      ansi = true;
    }
  }
  if (len == 0 || text[len - 1] != '\n') {
    if (len < kTextCapacity) {
      text[len++] = '\n';
    } else {
      text[len - 1] = '\n';  // a full field: its last character gives way
    }
    text[len] = '\0';
    ++lines;
  }
  SK2_MsgSize(msg, static_cast<uint16_t>(len));
  SK2_NumLines(msg, static_cast<uint16_t>(lines));
  SK2_DateRcvd(msg, ctx.today);
  SK2_MsgType(msg, ansi ? kMsgTypeAnsi : kMsgTypePlain);

  // The last two lines (one line: both are it).  The text ends with '\n'.
  size_t last = len - 1;
  while (last > 0 && text[last - 1] != '\n') --last;
  size_t before_last = last;
  if (last > 0) {
    before_last = last - 1;
    while (before_last > 0 && text[before_last - 1] != '\n') --before_last;
  }
  static constexpr char kPcRelay[] = "PCRelay:";
  constexpr size_t kPcRelayLen = sizeof kPcRelay - 1;
  if (std::strncmp(text + before_last, kPcRelay, kPcRelayLen) == 0) {
    const char* from = text + before_last + kPcRelayLen;
    size_t n = 0;
    while (n < sizeof msg->Origin - 1 && from[n] != ' ' && from[n] != '\n' && from[n] != '\0') ++n;
    SK2_SetOrigin(msg, std::string(from, n).c_str());
    SK2_SetNetwork(ctx.conference, kNetworkPcRelay);
    ctx.conference->set_route(1);
  } else if (const uint16_t kind = Network_Tag(text + last); kind != kNetworkNone) {
    SK2_SetNetwork(ctx.conference, kind);
  }
}

void ExpandUserMacros(t_SK2_Msg* msg, const User_Info& info) {
  char* text = msg->text;
  text[kTextCapacity] = '\0';
  const char* at = std::strchr(text, '@');
  if (at != nullptr) {
    const size_t from = static_cast<size_t>(at - text);
    size_t len = std::strlen(text);
    const size_t count = info.count < kUserInfoMacros.size() ? info.count : kUserInfoMacros.size();
    for (size_t i = 0; i < count; ++i) {
      const char* macro = kUserInfoMacros[i];
      char* hit = std::strstr(text + from, macro);
      if (hit == nullptr) continue;
      const size_t macro_len = std::strlen(macro);
      const std::string& value = info.values[i];
      if (len - macro_len + value.size() > kTextCapacity) continue;  // would not fit: left as it is
      std::memmove(hit + value.size(), hit + macro_len, static_cast<size_t>(text + len - (hit + macro_len)) + 1);
      std::memcpy(hit, value.data(), value.size());
      len = len - macro_len + value.size();
    }
  }
  SK2_MsgSize(msg, static_cast<uint16_t>(std::strlen(text)));
}

}  // namespace import
