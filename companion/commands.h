// The commands of mbtool and the parsed command line they receive.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "companion/session.h"

namespace companion {

struct Command_Line {
  std::string command;
  std::vector<std::string> args;              // positional arguments after the command
  std::map<std::string, std::string> values;  // --name VALUE / --name=VALUE
  std::set<std::string> switches;             // --name
  bool json = false;
  int wait_seconds = 30;  // how long a command waits for a busy mail base
  std::string color = "auto";

  bool has(const std::string& name) const { return switches.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// Each returns the exit code or throws Tool_Error.
int Cmd_List(const Command_Line& cl);
int Cmd_Confs(const Command_Line& cl);
int Cmd_Msgs(const Command_Line& cl);
int Cmd_Show(const Command_Line& cl);
int Cmd_News(const Command_Line& cl);
int Cmd_Bulletins(const Command_Line& cl);
int Cmd_Reply(const Command_Line& cl);
int Cmd_Post(const Command_Line& cl);
int Cmd_Flag(const Command_Line& cl);  // mark, unmark, delete, undelete, save, unsave, read, unread
int Cmd_Queue(const Command_Line& cl); // join, drop, reset
int Cmd_Export_Mbox(const Command_Line& cl);
int Cmd_Check(const Command_Line& cl);
int Cmd_Rebuild(const Command_Line& cl);

// A message number argument (not one: kExitNoMessage).
int32_t Message_Number(const std::string& arg);
// --origin and --dup of a command line.
Msg_Filter Filter_Of(const Command_Line& cl);

// Writes text to standard output; false when it could not be written.
bool Print(const std::string& text);
// Pads UTF-8 text with blanks to width characters (never cuts).
std::string Pad(const std::string& utf8, size_t width);
// Right-aligns a number in width characters.
std::string Right(long long n, size_t width);

}  // namespace companion
