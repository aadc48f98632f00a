// CONTROL.DAT and DOOR.ID: the reads of every line, the identifier and name
// checks, the door kind.
#include "import/control.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <vector>

#include "mailbase/mailbase.h"
#include "platform/dir.h"
#include "platform/file.h"

namespace import {

// Parses the two text files of a packet into plain structures and works out the door kind.
// Control_Reader moves forward through one open file, so its calls follow the file's layout:
// read_header, read_user, read_conference once for each listed conference, then read_trailer; only
// rewind_to_conferences goes back. The trimming, number and name helpers turn each raw line into a
// stored value. The door settings come from two sources, the files and registration number that
// Classify_Door looks at and the keys that Apply_Door_Id reads.
const std::array<const char*, kUserInfoMax> kUserInfoMacros = {
    "@USER@",     "@FIRST@",     "@CITY@",      "@DATAPHONE@", "@HOMEPHONE@",
    "@SECURITY@", "@EXPDATE@",   "@LASTDATEON@", "@LASTTIMEON@", "@NUMTIMESON@",
    "@INCONF@",   "@DLBYTES@",   "@DLFILES@",   "@UPBYTES@",   "@UPFILES@",
    "@TIMELIMIT@", "@TIMELEFT@", "@TIMEUSED@",  "@BYTELIMIT@", "@BYTESLEFT@",
    "@DAYBYTES@", "@SYSTIME@",   "@SYSDATE@",   "@BOARDNAME@", "@NUMCALLS@",
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  // A text of blanks alone must leave here, since substr at npos would throw.
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool Same_Text(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts keep characters above 0x7F from reaching toupper as negative values, for which it
    // is undefined.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

long Decimal_Value(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Clamping after each digit keeps v at 2147483647 or less, so the next multiplication by ten
    // always fits a long long.
    if (v > INT32_MAX) v = INT32_MAX;  // no overflow on absurd digit runs
  }
  return static_cast<long>(negative ? -v : v);
}

// The cut comes before the trim, so leading blanks use up part of the eight characters: two blanks
// and ABCDEFGH give ABCDEF.
std::string Bbs_Identifier(const std::string& raw) { return Trim(raw.substr(0, kBbsIdMax)); }

// One rule for every form of unusable identifier, the mail base's own, so
// that all of them end the run the same way.
bool Bbs_Identifier_Usable(const std::string& id) { return MB_ValidBBSID(id.c_str()); }

// C:\DIR\FILE.TXT gives FILE.TXT, and a name that ends in a separator gives an empty one. Trimming
// before the dot test also catches dots with blanks around them.
std::string Packet_File_Name(const std::string& name) {
  size_t cut = name.find_last_of("/\\:");
  std::string base = Trim(cut == std::string::npos ? name : name.substr(cut + 1));
  if (base == "." || base == "..") return {};
  return base;
}

// The reference returned is to the shared buffer, whose text the next call replaces, so a caller
// must copy what it needs before reading on.
const std::string& Control_Reader::next(size_t n) {
  ended_ = fgets_n(&line_, n, lines_) != 0;  // at end of file the buffer keeps its text
  return line_;
}

int Control_Reader::read_header(Control_Header* out) {
  out->bbs_name = Trim(next(kLineBuffer));
  out->where = Trim(next(kWhereBuffer));
  out->phone = Trim(next(kPhoneBuffer));
  std::string sysop = next(kLineBuffer);
  // Without a comma, find gives npos and the whole line is kept.
  sysop = sysop.substr(0, sysop.find(','));
  out->sysop_name = Trim(sysop.substr(0, kSysopNameMax));
  const std::string& line5 = next(kLineBuffer);
  size_t comma = line5.find(',');
  if (comma == std::string::npos) return -1;
  out->reg_number = static_cast<uint16_t>(Decimal_Value(line5.substr(0, comma)));
  out->bbs_id = Bbs_Identifier(line5.substr(comma + 1));
  return Bbs_Identifier_Usable(out->bbs_id) ? 0 : -1;
}

void Control_Reader::read_user(Control_User* out) {
  next(kLineBuffer);  // line 6: packet date and time
  out->user_name = Trim(next(kLineBuffer));
  out->remove_file = Packet_File_Name(next(kLineBuffer));
  next(kLineBuffer);  // line 9
  next(kLineBuffer);  // line 10: message count
  // A line holding 9 gives 10 conferences; one without digits gives 1.
  out->conf_count = static_cast<uint16_t>(Decimal_Value(next(kLineBuffer)) + 1);
}

int Control_Reader::read_conference(Control_Conference* out) {
  out->number = static_cast<uint16_t>(Decimal_Value(next(kLineBuffer)));
  // Past the end the buffer still holds the previous line, which would otherwise pass for another
  // conference number. By now out->number has already been overwritten.
  if (ended_) return -1;
  out->name = Trim(next(kLineBuffer).substr(0, kConfNameMax));
  return 0;
}

int Read_Whole_Line(TextFile& lines, std::string* text, size_t keep) {
  int c = lines.get();
  // Only an end of file before the first character counts as the end; a last line without a
  // newline is still returned.
  if (c < 0) return -1;
  std::string line;
  for (; c >= 0 && c != '\n'; c = lines.get()) {
    if (line.size() < keep) line.push_back(static_cast<char>(c));
  }
  *text = line.substr(0, line.find('\r'));
  return 0;
}

namespace {

// A file name line of the trailer: the whole line is read (a long name never
// spills into the next one), trimmed, and at most a DOS name's 12
// characters are kept.
void Read_File_Name(TextFile& lines, std::string* name) {
  std::string line;
  if (Read_Whole_Line(lines, &line, kLineBuffer) != 0) return;  // stays empty
  *name = Trim(line).substr(0, kFileNameMax);
}

}  // namespace

void Control_Reader::read_trailer(Control_Trailer* out) {
  // The three names start empty: a trailer cut short leaves them so.
  out->welcome.clear();
  out->news.clear();
  out->goodbye.clear();
  Read_File_Name(lines_, &out->welcome);
  Read_File_Name(lines_, &out->news);
  Read_File_Name(lines_, &out->goodbye);
  next(kLineBuffer);  // not used

  // fgets_n leaves its string alone at the end of the file, so values from an earlier use would
  // survive without this.
  for (auto& v : out->user_info) v.clear();
  std::string count_line;
  if (fgets_n(&count_line, kCountBuffer, lines_) != 0) {
    out->user_info_count = kUserInfoMax;  // no user information: every value empty
    return;
  }
  long count = Decimal_Value(count_line);
  // A line without digits also counts as zero here. If the second read finds the end of the file,
  // count_line keeps its text and the count stays 0.
  if (count == 0) {
    fgets_n(&count_line, kCountBuffer, lines_);
    count = Decimal_Value(count_line);
  }
  // Only 25 values fit; surplus lines stay unread.
  if (count < 0) count = 0;
  // The count bounds the loop below, which indexes an array of kUserInfoMax strings.
  if (count > static_cast<long>(kUserInfoMax)) count = kUserInfoMax;
  out->user_info_count = static_cast<size_t>(count);
  for (size_t i = 0; i < out->user_info_count; ++i) fgets_n(&out->user_info[i], kUserInfoBuffer, lines_);
}

// Each read sets ended_ afresh, so an end of file met on the first pass does not stop
// read_conference on the second.
void Control_Reader::rewind_to_conferences() {
  lines_.rewind();
  for (int i = 0; i < 11; ++i) next(kLineBuffer);
}

// Later tests override earlier ones. With registration number 25000, a *.PNT file alone keeps kind
// 5, but a *.ANT file beside it makes the kind 11 first and the number then turns that into 6. A
// listing that fails counts as no such file.
uint16_t Classify_Door(const std::string& work_dir, uint16_t reg_number, uint16_t current) {
  auto present = [&](const char* pattern) {
    std::vector<std::string> names;
    return platform::list_files(work_dir, pattern, &names) == 0 && !names.empty();
  };
  uint16_t kind = current;
  if (present("*.PNT")) kind = kDoorPnt;
  if (present("*.ANT")) kind = kDoorAnt;
  if (present("KMAIL.PTR")) {
    kind = kDoorKmail;
  } else if (reg_number > kDoorRegThreshold && kind != kDoorPnt) {
    kind = kDoorTomcat;
  }
  return kind;
}

void Apply_Door_Id(TextFile& lines, Door_Settings* s) {
  std::string line;
  while (fgets_n(&line, kLineBuffer, lines) == 0) {
    size_t eq = line.find('=');
    // A line without '=' is all key, which is enough for RECEIPT. MIXEDCASE or FIDOTAG without a
    // value turns its setting off, because the comparison needs a value.
    std::string key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    bool has_value = eq != std::string::npos;
    std::string value;
    if (has_value) {
      std::string rest = line.substr(eq + 1);
      value = Trim(rest.substr(0, rest.find('=')));
    }
    auto is = [&](const char* v) { return has_value && Same_Text(value, v); };
    if (Same_Text(key, "DOOR")) {
      if (is("Tomcat")) {
        s->door = kDoorTomcat;
        s->label = "Folder";
      }
    } else if (Same_Text(key, "CONTROLTYPE")) {
      // These flags are only ever set, so several CONTROLTYPE lines add up: ADD and then DROP
      // leaves both on. For MIXEDCASE, FIDOTAG and CONTROLNAME the last line wins.
      if (is("ADD")) s->add_conf = true;
      if (is("DROP")) s->del_conf = true;
      if (is("RESET")) s->reset_conf = true;
    } else if (Same_Text(key, "RECEIPT")) {
      s->rtn_rcpt = true;
    } else if (Same_Text(key, "MIXEDCASE")) {
      s->mixed_case = is("YES");
    } else if (Same_Text(key, "FIDOTAG")) {
      s->fido_tag = is("YES");
    } else if (Same_Text(key, "CONTROLNAME")) {
      s->control_name = value;
    }
  }
}

bool Read_Door_Id(const std::string& work_dir, Door_Settings* settings) {
  std::string path;
  if (platform::find_file_nocase(work_dir, "DOOR.ID", &path) != 0) return false;
  TextFile lines;
  if (lines.open(path) != 0) return false;
  Apply_Door_Id(lines, settings);
  return true;
}

int Remove_Packet_File(const std::string& work_dir, const std::string& name) {
  if (name.empty()) return 0;
  std::string path;
  if (platform::find_file_nocase(work_dir, name, &path) != 0) return 0;
  if (!platform::file_exists(path)) return 0;  // only regular files
  int err = platform::remove_file(path);
  // A file that vanishes between the check and the removal is already gone, which is the result
  // wanted.
  return err == ENOENT ? 0 : err;
}

}  // namespace import
