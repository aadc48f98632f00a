// export-mbox: messages of the mail base as an mbox file that any mail
// client reads.  One message after another, each opened by a "From " line;
// lines of a text that begin with "From " (after any number of '>') get one
// more '>' in front, so the file reads back whole.  Headers are 7-bit
// (names and subjects outside ASCII are encoded words), bodies UTF-8.
#include <cstdio>
#include <cstring>
#include <memory>

#include "companion/commands.h"
#include "companion/json.h"
#include "companion/session.h"
#include "companion/text.h"
#include "platform/file.h"
#include "util/dates.h"

namespace companion {

namespace {

// Gathers the chosen messages into one string in memory and writes it only after the last one has
// been read. Cmd_Export_Mbox opens the base for reading, picks the conferences, collects the
// message keys of each one and then reads message by message into a reused buffer. Mbox_Message
// turns each into an envelope line, headers and quoted body, with Civil_Of supplying the date and
// small helpers the addresses and encodings. Addresses and message ids share a domain derived from
// the BBS id, so a reply's reference matches the id its parent was given.
constexpr char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A packed date, when it is a real calendar date.
struct Civil {
  int year, month, day, hour, minute, weekday;
};

std::optional<Civil> Civil_Of(uint16_t date, uint16_t time) {
  Civil c{static_cast<int>(1900 + SK2_GetYear(date)), static_cast<int>(SK2_GetMonth(date)),
          static_cast<int>(SK2_GetDay(date)), static_cast<int>(SK2_GetHours(time)),
          static_cast<int>(SK2_GetMinutes(time)), 0};
  static constexpr int kLength[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kLength, so the order of these conditions matters.
  if (date == 0 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > kLength[c.month - 1]) return std::nullopt;
  // A bad time does not reject the date; it becomes midnight.
  if (c.hour > 23 || c.minute > 59) c.hour = c.minute = 0;
  // Sakamoto's weekday.
  static constexpr int kT[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the previous year, which puts the leap day at the end of it.
  // For 1 January 2000, y is 1999 and the sum 1999 + 499 - 19 + 4 + 0 + 1 = 2484 leaves 6,
  // Saturday in kDays.
  int y = c.year - (c.month < 3);
  c.weekday = (y + y / 4 - y / 100 + y / 400 + kT[c.month - 1] + c.day) % 7;
  return c;
}

std::string Base64(const std::string& in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Three bytes form 24 bits, cut into four 6-bit indexes from the top: "Man" becomes "TWFu".
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(v >> k) & 63]);
  }
  // One or two bytes are left over; padding brings the group to four characters, so "M" gives
  // "TQ==" and "Ma" gives "TWE=".
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Also false for control characters below 0x20, so a text holding a line feed is encoded instead
// of breaking its header line in two.
bool Ascii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// Header text: as it is when plain ASCII, else one encoded word.
std::string Header_Text(const std::string& utf8) {
  return Ascii(utf8) ? utf8 : "=?UTF-8?B?" + Base64(utf8) + "?=";
}

// A name as the display name of an address.
std::string Display_Name(const std::string& utf8) {
  // An encoded word must stay outside quotes, as mail readers do not decode it inside a quoted
  // string.
  if (!Ascii(utf8)) return Header_Text(utf8);
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// The made-up address of a name on a BBS: letters and digits of the name
// joined by dots, at the BBS's own domain under .invalid (never routed).
std::string Address(const std::string& name, const std::string& domain) {
  std::string local;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // A run of other characters yields one dot, and none at the start: "John Q. Smith" becomes
    // john.q.smith.
    if (std::isalnum(u) && u < 0x80) local.push_back(static_cast<char>(std::tolower(u)));
    else if (!local.empty() && local.back() != '.') local.push_back('.');
  }
  while (!local.empty() && local.back() == '.') local.pop_back();
  return (local.empty() ? "unknown" : local) + "@" + domain;
}

// Unlike Address, replaces every other character with its own hyphen, so "MY_BBS" gives
// my-bbs.qwk.invalid.
std::string Domain_Of(const char* id) {
  std::string d;
  for (const char* p = id; *p; ++p) {
    const auto u = static_cast<unsigned char>(*p);
    d.push_back(std::isalnum(u) && u < 0x80 ? static_cast<char>(std::tolower(u)) : '-');
  }
  return d + ".qwk.invalid";
}

// The same arguments give the same id, which is what lets In-Reply-To find its parent. The prefix
// keeps a reply apart from a message with the same number, and the suffix does so for duplicates:
// number 120, conference 7, dup 2 gives 120.7.dup2 before the @.
std::string Message_Id(int32_t number, uint16_t conf, uint16_t dup, bool reply, const std::string& domain) {
  std::string id = reply ? "<reply-" : "<";
  id.append(std::to_string(number)).append(".").append(std::to_string(conf));
  if (dup != 0) id.append(".dup").append(std::to_string(dup));
  return id.append("@").append(domain).append(">");
}

// One message in mbox form.
std::string Mbox_Message(const t_SK2_Msg& m, const std::string& bbs_id, const std::string& conf_name) {
  const std::string domain = Domain_Of(bbs_id.c_str());
  const std::string from = Field(m.From), to = Field(m.To);
  const std::string from_addr = Address(from, domain);
  const auto when = Civil_Of(m.date, m.time);
  char line[160];
  // Every message needs an envelope line with a date, so an undated one gets the 1970 placeholder
  // here, while its Date header is left out below.
  if (when)
    std::snprintf(line, sizeof line, "From %s %s %s %2d %02d:%02d:00 %d\n", from_addr.c_str(), kDays[when->weekday],
                  kMonths[when->month - 1], when->day, when->hour, when->minute, when->year);
  else
    std::snprintf(line, sizeof line, "From %s Thu Jan  1 00:00:00 1970\n", from_addr.c_str());
  std::string out = line;
  if (when) {
    // The BBS's local time; its zone is not known.
    std::snprintf(line, sizeof line, "Date: %s, %d %s %d %02d:%02d:00 -0000\n", kDays[when->weekday], when->day,
                  kMonths[when->month - 1], when->year, when->hour, when->minute);
    out += line;
  }
  out += "From: " + Display_Name(from) + " <" + from_addr + ">\n";
  out += "To: " + Display_Name(to) + " <" + Address(to, domain) + ">\n";
  out += "Subject: " + Header_Text(Field(m.Subj)) + "\n";
  out += "Message-ID: " + Message_Id(m.Msg_nbr, m.Conf_nbr, m.DupNumber, m.SK_Conf == kRepliesConf, domain) + "\n";
  if (m.Refer_Msg_nbr != 0) {
    // Refers to the copy with duplicate number 0 in the same conference, and never to a reply.
    const std::string parent = Message_Id(m.Refer_Msg_nbr, m.Conf_nbr, 0, false, domain);
    out += "In-Reply-To: " + parent + "\nReferences: " + parent + "\n";
  }
  out += "X-QWK-BBS: " + Header_Text(Field(bbs_id.c_str(), bbs_id.size() + 1)) + "\n";
  out += "X-QWK-Conference: " + std::to_string(m.Conf_nbr) + (conf_name.empty() ? "" : " " + Header_Text(conf_name)) + "\n";
  // By mbox custom, R means read and O means no longer new; in X-Status, A is answered, F flagged
  // and D deleted.
  out += std::string("Status: ") + (m.Rdr_Read() || m.Rdr_NewlyRead() ? "RO" : "O") + "\n";
  std::string x;
  if (m.Rdr_Replied_To()) x += "A";
  if (m.Rdr_Marked()) x += "F";
  if (m.Rdr_Delete()) x += "D";
  if (!x.empty()) out += "X-Status: " + x + "\n";
  out += "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n";

  // The text ends at its first zero byte or at Text_size, whichever comes first.
  const std::string body = Render_Text(std::string(m.text, strnlen(m.text, m.Text_size)), Render::Plain);
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    const std::string text_line = body.substr(start, end - start);
    const size_t quotes = text_line.find_first_not_of('>');
    // Compares just past the leading '>' characters: "From x" becomes ">From x" and ">From x"
    // becomes ">>From x". A line made only of '>' has no such position and stays as it is.
    if (quotes != std::string::npos && text_line.compare(quotes, 5, "From ") == 0) out.push_back('>');
    out += text_line + "\n";
    start = end + 1;
  }
  // The blank line sets this message off from the next envelope line.
  return out + "\n";
}

}  // namespace

int Cmd_Export_Mbox(const Command_Line& cl) {
  Mail_Base mb(cl.wait_seconds);
  mb.open(MB_LockMode::Read);
  const BBS_Config bbs = mb.bbs(cl.args[0]);
  const std::string file = cl.args.back();
  std::vector<t_Conf> confs;
  // With three arguments the middle one names a single conference; otherwise the whole BBS is
  // exported. The file is the last argument either way.
  if (cl.args.size() == 3) confs.push_back(mb.conference(bbs, cl.args[1]));
  else confs = mb.conferences(bbs.BBS_ID);
  std::vector<t_Conf> all = mb.conferences(bbs.BBS_ID);
  auto name_of = [&](uint16_t number) {
    for (const t_Conf& c : all)
      if (c.number == number) return Field(c.name);
    // An empty name makes Mbox_Message write the conference number alone.
    return std::string();
  };

  std::string out;
  size_t count = 0;
  auto m = std::make_unique<t_SK2_Msg>();
  for (const t_Conf& conf : confs) {
    // The walk only notes keys; the full messages are read once it has finished.
    std::vector<Msg_Key> keys;
    mb.walk(bbs.BBS_ID, conf.number, [&](const t_SK2_Msg& h) {
      keys.push_back({h.SK_Conf, h.Conf_nbr, h.Msg_nbr, h.DupNumber});
      return true;
    });
    for (const Msg_Key& k : keys) {
      mb.read(bbs.BBS_ID, k, m.get());
      out += Mbox_Message(*m, bbs.BBS_ID, name_of(m->Conf_nbr));
      ++count;
    }
  }
  // Returns before either summary, so the output holds nothing but the mbox.
  if (file == "-") return Print(out) ? kExitOk : kExitFailure;
  const std::string path = mb.user_path(file);
  if (int err = platform::write_file_atomic(path, out.data(), out.size()); err != 0)
    throw Tool_Error(kExitFailure, "cannot write " + path + ": " + std::strerror(err));
  if (cl.json) {
    Json_Writer j;
    j.begin_object().field("file", path).field("messages", static_cast<int64_t>(count)).end_object();
    return Print(j.str()) ? kExitOk : kExitFailure;
  }
  std::fprintf(stderr, "%zu messages written to %s\n", count, path.c_str());
  return kExitOk;
}

}  // namespace companion
