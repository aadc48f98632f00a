// Command file lines into command messages.
#include "export/commands.h"

#include <cstring>

#include "mailbase/message_fields.h"

namespace repmake {

namespace {

// Reads queued conference requests and shapes each into a message record, which the caller then
// converts like a reply. Read_Commands checks only the keyword and the number of words; whether
// the conference word is a number matters later, in Command_Message, where it decides the
// addressing.
constexpr size_t kPiece = 80;  // characters taken per read

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // Trailing blanks leave i equal to start, and no empty word is added. A tab is not a
    // separator.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The conference word as a number an ordinary conference can have; -1 for
// anything else.
long Conference_Number(const std::string& word) {
  // Five digits hold any 16-bit number and keep n at 99999 or less, so the sum cannot overflow.
  if (word.empty() || word.size() > 5) return -1;
  long n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n < kPersonalConf ? n : -1;
}

}  // namespace

std::vector<Command> Read_Commands(TextFile& file) {
  std::vector<Command> out;
  std::string line;
  while (fgets_n(&line, kPiece + 1, file) == 0) {
    std::vector<std::string> w = Words(line);
    // Guards w[1] below; RESET checks for its third word itself. Words beyond those needed are
    // ignored, so "ADD 12 now" becomes "ADD 12".
    if (w.size() < 2) continue;  // no words, or a keyword without a conference
    if (w[0] == "ADD" || w[0] == "DROP") {
      out.push_back({w[0], w[1], ""});
    } else if (w[0] == "RESET" && w.size() >= 3) {
      out.push_back({w[0], w[1], w[2]});
    }
  }
  return out;
}

void Command_Message(const Command& command, const char* bbs_id, const char* user_name,
                     const std::string& control_name, t_SK2_Msg* msg) {
  SK2_NewMsg(msg);
  SK2_SetBBS(msg, bbs_id);
  SK2_MsgFrom(msg, user_name, 45);
  std::string subject = command.keyword, text = command.keyword + " " + command.conference;
  if (command.keyword == "RESET") {
    subject += " " + command.message;
    text += " " + command.message;
  }
  MB_SetField(msg->Subj, sizeof msg->Subj, subject);
  const long conference = Conference_Number(command.conference);
  if (!control_name.empty() && conference >= 0) {
    SK2_MsgTo(msg, control_name.c_str(), 45);
    msg->Conf_nbr = static_cast<uint16_t>(conference);
  }
  MB_SetField(msg->text, sizeof msg->text, text);
  // Measured from the field as stored, so the size agrees with what the record really holds.
  msg->Text_size = static_cast<uint16_t>(std::strlen(msg->text));
}

}  // namespace repmake
