// Built-in defaults, reading and writing of CONFIG.SK2 (see reader_config.h).
#include "config/reader_config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dir.h"
#include "platform/file.h"
#include "platform/system.h"
#include "util/crc16.h"
#include "util/errors.h"
#include "util/paths.h"

// Builds the configuration record from built-in defaults, lays the stored file over it, repairs
// and checks the result, and writes it back. Read_ReaderConfig drives the start-up path: it finds
// the home directory, keeps it in g_home, has Cheat_Config fill the record, then copies the file's
// bytes on top. Directory fields go in through put_directory and come out through
// resolve_directory, and both depend on g_home, so a read has to come before relative directories
// can be resolved. g_problem carries the first directory that did not fit from put_directory to
// the caller.
Reader_Vars Var;

// Entries listed in kForcedLabels also overwrite the stored ones on a successful file read, so
// changing one of those here changes existing configurations too.
const t_pos kDefaultLabels[18] = {
    {2, 54, 54}, {0, 0, 0},   {0, 0, 0},   {0, 42, 47}, {0, 1, 6},   {1, 1, 6},
    {2, 1, 6},   {1, 42, 47}, {2, 42, 47}, {3, 42, 47}, {3, 28, 33}, {3, 54, 54},
    {2, 62, 62}, {3, 1, 6},   {0, 71, 76}, {1, 71, 76}, {2, 71, 76}, {3, 62, 62},
};

namespace {

const char kConfigName[] = "CONFIG.SK2";

// Window kinds whose defaults differ from geometry 0 and colours 1F/1F/19.
struct WindowDefault {
  // Index into the 17-element window arrays of the record, so it must stay within 0..16.
  int kind;
  int16_t srow, scol, erow, ecol, text, title, border;
};
constexpr WindowDefault kWindowDefaults[] = {
    {3, 46, 2, 69, 10, 0x1F, 0x1F, 0x19},  {4, 38, 13, 76, 15, 0x5F, 0x5F, 0x5D},
    {5, 0, 0, 0, 0, 0x1F, 0x1B, 0x19},     {6, 0, 0, 0, 0, 0x0F, 0x0F, 0x0B},
    {10, 0, 0, 0, 0, 0x2F, 0x20, 0x2A},    {13, 0, 0, 0, 0, 0x5F, 0x5F, 0x5D},
    {14, 38, 13, 76, 15, 0x5F, 0x5F, 0x5D}, {16, 0, 0, 0, 0, 0x4F, 0x4F, 0x4C},
};

constexpr int16_t kViewerColors[24] = {0x13, 0x5F, 0x30, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
                                       0x3F, 0x3F, 0x3F, 0xCF, 0xCF, 0x3F, 0x3F, 0x3F,
                                       0x3F, 0x3F, 0x3F, 0x1E, 0x1A, 0x1F, 0x1F, 0x3F};

// Raw palette_elem values: 20 is binary 010 100, which gives fg 2, bg 4 and dm 0.
constexpr uint16_t kPalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

struct HotKeyDefault {
  int entry;
  const char* label;
  const char* command;
};
// A label may have 30 characters and a command 32; the terminator takes the last byte of each
// field.
constexpr HotKeyDefault kHotKeys[] = {
    {50, "Edit a file             ALT-E ", "!E"},
    {57, "List files              ALT-L ", "!PIK LIST *.*"},
    {62, "Qmodem                  ALT-Q ", "!QM"},
    {64, "Stupen Dos              ALT-S ", "!SD"},
};

// Empty until the first Read_ReaderConfig; while it is empty, directories are neither shortened
// nor resolved.
std::string g_home;     // home directory found at start-up, with '/'
std::string g_problem;  // the last directory that did not fit

// Copies a built-in text into its field (the texts above all fit).
template <size_t N>
void put(char (&field)[N], const char* s) {
  // The result is dropped: a text too long for its field would leave the field as it was, without
  // any report.
  config::set_text(field, s);
}

}  // namespace

const std::string& ReaderConfig_Problem() { return g_problem; }
const std::string& Home_Directory() { return g_home; }

namespace config {

// With home "/sk/", a stored "WORK/" becomes "/sk/WORK/", while "/tmp/" comes back unchanged.
std::string resolve_directory(const std::string& stored) {
  if (stored.empty() || stored[0] == '/' || g_home.empty()) return stored;
  if (stored == "./") return g_home;
  return g_home + stored;
}

// size counts the terminator. For a 33-byte field and a home of 30 characters, home + "WORK/" has
// 35 and does not fit, so "WORK/" is stored.
bool put_directory(char* field, size_t size, const std::string& full, const char* name) {
  std::string stored = full;
  // The '/' at the end of g_home keeps a sibling directory whose name merely begins like the home
  // from matching.
  if (stored.size() >= size && !g_home.empty() && stored.compare(0, g_home.size(), g_home) == 0) {
    stored = stored.substr(g_home.size());
    // An empty field would read back as no directory at all, so the home itself needs a text of
    // its own.
    if (stored.empty()) stored = "./";
  }
  if (stored.size() >= size) {
    // The first directory that does not fit is the one reported.
    if (g_problem.empty()) g_problem = std::string(name) + " may hold " + std::to_string(size - 1) + " characters, or as many relative to the home directory: " + full;
    return false;
  }
  // Clearing the whole field supplies the terminator and removes remains of a longer text, which
  // the CRC would otherwise cover.
  std::memset(field, 0, size);
  std::memcpy(field, stored.data(), stored.size());
  return true;
}

}  // namespace config

// Fields without a default are not touched, which is why the record must be zeroed first.
// SK_Directory gets the current directory here; Read_ReaderConfig then replaces it with the real
// home.
bool Cheat_Config(Reader_Vars& rv) {
  std::string cwd;
  platform::current_directory(&cwd);
  std::string home = cwd;
  AddBackslash(home);

  rv.Version = kReaderVarsVersion;
  put(rv.Arc, "!arc a");
  put(rv.UnArc, "!arc x");
  put(rv.Zip, "!zip -jq");
  put(rv.UnZip, "!unzip -ojqq");
  put(rv.Arj, "!arj a -e -y");
  put(rv.UnArj, "!arj e -y");

  bool fits = config::put_directory(rv.Directory, sizeof rv.Directory, cwd, "Directory");
  const struct {
    char* field;
    const char* name;
  } homes[] = {{rv.Download_Directory, "Download_Directory"}, {rv.Upload_Directory, "Upload_Directory"},
               {rv.Font_Directory, "Font_Directory"},         {rv.Temp_Directory, "Temp_Directory"},
               {rv.SK_Directory, "SK_Directory"},             {rv.RoboComm_Directory, "RoboComm_Directory"}};
  // The call stands left of && so that the remaining fields are still filled after one has failed.
  for (const auto& h : homes) {
    // Every one of these is 33 bytes.
    fits = config::put_directory(h.field, sizeof rv.SK_Directory, home, h.name) && fits;
  }
  fits = config::put_directory(rv.Work_Directory, sizeof rv.Work_Directory, home + "WORK/", "Work_Directory") && fits;

  // The four tables run in parallel: entry 0 is type 2 with pattern "QW?", import "!PKTLOAD" and
  // export "!REPMAKE". Entries 4 to 19 stay zero.
  static const char* const kWild[] = {"QW?", "CAP", "MSG", "XRS"};
  static const char* const kImport[] = {"!PKTLOAD", "!CAPLOAD", "!SVCLOAD", "!RLYLOAD"};
  static const char* const kExport[] = {"!REPMAKE", "!CAPMAKE", "!SVCMAKE", "!RLYMAKE"};
  static const uint8_t kType[] = {2, 4, 6, 5};
  for (int i = 0; i < 4; ++i) {
    rv.Mail_Packet[i] = kType[i];
    put(rv.Mail_Wild[i], kWild[i]);
    put(rv.Mail_Import[i], kImport[i]);
    put(rv.Mail_Export[i], kExport[i]);
  }

  rv.DisposeMail = 1;
  rv.MaxBBSes = 8;
  rv.MaxMemberConfs = 40;
  rv.MaxConfs = 300;
  put(rv.Mask, "*.*");
  rv.Background_Char = 177;
  rv.Background_Color = 0x7F;
  rv.InputFieldColor = 0x7F;

  for (int k = 0; k < 17; ++k) {
    rv.texts[k] = 0x1F;
    rv.titles[k] = 0x1F;
    rv.borders[k] = 0x19;
  }
  // Must follow the loop above, which would otherwise overwrite these colours.
  for (const WindowDefault& w : kWindowDefaults) {
    rv.srows[w.kind] = w.srow;
    rv.scols[w.kind] = w.scol;
    rv.erows[w.kind] = w.erow;
    rv.ecols[w.kind] = w.ecol;
    rv.texts[w.kind] = w.text;
    rv.titles[w.kind] = w.title;
    rv.borders[w.kind] = w.border;
  }

  rv.Menu_color = 0x47;
  rv.Menu_select = 0x4F;
  rv.Menu_noselect = 0x48;
  rv.Menu_border = 0x4C;
  rv.Menu_cursor = 0x7F;
  rv.File_cursor = 0x7F;
  rv.Help_CrossRef_text = 0x5B;
  rv.Help_CrossRef_cursor = 0x70;
  rv.Graph_grid = 0x3F;
  const int16_t bars[4] = {10, 13, 12, 14};
  for (int i = 0; i < 4; ++i) rv.Graph_bars[i] = bars[i];
  for (int i = 0; i < 24; ++i) rv.Viewer_colors[i] = kViewerColors[i];
  for (int i = 0; i < 18; ++i) rv.Labels[i] = kDefaultLabels[i];
  rv.Separator = 223;

  put(rv.ReplyFilename, "REPLY");
  put(rv.ReplySub, "$");
  put(rv.MessageFilename, "ORIGINAL");
  put(rv.MessageSub, "&");
  // Must match the number of title and command pairs filled below; WhichEditor counts from 0.
  rv.NumEditors = 3;
  rv.WhichEditor = 0;
  put(rv.EditorTitle[0], "Qedit");
  put(rv.Editor[0], "Q $");
  put(rv.EditorTitle[1], "E");
  put(rv.Editor[1], "E $ &");
  put(rv.EditorTitle[2], "TED");
  put(rv.Editor[2], "TED $ &");

  for (HotKey& h : rv.HotKeys) put(h.clr, "Y");
  for (const HotKeyDefault& h : kHotKeys) {
    put(rv.HotKeys[h.entry].label, h.label);
    put(rv.HotKeys[h.entry].command, h.command);
  }

  put(rv.Taglines[0], "Going where no reader has ever gone before!");
  rv.NumTagLines = 1;
  rv.CurrentTagLine = 0;
  rv.MajorChar = 205;
  rv.MinorChar = 196;
  put(rv.time_sep, ":");
  put(rv.date_sep, "/");
  rv.Mouse_Speed = 25;
  rv.Alarm_Hour = 19;
  rv.Alarm_Minute = 30;
  put(rv.Alarm_Text, "This is a test alarm message");
  rv.StatusDelay = 182;
  // event indexes the 20 bytes of Sounds; events not listed keep effect 0.
  const struct {
    int event;
    uint8_t effect;
  } sounds[] = {{0, 3}, {1, 4}, {4, 7}, {11, 8}, {12, 10}, {13, 9}, {14, 9}};
  for (const auto& s : sounds) rv.Sounds[s.event] = s.effect;
  rv.date_fmt = 0;
  rv.Packet_Type = 0xFFFF;
  rv.max_days = 3;
  rv.Quote = 1;
  // Only the first byte is set; the second stays zero and ends the text.
  rv.PrefixChar[0] = static_cast<char>(0xAF);
  for (int i = 0; i < 16; ++i) rv.Colors[i].attr = kPalette[i];

  rv.set_Before(true);
  rv.set_After(true);
  rv.set_MouseLevel(1);
  rv.set_AutoExport(true);
  rv.set_Direction(true);
  rv.set_AutoIncrement(true);
  rv.set_FilesData(true);
  rv.set_WriteHeader(true);
  rv.set_Overlay(1);
  rv.set_ConvertANSI(true);
  rv.set_UseHelp(true);
  rv.set_StatusLine(true);
  rv.set_LogFile(true);
  rv.set_ExtendKybd(true);
  rv.set_UseWelcome(true);
  rv.set_UseFonts(true);
  rv.set_PreThread(true);
  rv.set_Switch(true);
  rv.set_AlarmOn(true);
  rv.set_AutoJoin(true);
  rv.set_FormFeed(true);
  rv.VideoTimeout = 5;
  rv.KbaseBuffers = 12;
  rv.set_YourMail(true);
  rv.set_KeyboardLoop(true);
  rv.set_TaglinesOn(true);
  rv.set_DelUnread(true);
  rv.set_HintLineOn(true);
  rv.HintLine = 1;
  return fits;
}

// The span stops just before the CRC field, so the stored CRC never influences its own value.
uint16_t ReaderConfig_CRC(const Reader_Vars& rv) {
  return crc16_long(&rv, kReaderVarsCrcSpan, 0);
}

// After a failed check rv holds the file's bytes over the defaults, so its contents count only
// when 0 is returned.
int Read_ReaderConfig(Reader_Vars& rv, bool must_exist) {
  std::memset(&rv, 0, sizeof rv);
  g_problem.clear();

  std::string cwd;
  if (int rc = platform::current_directory(&cwd)) {
    MB_SetFileError(rc);
    return -1;
  }
  std::string home;
  if (auto v = platform::get_env("SKIMBT")) home = *v;
  else if (auto w = platform::get_env("SKMBT")) home = *w;
  else home = cwd;
  AddBackslash(home);
  // Has to precede Cheat_Config, whose put_directory calls shorten long paths against it.
  g_home = home;
  // Kept for later, because a misfit matters only when no file exists to replace these
  // directories.
  bool defaults_fit = Cheat_Config(rv);
  // A home too long for the field matches itself as prefix and is stored as "./".
  if (!config::put_directory(rv.SK_Directory, sizeof rv.SK_Directory, home, "SK_Directory")) {
    SK2_errno = kErrPathNotFound;
    return -1;
  }

  std::string path = home + kConfigName;
  if (!platform::file_exists(path)) {
    if (must_exist) {
      SK2_errno = kErrNoConfig;
      return -1;
    }
    if (!defaults_fit || !config::put_directory(rv.Directory, sizeof rv.Directory, cwd, "Directory")) {
      SK2_errno = kErrPathNotFound;
      return -1;
    }
    return 0;
  }

  platform::File f;
  if (int rc = f.open(path, platform::OpenMode::Read)) {
    MB_SetFileError(rc);
    return -1;
  }
  uint8_t raw[kReaderVarsSize];
  size_t got = 0;
  // The error is judged only after the copy below; got limits that copy to the bytes that really
  // arrived.
  int read_error = f.read(raw, sizeof raw, &got);
  f.close();
  // The stored Directory and SK_Directory replace the ones found above.
  std::memcpy(&rv, raw, got);

  if (rv.KbaseBuffers == 0) rv.KbaseBuffers = 12;
  for (int k = 0; k < 17; ++k) {
    if (rv.texts[k] == 0) rv.texts[k] = 15;
    if (rv.titles[k] == 0) rv.titles[k] = 15;
    if (rv.borders[k] == 0) rv.borders[k] = 15;
  }

  if (got < kReaderVarsSize) {
    // A failed read reports its own error; a file that is merely short is
    // at its end.
    if (read_error != 0) MB_SetFileError(read_error);
    else SK2_errno = kErrEndOfFile;
    return -1;
  }
  // The CRC covers the bytes as stored, before the repairs above.
  if (crc16_long(raw, kReaderVarsCrcSpan, 0) != rv.CRC) {
    SK2_errno = kErrConfigCorrupt;
    return -1;
  }
  // Tested after the CRC, so a damaged version number is reported as corruption and not as a
  // foreign version.
  if (rv.Version != kReaderVarsVersion) {
    SK2_errno = kErrConfigVersion;
    return -1;
  }
  for (int i : kForcedLabels) rv.Labels[i] = kDefaultLabels[i];
  return 0;
}

// A relative SK_Directory leads to the right file only after a read has set g_home.
int Write_ReaderConfig(Reader_Vars& rv) {
  std::string path = config::directory(rv.SK_Directory) + kConfigName;
  rv.CRC = ReaderConfig_CRC(rv);

  // Bytes after the record in a longer existing file stay as they are.
  std::string data;
  // ENOENT means a first write and leaves data empty. Other errors stop here, since going on would
  // lose the bytes past the record.
  int rc = platform::read_file(path, &data);
  if (rc != 0 && rc != ENOENT) {
    MB_SetFileError(rc);
    return -1;
  }
  // Only ever grows: a file of 10,100 bytes keeps its last 76.
  if (data.size() < kReaderVarsSize) data.resize(kReaderVarsSize);
  std::memcpy(data.data(), &rv, kReaderVarsSize);

  if ((rc = platform::write_file_atomic(path, data.data(), data.size())) != 0) {
    MB_SetFileError(rc);
    return -1;
  }
  return 0;
}

std::string Screen_Save_Directory(const Reader_Vars& rv) {
  // An empty directory stays empty, so the test for "none set" still works; the added '/' makes
  // both sides of the comparison alike.
  auto slashed = [](std::string d) { return d.empty() || d.back() == '/' ? d : d + '/'; };
  std::string d = slashed(config::directory(rv.Temp_Directory));
  if (d.empty() || d == slashed(config::directory(rv.SK_Directory))) {
    // An empty TMPDIR counts as unset.
    const char* tmp = std::getenv("TMPDIR");
    d = slashed(tmp && *tmp ? tmp : "/tmp");
  }
  return d;
}
