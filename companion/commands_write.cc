// The writing commands of mbtool: reply and post (a message into "Your
// replies" for REPMAKE), the user's flags on messages, and the conference
// commands queued in the BBS's command file.  Each holds the mail base's
// lock exclusively while it writes; text is asked for before the lock is
// taken, so an editor left open never blocks PKTLOAD or REPMAKE.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "companion/commands.h"
#include "companion/json.h"
#include "companion/session.h"
#include "companion/text.h"
#include "mailbase/conferences.h"
#include "mailbase/errors.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/tempfile.h"
#include "platform/terminal.h"
#include "qwk/format.h"
#include "util/dates.h"

namespace companion {

namespace {

// Widths of the reply packet's header fields (REPMAKE cuts to them).
constexpr size_t kHeaderNameWidth = sizeof(qwk::PCB12_Header::To);
constexpr size_t kHeaderSubjectWidth = sizeof(qwk::PCB12_Header::Subj);
constexpr size_t kMaxTextBytes = kMsgTextSize - 1;  // the record keeps a NUL after the text
constexpr char kReceiptPrefix[] = "RRR:";
constexpr char kNoEchoPrefix[] = "NE:";
// Network kinds whose conferences mark messages that are not echoed.
constexpr uint16_t kNetRnet = 1, kNetQnet = 2;

// The most the BBS takes for a field: its own limit, never more than the
// packet's header field.
size_t Limit(int16_t bbs_limit, size_t field) {
  return bbs_limit > 0 ? std::min(static_cast<size_t>(bbs_limit), field) : field;
}

std::string Trimmed(std::string s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// One line of user text (a name or a subject) in code page 437.
std::string Line_Of(const std::string& what, const std::string& utf8) {
  std::string out, error;
  if (!Utf8_To_Cp437(utf8, false, &out, &error)) throw Tool_Error(kExitRefused, "the " + what + ": " + error);
  return Trimmed(out);
}

std::string Cp437_Utf8(const std::string& cp437) { return Field(cp437.c_str(), cp437.size() + 1); }

std::string Read_All(std::FILE* f) {
  std::string out;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  if (std::ferror(f)) throw Tool_Error(kExitFailure, "cannot read the text from standard input");
  return out;
}

// The text of a message as the user gives it: --file (- for standard
// input), else standard input when it is not a terminal, else the editor
// with the template in it.
std::string User_Text(const Command_Line& cl, const Mail_Base& mb, const std::string& template_text) {
  if (auto file = cl.value("file")) {
    if (*file == "-") return Read_All(stdin);
    std::string text;
    const std::string path = mb.user_path(*file);
    if (int err = platform::read_file(path, &text); err != 0)
      throw Tool_Error(kExitFailure, "cannot read " + path + ": " + std::strerror(err));
    return text;
  }
  if (!platform::stdin_is_terminal()) return Read_All(stdin);

  std::string editor = "vi";
  if (auto v = platform::get_env("VISUAL"); v && !v->empty()) editor = *v;
  else if (auto e = platform::get_env("EDITOR"); e && !e->empty()) editor = *e;
  std::string dir = platform::get_env("TMPDIR").value_or("/tmp");
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::string name;
  if (int err = platform::create_temp_file(dir, "mbtool-", ".txt", &name); err != 0)
    throw Tool_Error(kExitFailure, "cannot make a file for the editor in " + dir + ": " + std::strerror(err));
  const std::string path = dir + name;
  struct Remove {
    std::string p;
    ~Remove() { platform::remove_file(p); }
  } remove{path};
  if (int err = platform::write_file_atomic(path, template_text.data(), template_text.size()); err != 0)
    throw Tool_Error(kExitFailure, "cannot write " + path + ": " + std::strerror(err));
  // The editor's command may carry its own options ("emacs -nw").
  std::vector<std::string> argv;
  for (size_t i = 0; i < editor.size();) {
    const size_t b = editor.find_first_not_of(' ', i);
    if (b == std::string::npos) break;
    const size_t e = editor.find(' ', b);
    argv.push_back(editor.substr(b, e == std::string::npos ? std::string::npos : e - b));
    i = e == std::string::npos ? editor.size() : e;
  }
  argv.push_back(path);
  platform::ChildExit how;
  if (int err = platform::run_child_on_terminal(argv, &how); err != 0)
    throw Tool_Error(kExitFailure, "cannot start the editor \"" + editor + "\": " + std::strerror(err));
  if (how.signalled || how.code != 0)
    throw Tool_Error(kExitRefused, "the editor did not end normally; nothing was written");
  std::string text;
  platform::read_file(path, &text);
  if (text == template_text) throw Tool_Error(kExitRefused, "the text was not changed; nothing was written");
  return text;
}

void Check_Text(const std::string& text, const BBS_Config& bbs);

// The text in code page 437, lines ended by a line feed, within the BBS's
// limits; refused with the reason otherwise.
std::string Message_Text(const std::string& utf8, const BBS_Config& bbs) {
  std::string text, error;
  if (!Utf8_To_Cp437(utf8, true, &text, &error)) throw Tool_Error(kExitRefused, "the text: " + error);
  // Blank lines at the end carry nothing.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.empty()) throw Tool_Error(kExitRefused, "the text is empty; nothing was written");
  text.push_back('\n');
  Check_Text(text, bbs);
  return text;
}

// A text within the record and the BBS's limits.
void Check_Text(const std::string& text, const BBS_Config& bbs) {
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::string id = bbs.BBS_ID;
  if (text.size() > kMaxTextBytes)
    throw Tool_Error(kExitRefused, "the text is " + std::to_string(text.size()) + " bytes; a message holds at most " +
                                       std::to_string(kMaxTextBytes));
  if (bbs.Max_Msg_Size > 0 && text.size() > bbs.Max_Msg_Size)
    throw Tool_Error(kExitRefused, "the text is " + std::to_string(text.size()) + " bytes; BBS " + id +
                                       " takes at most " + std::to_string(bbs.Max_Msg_Size));
  if (bbs.Max_Msg_Lines > 0 && lines > static_cast<size_t>(bbs.Max_Msg_Lines))
    throw Tool_Error(kExitRefused, "the text has " + std::to_string(lines) + " lines; BBS " + id + " takes at most " +
                                       std::to_string(bbs.Max_Msg_Lines));
}

// The subject of a reply: the original's, with "Re: " in front unless it
// already begins with "Re:" in any letter case.
std::string Reply_Subject(const std::string& original) {
  const std::string s = Trimmed(original);
  if (s.size() >= 3 && strncasecmp(s.c_str(), "Re:", 3) == 0) return s;
  return Trimmed("Re: " + s);
}

// What the user asked for a new message, checked against the BBS.
struct Draft {
  uint16_t conference = 0;  // on the BBS
  std::string to, subject, text;  // code page 437
  int32_t refer = 0;
  bool is_private = false, receipt = false, echo = true;
};

void Check_Draft(const Draft& d, const BBS_Config& bbs, const t_Conf& conf) {
  const std::string id = bbs.BBS_ID;
  const size_t names = Limit(bbs.Name_Length, kHeaderNameWidth);
  if (d.to.empty()) throw Tool_Error(kExitRefused, "the addressee is empty");
  if (d.to.size() > names)
    throw Tool_Error(kExitRefused, "the addressee \"" + Cp437_Utf8(d.to) + "\" has " + std::to_string(d.to.size()) +
                                       " characters; BBS " + id + " takes " + std::to_string(names) +
                                       " in a reply: give a shorter one with --to");
  const std::string from = Trimmed(Field(bbs.UserName));
  if (from.empty())
    throw Tool_Error(kExitRefused, "BBS " + id + " has no user name yet (the first mail packet sets it)");
  if (std::strlen(bbs.UserName) > names)
    throw Tool_Error(kExitRefused, "your user name on BBS " + id + " is longer than the " + std::to_string(names) +
                                       " characters it takes in a reply");
  // The prefix REPMAKE puts in front of the subject counts against the width.
  size_t prefix = 0;
  if (d.receipt) prefix = std::strlen(kReceiptPrefix);
  else if ((conf.network == kNetRnet || conf.network == kNetQnet) && !d.echo) prefix = std::strlen(kNoEchoPrefix);
  const size_t subject = Limit(bbs.Subj_Length, kHeaderSubjectWidth) - std::min(prefix, kHeaderSubjectWidth);
  if (d.subject.empty()) throw Tool_Error(kExitRefused, "the subject is empty: give one with --subject");
  if (d.subject.size() > subject)
    throw Tool_Error(kExitRefused, "the subject \"" + Cp437_Utf8(d.subject) + "\" has " +
                                       std::to_string(d.subject.size()) + " characters; BBS " + id + " takes " +
                                       std::to_string(subject) + " here: give a shorter one with --subject");
  if (d.receipt && !bbs.RtnRcpt()) throw Tool_Error(kExitRefused, "BBS " + id + " does not take return receipts");
}

// Files a draft in "Your replies" under the next reply number; returns it.
int32_t File_Reply(Mail_Base& mb, BBS_Config* bbs, const Draft& d) {
  const char* id = bbs->BBS_ID;
  t_Conf replies = mb.conference(*bbs, std::to_string(kRepliesConfNumber));
  uint32_t highest = bbs->Rep_Cnt;
  mb.walk(id, kRepliesConf, [&](const t_SK2_Msg& m) {
    highest = std::max(highest, static_cast<uint32_t>(m.Msg_nbr));
    return true;
  });
  if (highest >= static_cast<uint32_t>(INT32_MAX)) throw Tool_Error(kExitFailure, "no reply number is left");
  const int32_t number = static_cast<int32_t>(highest + 1);

  auto msg = std::make_unique<t_SK2_Msg>();
  SK2_NewMsg(msg.get());
  SK2_SetBBS(msg.get(), id);
  SK2_SKMsgConference(msg.get(), kRepliesConf);
  SK2_MsgConference(msg.get(), d.conference);
  SK2_MsgNumber(msg.get(), number);
  SK2_MsgReferNumber(msg.get(), d.refer);
  SK2_MsgTo(msg.get(), d.to.c_str(), static_cast<int>(sizeof msg->To - 1));
  SK2_MsgFrom(msg.get(), bbs->UserName, static_cast<int>(sizeof msg->From - 1));
  SK2_MsgSubject(msg.get(), d.subject.c_str(), static_cast<int>(sizeof msg->Subj - 1));
  SK2_MsgPrivate(msg.get(), d.is_private);
  SK2_MsgEcho(msg.get(), d.echo);
  msg->set_Rdr_RtnRcpt(d.receipt);
  msg->set_Rdr_Read(true);  // the user's own text needs no reading
  const std::tm now = platform::local_now();
  SK2_MsgDate(msg.get(), now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  // Seconds would carry into the minutes of a packed time.
  SK2_MsgTime(msg.get(), now.tm_hour, now.tm_min, 0);
  SK2_DateRcvd(msg.get(), Packed_Date_Of(now));
  std::memcpy(msg->text, d.text.data(), d.text.size());
  msg->text[d.text.size()] = '\0';
  SK2_MsgSize(msg.get(), static_cast<uint16_t>(d.text.size()));
  SK2_NumLines(msg.get(), static_cast<uint16_t>(std::count(d.text.begin(), d.text.end(), '\n')));
  SK2_CRC(msg.get(), msg->text);

  const int r = SK2_AddMessageToConference(&replies, msg.get());
  SK2_CloseConference(&replies);
  if (r != 0) throw Tool_Error(kExitFailure, "cannot add the reply to the mail base: " + std::string(Get_String(SK2_errno)));
  bbs->Rep_Cnt = static_cast<uint32_t>(number);
  bbs->set_NewReps(true);
  return number;
}

// The private flag asked for, else the default.
bool Private_Flag(const Command_Line& cl, bool fallback) {
  if (cl.has("private") && cl.has("public")) throw Tool_Error(kExitUsage, "--private and --public exclude each other");
  if (cl.has("private")) return true;
  if (cl.has("public")) return false;
  return fallback;
}

int Report_Reply(const Command_Line& cl, const BBS_Config& bbs, int32_t number, const Draft& d) {
  if (cl.json) {
    Json_Writer j;
    j.begin_object()
        .field("bbs", Field(bbs.BBS_ID))
        .field("number", static_cast<int64_t>(number))
        .field("conference", static_cast<unsigned>(d.conference))
        .field("to", Cp437_Utf8(d.to))
        .field("subject", Cp437_Utf8(d.subject))
        .field("reply_to", static_cast<int64_t>(d.refer))
        .field("private", d.is_private)
        .end_object();
    return Print(j.str()) ? kExitOk : kExitFailure;
  }
  return Print("Reply " + std::to_string(number) + " is in \"Your replies\" of BBS " + bbs.BBS_ID + ": conference " +
               std::to_string(d.conference) + ", to " + Cp437_Utf8(d.to) + ", \"" + Cp437_Utf8(d.subject) +
               "\"; REPMAKE " + bbs.BBS_ID + " sends it.\n")
             ? kExitOk
             : kExitFailure;
}

// The conference on the BBS a new message goes to: an ordinary one that
// the mail base knows.
t_Conf Target_Conference(Mail_Base& mb, const BBS_Config& bbs, uint16_t number) {
  if (number >= kPersonalConf)
    throw Tool_Error(kExitNoConference, "messages go to a conference of the BBS, not to a special conference");
  return mb.conference(bbs, std::to_string(number));
}

}  // namespace

int Cmd_Reply(const Command_Line& cl) {
  Draft d;
  std::string template_text;
  Msg_Key original;
  BBS_Config limits{};
  {
    // First the original, read under the shared lock.
    Mail_Base reader(cl.wait_seconds);
    reader.open(MB_LockMode::Read);
    limits = reader.bbs(cl.args[0]);
    const t_Conf conf = reader.conference(limits, cl.args[1]);
    original = reader.find(limits.BBS_ID, conf, Message_Number(cl.args[2]), Filter_Of(cl));
    auto m = std::make_unique<t_SK2_Msg>();
    reader.read(limits.BBS_ID, original, m.get());
    if (m->SK_Conf == kRepliesConf)
      throw Tool_Error(kExitRefused, "message " + cl.args[2] + " is one of your own replies; answer the original");
    const t_Conf target = Target_Conference(reader, limits, m->Conf_nbr);
    d.conference = m->Conf_nbr;
    d.refer = m->Msg_nbr;
    d.to = cl.value("to") ? Line_Of("addressee", *cl.value("to")) : Trimmed(m->From);
    d.subject = cl.value("subject") ? Line_Of("subject", *cl.value("subject")) : Reply_Subject(m->Subj);
    d.is_private = Private_Flag(cl, m->Msg_private());
    d.receipt = cl.has("receipt");
    d.echo = target.network != 0 && !cl.has("local");
    Check_Draft(d, limits, target);
    // The editor starts with the original quoted.
    template_text = "\n\n" + Field(m->From) + " wrote:\n";
    const std::string body = Render_Text(std::string(m->text, strnlen(m->text, m->Text_size)), Render::Plain);
    size_t start = 0;
    while (start < body.size()) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      template_text += "> " + body.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  // The text, before the mail base is held for writing.
  Mail_Base mb(cl.wait_seconds);
  d.text = Message_Text(User_Text(cl, mb, template_text), limits);

  mb.open(MB_LockMode::Write);
  BBS_Config bbs = mb.bbs(cl.args[0]);
  const t_Conf conf = mb.conference(bbs, cl.args[1]);
  // The original may have gone, and the BBS record changed, meanwhile.
  original = mb.find(bbs.BBS_ID, conf, original.number, {original.conf_nbr, original.dup});
  Check_Draft(d, bbs, Target_Conference(mb, bbs, d.conference));
  Check_Text(d.text, bbs);
  const int32_t number = File_Reply(mb, &bbs, d);
  auto m = std::make_unique<t_SK2_Msg>();
  mb.read(bbs.BBS_ID, original, m.get());
  m->set_Rdr_Replied_To(true);
  mb.rewrite(m.get());
  mb.save_bbs(&bbs);
  return Report_Reply(cl, bbs, number, d);
}

int Cmd_Post(const Command_Line& cl) {
  if (!cl.value("subject")) throw Tool_Error(kExitUsage, "post needs --subject");
  Draft d;
  BBS_Config limits{};
  {
    Mail_Base reader(cl.wait_seconds);
    reader.open(MB_LockMode::Read);
    limits = reader.bbs(cl.args[0]);
    const t_Conf conf = reader.conference(limits, cl.args[1]);
    const t_Conf target = Target_Conference(reader, limits, conf.number);
    d.conference = target.number;
    d.to = Line_Of("addressee", cl.value("to").value_or("ALL"));
    d.subject = Line_Of("subject", *cl.value("subject"));
    d.is_private = Private_Flag(cl, false);
    d.receipt = cl.has("receipt");
    d.echo = target.network != 0 && !cl.has("local");
    Check_Draft(d, limits, target);
  }
  Mail_Base mb(cl.wait_seconds);
  d.text = Message_Text(User_Text(cl, mb, ""), limits);

  mb.open(MB_LockMode::Write);
  BBS_Config bbs = mb.bbs(cl.args[0]);
  Check_Draft(d, bbs, Target_Conference(mb, bbs, d.conference));
  Check_Text(d.text, bbs);
  const int32_t number = File_Reply(mb, &bbs, d);
  mb.save_bbs(&bbs);
  return Report_Reply(cl, bbs, number, d);
}

namespace {

// The user's flags that the flag commands set or clear.
struct Flag_Command {
  const char* name;
  bool on;
  const char* done;  // what the message is afterwards
  bool (*get)(const t_SK2_Msg&);
  void (*set)(t_SK2_Msg*, bool);
};
const Flag_Command kFlagCommands[] = {
    {"mark", true, "marked", [](const t_SK2_Msg& m) { return m.Rdr_Marked() != 0; },
     [](t_SK2_Msg* m, bool on) { m->set_Rdr_Marked(on); }},
    {"unmark", false, "not marked", [](const t_SK2_Msg& m) { return m.Rdr_Marked() != 0; },
     [](t_SK2_Msg* m, bool on) { m->set_Rdr_Marked(on); }},
    {"delete", true, "to be deleted", [](const t_SK2_Msg& m) { return m.Rdr_Delete() != 0; },
     [](t_SK2_Msg* m, bool on) { m->set_Rdr_Delete(on); }},
    {"undelete", false, "kept", [](const t_SK2_Msg& m) { return m.Rdr_Delete() != 0; },
     [](t_SK2_Msg* m, bool on) { m->set_Rdr_Delete(on); }},
    {"save", true, "saved", [](const t_SK2_Msg& m) { return m.Rdr_Save() != 0; },
     [](t_SK2_Msg* m, bool on) { m->set_Rdr_Save(on); }},
    {"unsave", false, "not saved", [](const t_SK2_Msg& m) { return m.Rdr_Save() != 0; },
     [](t_SK2_Msg* m, bool on) { m->set_Rdr_Save(on); }},
    // A message read in the interactive reader may carry NewlyRead only.
    {"read", true, "read", [](const t_SK2_Msg& m) { return m.Rdr_Read() || m.Rdr_NewlyRead(); },
     [](t_SK2_Msg* m, bool on) { m->set_Rdr_Read(on); }},
    {"unread", false, "unread", [](const t_SK2_Msg& m) { return m.Rdr_Read() || m.Rdr_NewlyRead(); },
     [](t_SK2_Msg* m, bool on) {
       m->set_Rdr_Read(on);
       m->set_Rdr_NewlyRead(on);
     }},
};

// A counter of a record moved by delta, never below 0.
template <typename T>
T Added(T counter, int delta) {
  return static_cast<T>(std::max(static_cast<long>(counter) + delta, 0L));
}

}  // namespace

int Cmd_Flag(const Command_Line& cl) {
  const Flag_Command* op = nullptr;
  for (const auto& f : kFlagCommands)
    if (cl.command == f.name) op = &f;
  std::vector<int32_t> numbers;
  for (size_t i = 2; i < cl.args.size(); ++i) numbers.push_back(Message_Number(cl.args[i]));

  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Write);
  BBS_Config bbs = mb.bbs(cl.args[0]);
  t_Conf conf = mb.conference(bbs, cl.args[1]);
  // Every number is found before anything changes.
  const Msg_Filter filter = Filter_Of(cl);
  std::vector<Msg_Key> keys;
  for (int32_t n : numbers) keys.push_back(mb.find(bbs.BBS_ID, conf, n, filter));

  Json_Writer j;
  j.begin_object().field("bbs", Field(bbs.BBS_ID)).key("messages").begin_array();
  std::string text;
  int marked = 0, unread = 0;  // changes of the counters
  auto m = std::make_unique<t_SK2_Msg>();
  for (const Msg_Key& key : keys) {
    mb.read(bbs.BBS_ID, key, m.get());
    const bool changed = op->get(*m) != op->on;
    if (changed) {
      const bool was_marked = m->Rdr_Marked(), was_unread = !m->Rdr_Read() && !m->Rdr_NewlyRead();
      op->set(m.get(), op->on);
      mb.rewrite(m.get());
      marked += static_cast<int>(m->Rdr_Marked() != 0) - static_cast<int>(was_marked);
      unread += static_cast<int>(!m->Rdr_Read() && !m->Rdr_NewlyRead()) - static_cast<int>(was_unread);
    }
    text += "Message " + std::to_string(key.number) + (changed ? " is now " : " was already ") + op->done + "\n";
    j.begin_object().field("number", static_cast<int64_t>(key.number)).field("changed", changed).end_object();
  }
  j.end_array().end_object();

  // The counters of the conference and of the BBS follow the flags.
  if (marked != 0 || unread != 0) {
    conf.marked_msgs = Added(conf.marked_msgs, marked);
    conf.num_unread_msgs = Added(conf.num_unread_msgs, unread);
    if (SK2_PutConference(&conf) != 0)
      throw Tool_Error(kExitFailure, "cannot write the counters of the conference: " + std::string(Get_String(SK2_errno)));
    bbs.TotalMrkdCnt = Added(bbs.TotalMrkdCnt, marked);
    if (conf.number == kPersonalConf) bbs.TotalPersCnt = Added(bbs.TotalPersCnt, unread);
    else if (conf.number < kPersonalConf && conf.member) bbs.TotalMsgCnt = Added(bbs.TotalMsgCnt, unread);
    mb.save_bbs(&bbs);
  }
  return Print(cl.json ? j.str() : text) ? kExitOk : kExitFailure;
}

int Cmd_Queue(const Command_Line& cl) {
  struct Queue_Command {
    const char* name;
    const char* keyword;  // of the command file
    bool (BBS_Config::*allowed)() const;
  };
  static const Queue_Command kQueue[] = {
      {"join", "ADD", &BBS_Config::AddConf},
      {"drop", "DROP", &BBS_Config::DelConf},
      {"reset", "RESET", &BBS_Config::ResetConf},
  };
  const Queue_Command* op = nullptr;
  for (const auto& q : kQueue)
    if (cl.command == q.name) op = &q;
  const bool force = cl.has("force");
  auto number = Parse_Number(cl.args[1], 0, kPersonalConf - 1);
  if (!number) throw Tool_Error(kExitNoConference, "\"" + cl.args[1] + "\" is not a conference number of the BBS");
  std::string line = std::string(op->keyword) + " " + std::to_string(*number);
  if (cl.args.size() == 3) line.append(" ").append(std::to_string(Message_Number(cl.args[2])));

  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Write);
  const BBS_Config bbs = mb.bbs(cl.args[0]);
  const std::string id = bbs.BBS_ID;
  if (!force) {
    if (!(bbs.*(op->allowed))())
      throw Tool_Error(kExitRefused, "the mail door of BBS " + id + " does not take " + op->keyword +
                                         " commands (--force queues it anyway)");
    const t_Conf conf = mb.conference(bbs, cl.args[1]);
    const bool join = std::strcmp(op->name, "join") == 0;
    if (join && conf.member)
      throw Tool_Error(kExitRefused, "conference " + cl.args[1] + " is joined already (--force queues it anyway)");
    if (!join && !conf.member)
      throw Tool_Error(kExitRefused, "conference " + cl.args[1] + " is not joined (--force queues it anyway)");
  }
  // One line per command, ended the DOS way; a last line left without its
  // end gets one first.
  const std::string path = mb.home() + id + ".CMD";
  std::string old;
  platform::read_file(path, &old);
  std::string add = (!old.empty() && old.back() != '\n' && old.back() != '\r') ? "\r\n" : "";
  add += line + "\r\n";
  platform::File f;
  size_t done = 0;
  int err = f.open(path, platform::OpenMode::Append);
  if (err == 0) err = f.write(add.data(), add.size(), &done);
  if (err == 0 && done != add.size()) err = ENOSPC;
  if (err == 0) err = f.close();
  if (err != 0) throw Tool_Error(kExitFailure, "cannot write " + path + ": " + std::strerror(err));
  if (cl.json) {
    Json_Writer j;
    j.begin_object().field("bbs", id).field("command", line).field("file", path).end_object();
    return Print(j.str()) ? kExitOk : kExitFailure;
  }
  return Print("Queued \"" + line + "\" for BBS " + id + "; REPMAKE " + id + " sends it.\n") ? kExitOk : kExitFailure;
}

}  // namespace companion
