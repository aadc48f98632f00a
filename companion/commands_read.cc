// The reading commands of mbtool: list, confs, msgs, show, news, bulletins.
// They take the mail base's lock shared and open the store files read only,
// so they never change a byte of the home directory.
#include <cstdio>
#include <cstring>
#include <memory>

#include "companion/commands.h"
#include "companion/json.h"
#include "companion/session.h"
#include "companion/text.h"
#include "mailbase/bbslist.h"
#include "mailbase/records.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/terminal.h"

namespace companion {

// Carries out mbtool's reading commands and supplies the output helpers the writing commands
// share. A command opens a Mail_Base, looks up what its arguments name, gathers its output in
// memory and calls Print once at the end, so a Tool_Error thrown on the way leaves nothing half
// printed. Print also flushes, so a failed write becomes kExitFailure. Show and news build either
// text or JSON, while the others build both in one pass and choose at the end. cl.args is indexed
// unchecked, so the argument count must be settled before a command is called.
bool Print(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "Jörg" is 5 bytes but 4
// characters, so width 6 adds two blanks. Text that is already wide enough comes back unchanged
// and pushes the next column to the right.
std::string Pad(const std::string& utf8, size_t width) {
  size_t chars = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  return chars >= width ? utf8 : utf8 + std::string(width - chars, ' ');
}

// A number wider than the column is returned whole; a minus sign counts towards the width.
std::string Right(long long n, size_t width) {
  std::string s = std::to_string(n);
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

namespace {

// The user's flags of a message, one letter each, in a fixed order.
struct Flag_Letter {
  char letter;
  // The word used in the JSON flags array and in the Flags line of show.
  const char* name;
  bool (*test)(const t_SK2_Msg&);
};
// The order here is the order of the letters in Flag_String. Nine entries leave one blank in the
// 10-wide FLAGS column of Cmd_Msgs, so another flag needs a wider column there. A message is
// unread only when both Read and NewlyRead are clear.
const Flag_Letter kFlagLetters[] = {
    {'N', "unread", [](const t_SK2_Msg& m) { return !m.Rdr_Read() && !m.Rdr_NewlyRead(); }},
    {'P', "private", [](const t_SK2_Msg& m) { return m.Msg_private() != 0; }},
    {'*', "personal", [](const t_SK2_Msg& m) { return m.Rdr_Personal() != 0; }},
    {'A', "replied", [](const t_SK2_Msg& m) { return m.Rdr_Replied_To() != 0; }},
    {'M', "marked", [](const t_SK2_Msg& m) { return m.Rdr_Marked() != 0; }},
    {'S', "saved", [](const t_SK2_Msg& m) { return m.Rdr_Save() != 0; }},
    {'D', "deleted", [](const t_SK2_Msg& m) { return m.Rdr_Delete() != 0; }},
    {'E', "exported", [](const t_SK2_Msg& m) { return m.Rdr_Exported() != 0; }},
    {'R', "receipt", [](const t_SK2_Msg& m) { return m.Rdr_RtnRcpt() != 0; }},
};

// Unset flags become a dash, so each letter keeps its position: an unread, marked message gives
// "N---M----".
std::string Flag_String(const t_SK2_Msg& m) {
  std::string s;
  for (const auto& f : kFlagLetters) s.push_back(f.test(m) ? f.letter : '-');
  return s;
}

// Lists only the flags that are set, so the array may be empty. The caller must have a JSON object
// open.
void Flag_Array(Json_Writer& j, const t_SK2_Msg& m) {
  j.key("flags").begin_array();
  for (const auto& f : kFlagLetters)
    if (f.test(m)) j.value(f.name);
  j.end_array();
}

// Any value other than "always" or "never", such as the default "auto", is decided by whether
// standard output is a terminal.
Render How(const Command_Line& cl) {
  if (cl.color == "always") return Render::Terminal;
  if (cl.color == "never") return Render::Plain;
  return platform::stdout_is_terminal() ? Render::Terminal : Render::Plain;
}

// Numbers from kPersonalConf up are the mail base's own conferences, not conferences on the BBS.
bool Special(uint16_t n) { return n >= kPersonalConf; }

// Header fields shared by msgs and show.
void Header_Json(Json_Writer& j, const t_SK2_Msg& m) {
  // Conf_nbr is the conference the message was written in; the one it is filed under is SK_Conf,
  // which show adds itself. The caller opens and closes the object, so it can put further fields
  // beside these.
  j.field("number", static_cast<int64_t>(m.Msg_nbr))
      .field("conference", Conf_Number(m.Conf_nbr))
      .field("dup", static_cast<unsigned>(m.DupNumber))
      .field("date", Date_Text(m.date, m.time))
      .field("from", Field(m.From))
      .field("to", Field(m.To))
      .field("subject", Field(m.Subj))
      .field("reply_to", static_cast<int64_t>(m.Refer_Msg_nbr));
  Flag_Array(j, m);
}

// A file that is not found gives an empty string and no error, while one that is found but cannot
// be read throws. A missing file and an empty one thus return the same text; Cmd_News tells them
// apart by real, which must be empty on entry.
std::string Text_File(Mail_Base& mb, const BBS_Config& bbs, const std::string& name, std::string* real) {
  const std::string dir = mb.bbs_file(bbs, "");
  if (platform::find_file_nocase(dir, name, real) != 0) return {};
  std::string raw;
  if (int err = platform::read_file(*real, &raw); err != 0)
    throw Tool_Error(kExitFailure, "cannot read " + *real + ": " + std::strerror(err));
  return raw;
}

}  // namespace

int32_t Message_Number(const std::string& arg) {
  // The upper bound makes the cast below lossless.
  auto number = Parse_Number(arg, 0, INT32_MAX);
  if (!number) throw Tool_Error(kExitNoMessage, "\"" + arg + "\" is not a message number");
  return static_cast<int32_t>(*number);
}

Msg_Filter Filter_Of(const Command_Line& cl) {
  Msg_Filter filter;
  // Only an option that was given sets its member; the other keeps the Msg_Filter default. The
  // range check keeps the narrowing to 16 bits exact, so 65536 is refused instead of turning into
  // 0.
  for (const char* name : {"origin", "dup"}) {
    if (auto v = cl.value(name)) {
      auto n = Parse_Number(*v, 0, 65535);
      if (!n) throw Tool_Error(kExitUsage, "--" + std::string(name) + " takes a number from 0 to 65535");
      (std::strcmp(name, "origin") == 0 ? filter.origin : filter.dup) = static_cast<uint16_t>(*n);
    }
  }
  return filter;
}

int Cmd_List(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Read);
  Json_Writer j;
  std::string text = Pad("ID", 9) + Pad("NAME", 41) + Pad("LAST IMPORT", 18) + "NEW\n";
  j.begin_object().key("bbses").begin_array();
  for (int i = 0; i < nBBSes; ++i) {
    const t_BBS& b = BBSList[i];
    const std::string last = Date_Text(b.LastImportDate, b.LastImportTime);
    // Indexed by the low two bits of NewMail(), so 2 and 3 both read "personal mail". The empty
    // entry for 0 is never shown, because add skips a flag that is off.
    static const char* const kMail[] = {"", "mail", "personal mail", "personal mail"};
    std::string news;
    // Puts a comma before every entry but the first, as in "mail, bulletins".
    auto add = [&](bool on, const char* what) {
      if (on) news += (news.empty() ? "" : ", ") + std::string(what);
    };
    add(b.NewMail() != 0, kMail[b.NewMail() & 3]);
    add(b.NewBulletins(), "bulletins");
    add(b.NewNews(), "news");
    add(b.NewFiles(), "files");
    add(b.NewReps(), "replies");
    // A BBS without an import date shows "never" here, while the JSON below keeps the empty
    // string.
    text += Pad(Field(b.BBS_ID), 9) + Pad(Field(b.BBS_Name), 41) + Pad(last.empty() ? "never" : last, 18) + news + "\n";
    j.begin_object()
        .field("id", Field(b.BBS_ID))
        .field("name", Field(b.BBS_Name))
        .field("last_import", last)
        .field("new_mail", static_cast<unsigned>(b.NewMail()))
        .field("new_bulletins", b.NewBulletins() != 0)
        .field("new_news", b.NewNews() != 0)
        .field("new_files", b.NewFiles() != 0)
        .field("new_replies", b.NewReps() != 0)
        .field("marked_mail", b.MarkedMail() != 0)
        .end_object();
  }
  j.end_array().end_object();
  return Print(cl.json ? j.str() : text) ? kExitOk : kExitFailure;
}

int Cmd_Confs(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Read);
  const BBS_Config bbs = mb.bbs(cl.args[0]);
  Json_Writer j;
  std::string text = "   NUM  " + Pad("NAME", 21) + "MEMBER  TOTAL  UNREAD  PERSONAL\n";
  j.begin_object().field("bbs", Field(bbs.BBS_ID)).key("conferences").begin_array();
  for (const t_Conf& c : mb.conferences(bbs.BBS_ID)) {
    long total = 0, unread = 0, personal = 0;
    // The totals come from visiting every message, not from the counters stored in the conference
    // record, so the cost grows with the size of the mail base.
    mb.walk(bbs.BBS_ID, c.number, [&](const t_SK2_Msg& m) {
      ++total;
      // The same test as the 'N' entry of kFlagLetters; keep the two in step.
      if (!m.Rdr_Read() && !m.Rdr_NewlyRead()) ++unread;
      if (m.Rdr_Personal()) ++personal;
      return true;
    });
    text += Right(Conf_Number(c.number), 6) + "  " + Pad(Field(c.name), 21) + Pad(c.member ? "yes" : "no", 6) +
            Right(total, 7) + Right(unread, 8) + Right(personal, 10) + "\n";
    j.begin_object()
        .field("number", Conf_Number(c.number))
        .field("name", Field(c.name))
        .field("member", c.member != 0)
        .field("total", static_cast<int64_t>(total))
        .field("unread", static_cast<int64_t>(unread))
        .field("personal", static_cast<int64_t>(personal))
        .end_object();
  }
  j.end_array().end_object();
  return Print(cl.json ? j.str() : text) ? kExitOk : kExitFailure;
}

int Cmd_Msgs(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Read);
  const BBS_Config bbs = mb.bbs(cl.args[0]);
  const t_Conf conf = mb.conference(bbs, cl.args[1]);
  // A special conference can hold messages from several BBS conferences, so its table gets a CONF
  // column with each message's own. Heading and rows both depend on this flag and must agree.
  const bool special = Special(conf.number);
  Json_Writer j;
  std::string text = Pad("NUMBER", 9) + (special ? Pad("CONF", 6) : "") + Pad("DATE", 17) + Pad("FROM", 21) +
                     Pad("TO", 21) + Pad("FLAGS", 10) + "SUBJECT\n";
  j.begin_object()
      .field("bbs", Field(bbs.BBS_ID))
      .field("conference", Conf_Number(conf.number))
      .field("name", Field(conf.name))
      .key("messages")
      .begin_array();
  mb.walk(bbs.BBS_ID, conf.number, [&](const t_SK2_Msg& m) {
    std::string number = std::to_string(m.Msg_nbr);
    // Copies that share a number are told apart by a suffix: number 123 with DupNumber 2 shows as
    // "123/2", and --dup 2 selects it in show.
    if (m.DupNumber) number.append("/").append(std::to_string(m.DupNumber));
    text += Pad(number, 9) + (special ? Pad(std::to_string(m.Conf_nbr), 6) : "") + Pad(Date_Text(m.date, m.time), 17) +
            Pad(Field(m.From), 21) + Pad(Field(m.To), 21) + Pad(Flag_String(m), 10) + Field(m.Subj) + "\n";
    j.begin_object();
    Header_Json(j, m);
    j.end_object();
    return true;
  });
  j.end_array().end_object();
  return Print(cl.json ? j.str() : text) ? kExitOk : kExitFailure;
}

int Cmd_Show(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Read);
  const BBS_Config bbs = mb.bbs(cl.args[0]);
  const t_Conf conf = mb.conference(bbs, cl.args[1]);
  const Msg_Key key = mb.find(bbs.BBS_ID, conf, Message_Number(cl.args[2]), Filter_Of(cl));
  // The record carries its whole text array, so it is kept on the heap.
  auto msg = std::make_unique<t_SK2_Msg>();
  mb.read(bbs.BBS_ID, key, msg.get());
  const t_SK2_Msg& m = *msg;
  // The body ends at the first NUL or at Text_size, whichever comes first, so a text without a
  // terminator is not read beyond its stated size.
  const std::string body(m.text, strnlen(m.text, m.Text_size));

  if (cl.json) {
    Json_Writer j;
    j.begin_object().field("bbs", Field(bbs.BBS_ID)).field("mail_conference", Conf_Number(m.SK_Conf));
    Header_Json(j, m);
    // JSON gets the plain rendering whatever --color says.
    j.field("text", Render_Text(body, Render::Plain)).end_object();
    return Print(j.str()) ? kExitOk : kExitFailure;
  }
  // The conference the message was written in, by name where it is known.
  std::string conf_name;
  for (const t_Conf& c : mb.conferences(bbs.BBS_ID))
    if (c.number == m.Conf_nbr) conf_name = Field(c.name);
  std::string flags;
  for (const auto& f : kFlagLetters)
    if (f.test(m)) flags += (flags.empty() ? "" : ", ") + std::string(f.name);
  std::string text;
  // The name stays empty when the conference is not in the BBS's list, and then the number stands
  // alone.
  text += "Conference: " + std::to_string(Conf_Number(m.Conf_nbr)) + (conf_name.empty() ? "" : " " + conf_name) + "\n";
  text += "Number:     " + std::to_string(m.Msg_nbr);
  // A Refer_Msg_nbr of 0 means the message answers none.
  if (m.Refer_Msg_nbr != 0) text += " (reply to " + std::to_string(m.Refer_Msg_nbr) + ")";
  text += "\nDate:       " + Date_Text(m.date, m.time) + "\n";
  text += "From:       " + Field(m.From) + "\n";
  text += "To:         " + Field(m.To) + "\n";
  text += "Subject:    " + Field(m.Subj) + "\n";
  if (!flags.empty()) text += "Flags:      " + flags + "\n";
  text += '\n';
  text += Render_Text(body, How(cl));
  if (!text.empty() && text.back() != '\n') text += "\n";
  return Print(text) ? kExitOk : kExitFailure;
}

int Cmd_News(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Read);
  const BBS_Config bbs = mb.bbs(cl.args[0]);
  std::string path;
  const std::string raw = Text_File(mb, bbs, "NEWS.SK2", &path);
  // Tests the path, not the text: an empty news file is still news and ends with kExitOk.
  if (path.empty()) throw Tool_Error(kExitNoMessage, "BBS " + std::string(bbs.BBS_ID) + " has no news");
  if (cl.json) {
    Json_Writer j;
    j.begin_object().field("bbs", Field(bbs.BBS_ID)).field("text", Render_Text(raw, Render::Plain)).end_object();
    return Print(j.str()) ? kExitOk : kExitFailure;
  }
  std::string text = Render_Text(raw, How(cl));
  if (!text.empty() && text.back() != '\n') text += "\n";
  return Print(text) ? kExitOk : kExitFailure;
}

int Cmd_Bulletins(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Read);
  const BBS_Config bbs = mb.bbs(cl.args[0]);
  std::vector<std::string> names;
  platform::list_files(mb.bbs_file(bbs, ""), "*.BLT", &names);
  if (cl.args.size() == 2) {
    // One bulletin, named with or without its extension.
    std::string want = cl.args[1];
    std::vector<std::string> chosen;
    // The name is tried as given and with .BLT added, so both "RULES" and "RULES.BLT" find
    // RULES.BLT.
    for (const std::string& n : names)
      if (platform::dos_match(want, n) || platform::dos_match(want + ".BLT", n)) chosen.push_back(n);
    // Exactly one file must fit; a name that fits several is refused with the same message as one
    // that fits none.
    if (chosen.size() != 1)
      throw Tool_Error(kExitNoMessage, "BBS " + std::string(bbs.BBS_ID) + " has no bulletin \"" + want + "\"");
    // Narrowing the list lets the loop below serve one bulletin and all of them alike.
    names = chosen;
  } else if (names.empty()) {
    throw Tool_Error(kExitNoMessage, "BBS " + std::string(bbs.BBS_ID) + " has no bulletins");
  }
  Json_Writer j;
  j.begin_object().field("bbs", Field(bbs.BBS_ID)).key("bulletins").begin_array();
  std::string text;
  for (const std::string& n : names) {
    std::string path;
    const std::string raw = Text_File(mb, bbs, n, &path);
    j.begin_object().field("name", n).field("text", Render_Text(raw, Render::Plain)).end_object();
    // The heading appears only when several bulletins are printed, so a single one comes out as
    // its bare text.
    if (names.size() > 1) text += "=== " + n + " ===\n";
    text += Render_Text(raw, How(cl));
    // Closes an unfinished last line, so that the next heading starts on a line of its own.
    if (!text.empty() && text.back() != '\n') text += "\n";
  }
  j.end_array().end_object();
  return Print(cl.json ? j.str() : text) ? kExitOk : kExitFailure;
}

}  // namespace companion
