// REPMAKE: the export of one BBS's replies as a QWK reply packet.
//
// Order of a run (every path after start-up ends in Terminate):
//   scan arguments -> Init_Reader(3) -> options -> empty the work directory
//   -> mail base -> BBS (a QWK BBS) -> reply packet name -> an existing
//   packet: question 122 or -d, unpack it -> message record -> export stamp
//   -> "Your replies" -> reply file (header block when new) -> every unsent
//   reply converted, written, marked -> command messages -> pack
//   -> last-export stamp -> empty the work directory -> BBS record back
//   -> Terminate(0)
//
// Marks and the undo: an exported reply gets Rdr_Exported and the export
// stamp in date, time and date_rcvd, once the reply packet holding it is in
// place.  The packer makes the packet under a name of its own beside the
// reply packet, renamed over it when complete, so a run killed at any point
// before leaves no reply marked that is not in a packet: the next run exports
// it.  When a write fails or the packer fails, SK2_UnmarkExported takes back
// every mark with this run's stamp (there are none before the packet is
// made), so the next run exports the same replies; the command file is then
// kept as well.  The BBS's LastExportDate and LastExportTime change only when
// the packet was made.
//
// An existing reply packet is left alone when there is nothing to add to it
// (no unsent reply, no command); otherwise it is deleted (a yes typed to
// question 122) or unpacked, and its reply file is extended.  A question
// left unanswered (input exhausted) keeps the packet: its replies are
// already marked exported and would be lost with it.
#include "export/repmake.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "config/memtrack.h"
#include "config/reader_config.h"
#include "config/reader_vars.h"
#include "config/startup.h"
#include "export/args.h"
#include "export/commands.h"
#include "export/convert.h"
#include "mailbase/control_name.h"
#include "mailbase/errors.h"
#include "mailbase/lock.h"
#include "mailbase/mailbase.h"
#include "mailbase/maintenance.h"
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

namespace repmake {

namespace {

constexpr size_t kMsgBufferSize = 16385;
constexpr char kAllFiles[] = "???????????";
constexpr int kQwkPacket = 2;              // BBS_Config.Packet of a QWK BBS
constexpr int kNoPacketName = 99;          // exit code: the packet name cannot be built
constexpr int kAskDeletePacket = 122;      // "Reply Packet found! Do you want to DELETE ..."

// The DOS screen saved at start, put back by Terminate.
SavedScreenInfo DOSScreen;

// The state of one run.  The store keeps the addresses of the record
// buffers between calls, so they live as long as the run.
struct Export_Run {
  Export_Options options;
  BBS_Config BBS_Info{};
  t_Conf Conference{};       // "Your replies", open for the whole loop
  t_Conf Reply_Conf{};       // the conference a reply belongs to
  t_SK2_Msg* SK2_Msg = nullptr;  // the message record, 16,385 bytes
  char* blocks = nullptr;        // the work block buffer
  std::string reply_packet;
  std::string reply_file_name;
  std::string command_file;
  platform::File reply_file;
  bool rep_exists = false;
  bool pack_rep = true;
  bool failed = false;       // a write or the packer failed: nothing sent
  uint16_t export_date = 0, export_time = 0;
  int expcnt = 0;
  int commands = 0;
};

Export_Run* g_run = nullptr;  // for Terminate, which frees the buffers

std::string Work_Dir() { return config::directory(Var.Work_Directory); }

void Empty_Work_Directory() {
  Status("Deleting files in the WORK directory ...", 0);
  del_files(Work_Dir(), kAllFiles);
}

// A line of the headless report (nothing on a terminal: there the status
// line and the log show the run).
void Report(const std::string& line) {
  if (Console_Headless()) Console_Message_Line(line);
}

void Out_Of_Memory() {
  SK2_errno = kErrNoMemory;
  Terminate(kErrNoMemory);
}

// The usable commands of the command file; none when it is missing.
std::vector<Command> Pending_Commands(const std::string& path) {
  TextFile file;
  if (!platform::file_exists(path) || file.open(path) != 0) return {};
  return Read_Commands(file);
}

// True when "Your replies" holds a reply not yet exported nor deleted.
bool Has_Unsent_Reply(Export_Run& run) {
  t_SK2_Msg* m = run.SK2_Msg;
  const char* id = run.BBS_Info.BBS_ID;
  SK2_NewMsg(m);
  SK2_SetBBS(m, id);
  bool found = false;
  for (int r = SK2_ReadHeader(id, m, kMsgFrom, 0, kRepliesConf, kMsgIdxNumber); r == 0;
       r = SK2_ReadHeader(id, m, kMsgNext, 0, kRepliesConf, kMsgIdxNumber)) {
    if (!m->Rdr_Exported() && !m->Rdr_Delete()) {
      found = true;
      break;
    }
  }
  SK2_errno = kErrNone;
  return found;
}

// An existing reply packet: left alone, replaced or taken over.
void Take_Over_Packet(Export_Run& run) {
  if (!platform::file_exists(run.reply_packet)) return;
  if (!Has_Unsent_Reply(run) && Pending_Commands(run.command_file).empty()) return;
  run.rep_exists = true;
  if (run.options.ask && AskUser(kAskDeletePacket, nullptr) == 1) {
    // The old packet's replies are marked exported: without a key really
    // pressed (input exhausted) the packet is kept rather than lost.
    if (kit::keys_exhausted()) {
      SK2_Log("No answer: the existing reply packet is kept and extended");
    } else {
      platform::remove_file(run.reply_packet);
      run.rep_exists = false;
    }
  }
  if (!run.rep_exists) return;
  Status("Uncompressing an existing REPLY packet ...", 0);
  int method = -1;
  if (Unpack(run.reply_packet.c_str(), &method) != 0) Terminate(SK2_errno);
  // The reply file is extended under its exact name.
  std::string found;
  const std::string name = std::string(run.BBS_Info.BBS_ID) + ".MSG";
  if (platform::find_file_nocase(Work_Dir(), name, &found) == 0 && found != run.reply_file_name) {
    platform::rename_file(found, run.reply_file_name);
  }
}

// Marks a written reply and rewrites its header.
void Mark_Exported(Export_Run& run) {
  t_SK2_Msg* m = run.SK2_Msg;
  m->set_Rdr_Exported(1);
  m->time = run.export_time;
  m->date = run.export_date;
  m->date_rcvd = run.export_date;
  if (SK2_RewriteHeader(m) != 0) {
    SK2_Log("Error %d: %s", SK2_errno, Get_String(SK2_errno));
    SK2_errno = kErrNone;
  }
}

// Marks every reply the packet now holds: those written by this run, which
// are all the replies neither exported nor deleted (the mail base is held by
// this program alone).
void Mark_Written_Replies(Export_Run& run) {
  t_SK2_Msg* m = run.SK2_Msg;
  const char* id = run.BBS_Info.BBS_ID;
  SK2_NewMsg(m);
  SK2_SetBBS(m, id);
  SK2_SKMsgConference(m, kRepliesConf);
  for (int r = SK2_ReadMessage(id, m, kMsgFrom, 0, kRepliesConf, kMsgIdxNumber); r == 0;
       r = SK2_ReadMessage(id, m, kMsgNext, 0, kRepliesConf, kMsgIdxNumber)) {
    if (!m->Rdr_Exported() && !m->Rdr_Delete()) Mark_Exported(run);
  }
  SK2_errno = kErrNone;
}

// The name the packer writes the packet under until it is complete: the
// reply packet's own with the extension "RP~" (as long, so the packer's line
// is no longer).
std::string Packing_Name(const std::string& reply_packet) {
  const size_t dot = reply_packet.rfind('.');
  const size_t slash = reply_packet.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return reply_packet + ".RP~";
  return reply_packet.substr(0, dot) + ".RP~";
}

// Packs the work directory into the reply packet: under the packing name,
// then renamed into place.  0, or -1 with SK2_errno set (nothing is left
// under the packing name).
int Pack_Reply_Packet(const std::string& reply_packet, int method) {
  const std::string packing = Packing_Name(reply_packet);
  platform::remove_file(packing);  // left by a run that was killed
  if (Pack(packing.c_str(), method, "*.*") != 0) {
    platform::remove_file(packing);
    return -1;
  }
  if (int err = platform::rename_file(packing, reply_packet); err != 0) {
    MB_SetFileError(err);
    platform::remove_file(packing);
    return -1;
  }
  return 0;
}

// Takes back this run's export marks after a failure.
void Unmark(Export_Run& run, int pause) {
  Status(" Unmarking messages exported today ...", pause);
  SK2_UnmarkExported(run.export_date, run.export_time, run.BBS_Info.BBS_ID);
  run.expcnt = 0;
}

// A write to the reply file failed (SK2_errno set): no packet, marks back.
void Write_Failed(Export_Run& run) {
  run.pack_rep = false;
  run.failed = true;
  Error();
  Unmark(run, Var.StatusDelay);
}

// Every unsent reply into the reply file.  False when a write failed.
bool Export_Replies(Export_Run& run) {
  t_SK2_Msg* m = run.SK2_Msg;
  const char* id = run.BBS_Info.BBS_ID;
  qwk::PCB12_Header header;
  SK2_NewMsg(m);
  SK2_SetBBS(m, id);
  SK2_SKMsgConference(m, kRepliesConf);
  for (int r = SK2_ReadMessage(id, m, kMsgFrom, 0, kRepliesConf, kMsgIdxNumber); r == 0;
       r = SK2_ReadMessage(id, m, kMsgNext, 0, kRepliesConf, kMsgIdxNumber)) {
    if (m->Rdr_Exported() || m->Rdr_Delete()) continue;
    ++run.expcnt;
    // The reply's own conference: its name for the log, its network kind
    // for the conversion (the importer sets the kind there).
    uint16_t network = 0;
    std::string conf_name;
    if (SK2_GetConference(id, &run.Reply_Conf, 0, m->Conf_nbr, "", 0, kConfIdxNumber, kConfEqual) == 0) {
      network = SK2_GetNetwork(&run.Reply_Conf);
      conf_name.assign(run.Reply_Conf.name, strnlen(run.Reply_Conf.name, sizeof run.Reply_Conf.name));
    }
    SK2_errno = kErrNone;
    const std::string to(m->To, strnlen(m->To, sizeof m->To));
    const std::string subj(m->Subj, strnlen(m->Subj, sizeof m->Subj));
    SK2_Log("Exporting message #%ld to %s in %s", static_cast<long>(m->Msg_nbr), to.c_str(), conf_name.c_str());
    Sounds(Snd_ReplyExported);

    SK2_to_PCB12(m, run.BBS_Info.Name_Length, run.BBS_Info.Subj_Length, network, &header, run.blocks);
    if (WritePCB12Message(run.reply_file, header, run.blocks) != 0) {
      Write_Failed(run);
      return false;
    }
    Report("Reply #" + std::to_string(m->Msg_nbr) + " in conference " + std::to_string(m->Conf_nbr) +
           (conf_name.empty() ? "" : " (" + conf_name + ")") + " to " + to + ": " + subj);
  }
  return true;
}

// The command messages after the replies.
void Export_Commands(Export_Run& run) {
  const std::vector<Command> commands = Pending_Commands(run.command_file);
  const std::string control_name = MB_ReadControlName(run.BBS_Info.BBS_ID);
  qwk::PCB12_Header header;
  for (const Command& c : commands) {
    Command_Message(c, run.BBS_Info.BBS_ID, run.BBS_Info.UserName, control_name, run.SK2_Msg);
    SK2_to_PCB12(run.SK2_Msg, run.BBS_Info.Name_Length, run.BBS_Info.Subj_Length, 0, &header, run.blocks);
    if (WritePCB12Message(run.reply_file, header, run.blocks) != 0) {
      // A cut message would spoil the packet: as for a reply, no packet is
      // made, the replies stay unsent and the command file stays.
      Write_Failed(run);
      return;
    }
    ++run.commands;
    Report("Command " + std::string(run.SK2_Msg->Subj) + " for conference " + c.conference +
           (control_name.empty() ? "" : " to " + control_name));
  }
}

}  // namespace

int Repmake_Main(int argc, char** argv) {
  static Export_Run run;
  g_run = &run;
  if (!Scan_Arguments(argc, argv, &run.options)) {
    for (const char* line : kUsage) std::puts(line);
    return 1;
  }
  if (Init_Reader(kModeExport) == -1) {
    Error();
    return 1;
  }
  if (MB_HoldMailbase("REPMAKE") != 0) return 1;  // one program at a time on the mail base

  Console_Start_Program(run.options.mono, run.options.bios);
  LogFile = Var.LogFile() || run.options.log;

  SaveScreen(&DOSScreen);
  SK2_Title(" REPMAKE", "QWK reply packet export");
  Empty_Work_Directory();

  TaglinesRead = Repmake_TaglinesRead;
  Archive_Log = SK2_Log;
  if (SK2_Init() != 0 || SK2_OpenMailbase() != 0) {
    // Nothing was exported: the run ends as a failure, not as a good run.
    Warning("Failure to open the Message Database");
    Terminate(1);
  }
  const std::string& id = run.options.id;
  SK2_Log("Exporting %s", id.c_str());
  if (MB_MakeWorkDirectory() != 0) {
    Warning(("The work directory " + Work_Dir() + " cannot be made: " + Get_String(SK2_errno)).c_str());
    Terminate(1);
  }
  BBS_Config& bbs = run.BBS_Info;
  if (SK2_OpenBBS(&bbs, id.c_str()) != 0) Terminate(SK2_errno);
  if (bbs.Packet != kQwkPacket) {
    Warning("This is not a QWK mail Bulletin Board");
    Terminate(0);
  }
  if (ExpandFile(config::directory(Var.Upload_Directory), &run.reply_packet, "REP", id) != 0) Terminate(kNoPacketName);
  // The packer runs in the work directory, which is emptied afterwards: a
  // relative name must not put the packet there.
  std::string cwd;
  if (run.reply_packet[0] != '/' && platform::current_directory(&cwd) == 0) {
    run.reply_packet = platform::join_path(cwd, run.reply_packet);
  }
  run.reply_file_name = Work_Dir() + id + ".MSG";
  run.command_file = config::directory(Var.SK_Directory) + id + ".CMD";

  static_assert(sizeof(t_SK2_Msg) == kMsgBufferSize);
  run.SK2_Msg = static_cast<t_SK2_Msg*>(memMalloc(kMsgBufferSize, memSourceLine(__FILE__, __LINE__)));
  if (run.SK2_Msg == nullptr) Out_Of_Memory();
  Take_Over_Packet(run);

  run.export_date = SK2_GetDate();
  run.export_time = SK2_GetTime();
  Status(" Searching for messages to export ...", 0);
  SK2_OpenConference(id.c_str(), &run.Conference, kRepliesConfNumber);

  if (int err = run.reply_file.open(run.reply_file_name, platform::OpenMode::Append); err != 0) {
    MB_SetFileError(err);
    SK2_Log("Unable to open the file %s", run.reply_file_name.c_str());
    Terminate(SK2_errno);
  }
  run.blocks = static_cast<char*>(memMalloc(kMaxBlockBytes, memSourceLine(__FILE__, __LINE__)));
  if (run.blocks == nullptr) Out_Of_Memory();

  // The header block begins a new reply file; a taken-over one has it.
  int64_t length = 0;
  bool written = run.reply_file.length(&length) == 0;
  if (written && length == 0) {
    const std::string block0 = qwk::Reply_Header_Block(id);
    size_t done = 0;
    written = run.reply_file.write(block0.data(), block0.size(), &done) == 0 && done == block0.size();
  }
  if (!written) {
    SK2_errno = kErrDiskFullOrWrite;
    Write_Failed(run);
  } else if (Export_Replies(run)) {
    Export_Commands(run);
  }
  if (run.expcnt == 0) SK2_Log("There were no replies to export");

  // Nothing but the header block, or nothing new for a taken-over packet:
  // no packet is made.
  if (run.reply_file.length(&length) != 0 || length <= static_cast<int64_t>(qwk::kBlockSize) ||
      run.expcnt + run.commands == 0) {
    run.pack_rep = false;
  }
  if ((run.reply_file.sync() != 0 || run.reply_file.close() != 0) && !run.failed) {
    SK2_errno = kErrDiskFullOrWrite;
    Write_Failed(run);
  }

  bool packed = false;
  if (run.pack_rep) {
    Status("Compressing replies into the REPLY packet ...", 0);
    if (Pack_Reply_Packet(run.reply_packet, bbs.Compression_Pgm) == 0) {
      Mark_Written_Replies(run);
      bbs.LastExportDate = run.export_date;
      bbs.LastExportTime = run.export_time;
      packed = true;
    } else {
      run.failed = true;
      Error();
      Unmark(run, 0);
    }
  }
  // The command file goes once its commands are in a packet, or when it
  // holds none that could be sent; after a failure it stays for the next run.
  if (packed || (!run.failed && Pending_Commands(run.command_file).empty())) {
    platform::remove_file(run.command_file);
  }

  Empty_Work_Directory();
  SK2_CloseConference(&run.Conference);
  SK2_CloseBBS(&bbs);
  if (packed) {
    Report(std::to_string(run.expcnt) + " replies and " + std::to_string(run.commands) +
           " commands exported into " + run.reply_packet);
  } else if (run.failed) {
    Report("No reply packet was made for " + id + ": the replies stay unsent");
  } else {
    Report("Nothing to export for " + id);
  }
  Terminate(0);
}

void Terminate(int code) {
  if (code != 0) {
    SK2_Log("Error %d: %s", SK2_errno, Get_String(SK2_errno));
    Error();
  }
  // SK2_Exit also writes the configuration back, so settings of the command
  // line (M, B) persist, and the BBS list.
  SK2_CloseMailbase();
  SK2_Exit();
  if (g_run != nullptr) {
    if (g_run->blocks) memFree(g_run->blocks, memSourceLine(__FILE__, __LINE__));
    if (g_run->SK2_Msg) memFree(g_run->SK2_Msg, memSourceLine(__FILE__, __LINE__));
    g_run->blocks = nullptr;
    g_run->SK2_Msg = nullptr;
  }
  Sounds(Snd_ProgramEnd);
  RestoreScreen(&DOSScreen);
  kit::showcur();
  Console_Stop();
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace repmake

int Repmake_TaglinesRead(const char*, void*, int) { return 1; }
