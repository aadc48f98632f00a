// PKTLOAD: the import of one QWK mail packet, step by step.
//
// Order of a run (every path after start-up ends in Terminate):
//   scan arguments -> Init_Reader(2) -> options -> mail base, files library
//   -> empty the work directory -> find the packet (its stamp) -> unpack
//   -> CONTROL.DAT lines 1-5 -> BBS -> door kind, DOOR.ID -> lines 6-11
//   -> conference list -> trailer -> purge -> noise filter -> MESSAGES.DAT
//   -> conferences -> new files, bulletins -> last-import stamp, NewMail
//   -> BBS record back -> empty the work directory -> files library and
//   mail base closed -> dispose of the packet (only when they closed
//   cleanly) -> Terminate(0)
#include "import/pktload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "config/memtrack.h"
#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "config/startup.h"
#include "import/args.h"
#include "import/bbs_setup.h"
#include "import/bulletins.h"
#include "import/conference_import.h"
#include "import/control.h"
#include "import/dispose.h"
#include "import/files_library.h"
#include "import/graph.h"
#include "import/message.h"
#include "import/noise.h"
#include "import/welcome.h"
#include "import/work_guard.h"
#include "mailbase/bbslist.h"
#include "store/errors.h"
#include "mailbase/control_name.h"
#include "mailbase/errors.h"
#include "mailbase/lock.h"
#include "mailbase/mailbase.h"
#include "mailbase/message_fields.h"
#include "mailbase/reader_link.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "ui/console.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/sounds.h"
#include "util/dates.h"
#include "util/paths.h"

namespace import {

namespace {

constexpr size_t kMsgBufferSize = 16385;
constexpr char kAllFiles[] = "???????????";
constexpr long kFinalWaitTicks = 182;
constexpr char kHelpFile[] = "SKIMBT.HLP";

// The DOS screen saved at start, put back by Terminate.
SavedScreenInfo DOSScreen;
// Set once the normal path has closed the store files and written the
// configuration back, which Terminate then leaves alone.
bool Stores_Closed = false;

std::string Work_Dir() { return config::directory(Var.Work_Directory); }

void Empty_Work_Directory() {
  Status(" Deleting files in the WORK directory ...", 0);
  del_files(Work_Dir(), kAllFiles);
}

// The work directory is emptied and pruned on every run: one that is the
// home, a BBS's directory or anything holding them is refused first.
void Check_Work_Directory() {
  const std::string home = config::directory(Var.SK_Directory);
  std::vector<std::string> bbs_dirs;
  for (int i = 0; i < nBBSes; ++i) bbs_dirs.push_back(home + BBSList[i].BBS_ID);
  const std::string why = Work_Directory_Refusal(Work_Dir(), home, bbs_dirs);
  if (why.empty()) {
    if (MB_MakeWorkDirectory() == 0) return;
    Warning(("The work directory " + Work_Dir() + " cannot be made: " + Get_String(SK2_errno)).c_str());
    Terminate(1);
  }
  SK2_Log("The work directory %s cannot be used: %s.", Work_Dir().c_str(), why.c_str());
  Warning(("The work directory " + Work_Dir() + " cannot be used: " + why +
           ". Set Work_Directory to a directory of its own.").c_str());
  Terminate(1);
}

// Mail-base errors of a write that found no room on the disk.
bool Disk_Full(int err) {
  return err == KbaseError_To_SKError(KB_ERR_WRITE) || err == kErrNoDiskSpace || err == kErrWorkDiskFull ||
         err == kErrDiskFullOrWrite || err == kErrDiskFull;
}

// The state of one run.
struct Import_Run {
  Import_Options options;
  uint16_t packet_date = 0;
  uint16_t packet_time = 0;
  int arc_type = -1;
  Control_Header header;
  Control_User user;
  std::vector<Control_Conference> conferences;
  Control_Trailer trailer;
  BBS_Config BBS_Info{};   // the BBS's record, written back at the end
  t_Conf Conference{};     // the conference open at the moment
  t_SK2_Msg* SK2_Msg = nullptr;  // the message record buffer, 16,385 bytes
  Noise_Filter noise;            // the BBS's noise filter (empty without one)
};

// The BBS record's door fields and those DOOR.ID may change.
Door_Settings Door_Fields(const BBS_Config& b) {
  Door_Settings d;
  d.door = b.Door;
  d.label = config::text(b.Label);
  d.add_conf = b.AddConf();
  d.del_conf = b.DelConf();
  d.reset_conf = b.ResetConf();
  d.rtn_rcpt = b.RtnRcpt();
  d.mixed_case = b.MixedCase();
  d.fido_tag = b.FidoTag();
  return d;
}

void Set_Door_Fields(BBS_Config* b, const Door_Settings& d) {
  b->Door = d.door;
  MB_SetField(b->Label, sizeof b->Label, d.label);
  b->set_AddConf(d.add_conf);
  b->set_DelConf(d.del_conf);
  b->set_ResetConf(d.reset_conf);
  b->set_RtnRcpt(d.rtn_rcpt);
  b->set_MixedCase(d.mixed_case);
  b->set_FidoTag(d.fido_tag);
}

// The files library and the mail base closed, the configuration and the BBS
// list written back: true when every step of it succeeded.
bool Close_Stores() {
  bool ok = CloseFilesLibrary() == 0;
  ok = SK2_CloseMailbase() == 0 && ok;  // each file that is open
  ok = SK2_Exit() == 0 && ok;
  Stores_Closed = true;
  return ok;
}

// Ends the run when a mail-base step says so.
void End_If(std::optional<int> code) {
  if (code) Terminate(*code);
}

// Ends the run once the conference list has been worked into AREAS: the BBS
// record keeps its conference counts in step with AREAS, while the
// last-import stamp stays where it was.
void End_With_Record(const BBS_Config& bbs, int code) {
  SK2_WriteBBSConfig(&bbs);
  Terminate(code);
}

// Steps 10-12: the packet into the work directory.
void Unpack_Packet(Import_Run& run) {
  Empty_Work_Directory();
  const std::string& packet = run.options.packet;
  std::tm stamp{};
  if (packet.empty() || !platform::file_exists(packet) || platform::file_time(packet, &stamp) != 0) {
    SK2_errno = kErrFileNotFound;
    Error();
    Terminate(1);
  }
  run.packet_date = Packet_Date(stamp.tm_year, stamp.tm_mon + 1, stamp.tm_mday);
  // The packet's minute: whole seconds would carry into the minute bits of a
  // packed time and record 13:56:45 as 13:57.
  run.packet_time = Packet_Time(stamp.tm_hour, stamp.tm_min, 0);

  Status(" Uncompressing MAIL packet ...", 0);
  // The unpacker runs inside the work directory: a relative path must name
  // the packet from where PKTLOAD was started.
  std::string where = packet;
  std::string cwd;
  if (packet[0] != '/' && platform::current_directory(&cwd) == 0) where = platform::join_path(cwd, packet);
  if (Unpack(where.c_str(), &run.arc_type) != 0) {
    SK2_Log("Error %d: %s", SK2_errno, Get_String(SK2_errno));
    Error();
    Terminate(2);
  }
}

// Steps 13-15: CONTROL.DAT and DOOR.ID.
void Read_Control_Files(Import_Run& run, Control_Reader& control) {
  const std::string work = Work_Dir();
  BBS_Config& bbs = run.BBS_Info;
  if (control.read_header(&run.header) != 0) Terminate(4);
  SK2_Log("BBS %s: %s, %s", run.header.bbs_id.c_str(), run.header.bbs_name.c_str(),
          run.header.where.c_str());
  bool created = false;
  End_If(Open_Or_Create_BBS(&bbs,
                            {run.header.bbs_name, run.header.where, run.header.phone,
                             run.header.sysop_name, run.header.bbs_id},
                            static_cast<uint8_t>(run.arc_type), &created));
  End_If(Prepare_BBS(&bbs));

  Door_Settings door = Door_Fields(bbs);
  door.door = Classify_Door(work, run.header.reg_number, door.door);
  // The door's control name is kept for the reply export, whenever a
  // DOOR.ID is read (one without CONTROLNAME forgets the old name).
  if (Read_Door_Id(work, &door) && MB_WriteControlName(bbs.BBS_ID, door.control_name) != 0) {
    SK2_Log("Unable to write the file %s", MB_ControlNameFile(bbs.BBS_ID).c_str());
  }
  Set_Door_Fields(&bbs, door);

  control.read_user(&run.user);
  Record_User(&bbs, run.user.user_name);
  SK2_Log("User %s%s", run.user.user_name.c_str(), bbs.Sysop() ? " (sysop)" : "");
  if (!run.user.remove_file.empty()) Remove_Packet_File(work, run.user.remove_file);

  try {
    run.conferences.resize(run.user.conf_count);
  } catch (const std::bad_alloc&) {
    SK2_errno = kErrNoMemory;
    Error();
    Terminate(8);
  }
  Conference_Reconciler reconciler(&bbs, &run.Conference);
  for (size_t i = 0; i < run.conferences.size(); ++i) {
    Control_Conference& conf = run.conferences[i];
    if (control.read_conference(&conf) != 0) {
      // A conference count past the end of the file: the list ends there.
      SK2_Log("CONTROL.DAT ends after %zu of its %zu conferences", i, run.conferences.size());
      run.conferences.resize(i);
      break;
    }
    SK2_Log("%s %u: %s", door.label.c_str(), conf.number, conf.name.c_str());
    // A packet never adds, renames or fills the special conferences.
    if (Special_Conference(conf.number)) {
      SK2_Log("%s %u: the number of a special conference, skipped", door.label.c_str(), conf.number);
      continue;
    }
    if (const std::optional<int> end = reconciler.Reconcile(conf.number, conf.name)) End_With_Record(bbs, *end);
  }

  control.read_trailer(&run.trailer);
  std::string welcome;
  if (Var.UseWelcome() && !Packet_File_Name(run.trailer.welcome).empty() &&
      platform::find_file_nocase(work, Packet_File_Name(run.trailer.welcome), &welcome) == 0) {
    std::string target = config::directory(Var.SK_Directory) + bbs.BBS_ID + "/WELCOME.SK2";
    ShowWelcomeScreen(welcome.c_str(), target.c_str());
  }
}

// What every conference's import shares in this run.
Import_Session Start_Session(Import_Run& run, platform::File& messages_dat, const User_Info& user_info) {
  Import_Session session;
  session.bbs = &run.BBS_Info;
  session.conference = &run.Conference;
  session.msg = run.SK2_Msg;
  session.messages = &messages_dat;
  session.work_dir = Work_Dir();
  session.conference_count = run.user.conf_count;
  session.convert_ansi = Var.ConvertANSI();
  session.keep_noise = Var.KeepNoise();
  session.today = SK2_GetDate();
  session.noise = &run.noise;
  session.user_info = &user_info;
  return session;
}

// Steps 16-22: the messages.
void Import_Messages(Import_Run& run, Control_Reader& control) {
  Purge_Old_Messages(&run.BBS_Info);
  Status(" Opening the Noise Filter file ...", 0);
  if (run.noise.LoadNoiseFilter(config::directory(Var.SK_Directory) + run.BBS_Info.BBS_ID + ".NZE") != 0) {
    Status(" No Noise Filter file found ...", 0);
  }

  static_assert(sizeof(t_SK2_Msg) == kMsgBufferSize);
  run.SK2_Msg = static_cast<t_SK2_Msg*>(memMalloc(kMsgBufferSize, memSourceLine(__FILE__, __LINE__)));
  if (run.SK2_Msg == nullptr) {
    SK2_errno = kErrNoMemory;
    Error();
    End_With_Record(run.BBS_Info, 8);
  }
  std::string messages_dat;
  platform::File dat;
  if (platform::find_file_nocase(Work_Dir(), "MESSAGES.DAT", &messages_dat) != 0 ||
      dat.open(messages_dat, platform::OpenMode::Read) != 0) {
    SK2_Log("Unable to open the file %s", platform::join_path(Work_Dir(), "MESSAGES.DAT").c_str());
    End_With_Record(run.BBS_Info, 1);
  }
  Graph_Open(run.BBS_Info.Label);

  BBS_Config& bbs = run.BBS_Info;
  User_Info user_info;
  user_info.count = std::min(run.trailer.user_info_count, user_info.values.size());
  std::copy(run.trailer.user_info.begin(), run.trailer.user_info.end(), user_info.values.begin());
  Import_Session session = Start_Session(run, dat, user_info);
  // The full header values that some systems send beside the messages.
  Headers_Dat headers;
  std::string headers_dat;
  if (platform::find_file_nocase(Work_Dir(), "HEADERS.DAT", &headers_dat) == 0) {
    if (headers.load(headers_dat) == 0) {
      session.headers = &headers;
    } else {
      SK2_Log("Unable to open the file %s", headers_dat.c_str());
    }
  }

  control.rewind_to_conferences();
  for (size_t i = 0; i < run.conferences.size(); ++i) {
    Control_Conference conf;
    control.read_conference(&conf);
    uint16_t total_msgs = bbs.TotalMsgCnt, total_personal = bbs.TotalPersCnt;  // packed record
    Conference_Result result;
    const std::optional<int> end =
        ImportConference(session, conf.name, conf.number, &total_msgs, &total_personal, &result);
    bbs.TotalMsgCnt = total_msgs;
    bbs.TotalPersCnt = total_personal;
    if (result.imported) {
      char line[80];
      std::snprintf(line, sizeof line, " %s: %ld new messages, %ld personal", conf.name.c_str(), result.added,
                    result.personal);
      Status(line, 0);
    }
    if (end) {
      memFree(run.SK2_Msg, memSourceLine(__FILE__, __LINE__));
      run.SK2_Msg = nullptr;
      End_With_Record(bbs, *end);
    }
  }
  char totals[80];
  std::snprintf(totals, sizeof totals, " Total new mail: %ld, new personal mail: %ld, in %d %s",
                session.totals.new_mail, session.totals.new_personal, session.totals.conferences,
                session.totals.conferences == 1 ? "conference" : "conferences");
  Status(totals, 0);
  memFree(run.SK2_Msg, memSourceLine(__FILE__, __LINE__));
  run.SK2_Msg = nullptr;
}

}  // namespace

int Pktload_Main(int argc, char** argv) {
  Import_Run run;
  if (!Scan_Arguments(argc, argv, &run.options)) {
    std::fputs("Usage: PKTLOAD QWK_packet_name\n", stdout);
    return 1;
  }
  if (Init_Reader(kModeImport) == -1) {
    Error();
    return 1;
  }
  if (MB_HoldMailbase("PKTLOAD") != 0) return 1;  // one program at a time on the mail base

  Console_Start_Program(run.options.mono, run.options.bios);
  if (run.options.help || Var.UseHelp()) {
    kit::whelpdef(kHelpFile);
    HelpSystem = true;
  }
  LogFile = Var.LogFile() || run.options.log;

  SaveScreen(&DOSScreen);
  SK2_Title(" PKTLOAD", "QWK mail packet import");
  Graph_Summary_Open(run.options.packet.c_str());
  TaglinesRead = Pktload_TaglinesRead;
  Archive_Log = SK2_Log;
  if (SK2_Init() != 0 || SK2_OpenMailbase() != 0) {
    // Nothing was imported: the run ends as a failure, not as a good run.
    Warning("Failure to open the Message Database");
    Terminate(1);
  }
  OpenFilesLibrary();
  SK2_Log("Importing %s", run.options.packet.c_str());
  Check_Work_Directory();

  Unpack_Packet(run);

  Status(" Reading CONTROL.DAT ...", 0);
  std::string control_dat;
  TextFile lines;
  if (platform::find_file_nocase(Work_Dir(), "CONTROL.DAT", &control_dat) != 0 ||
      lines.open(control_dat) != 0) {
    Terminate(2);
  }
  Control_Reader control(std::move(lines));
  Read_Control_Files(run, control);
  Import_Messages(run, control);

  BBS_Config& bbs = run.BBS_Info;
  std::string newfiles;
  if (platform::find_file_nocase(Work_Dir(), "NEWFILES.DAT", &newfiles) == 0 && Var.FilesData()) {
    bbs.set_NewFiles(1);
    Status(" Processing new files ...", 0);
    ImportNewFiles(newfiles, bbs.BBS_ID);
  }
  Copy_Bulletins(Work_Dir(), config::directory(Var.SK_Directory) + bbs.BBS_ID + "/", run.trailer.news, &bbs);

  uint16_t last_date = bbs.LastImportDate, last_time = bbs.LastImportTime;  // packed record: no pointers into it
  Advance_Import_Stamp(run.packet_date, run.packet_time, &last_date, &last_time);
  bbs.LastImportDate = last_date;
  bbs.LastImportTime = last_time;
  bbs.set_NewMail(New_Mail_Indicator(bbs.TotalMsgCnt, bbs.TotalPersCnt));
  SK2_errno = kErrNone;
  SK2_CloseBBS(&bbs);  // a failed write of the record leaves SK2_errno set
  const int16_t bbs_error = SK2_errno;

  Empty_Work_Directory();
  // The packet goes only when everything it brought is safely stored; a
  // store that could not be written (a full disk) is reported and ends the
  // run with a failure.
  if (Close_Stores() && bbs_error == kErrNone) {
    DisposePacket(run.options.packet, run.packet_date, Var.DisposeMail, config::directory(Var.OldMail_Directory));
  } else {
    const int16_t err = SK2_errno != kErrNone ? SK2_errno : bbs_error;
    SK2_Log("The mail base was not closed properly: %s is kept (error %d: %s)", run.options.packet.c_str(), err,
            Get_String(err));
    SK2_errno = err;
    Error();
    Terminate(Disk_Full(err) ? kExitDiskFull : 1);
  }
  Terminate(0);
}

void Terminate(int code) {
  if (!Stores_Closed) {
    // SK2_Exit also writes the configuration back, so settings of the
    // command line (M, B) persist, and the BBS list.  A run that went well
    // until now does not end with 0 over stores that did not reach the disk.
    SK2_errno = kErrNone;
    if (!Close_Stores() && code == 0) {
      SK2_Log("The mail base was not closed properly (error %d: %s)", SK2_errno, Get_String(SK2_errno));
      code = Disk_Full(SK2_errno) ? kExitDiskFull : 1;
    }
  }
  Sounds(Snd_ProgramEnd);
  Status(" Press any key to continue or wait 10 seconds ...", 0);
  kit::waitkeyt(kFinalWaitTicks);  // keys typed ahead are dropped first
  Graph_Close();
  RestoreScreen(&DOSScreen);
  Console_Stop();
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace import

int Pktload_TaglinesRead(const char*, void*, int) { return 1; }
