// Command line, dispatch and error reporting of mbtool.
#include "companion/mbtool.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "companion/commands.h"
#include "companion/json.h"
#include "companion/session.h"

namespace companion {

namespace {

// Turns the argument vector into a Command_Line, checks it against a table of commands and runs
// the matching handler. Mbtool_Main sorts the arguments into positionals, valued options and
// switches, takes the first positional as the command, and settles the common options before the
// table entry judges what is left. A wrong command line ends in Usage_Error; a handler fails by
// throwing Tool_Error, whose code becomes the exit status.
constexpr char kUsage[] =
    "Usage: mbtool [--json] [--wait SECONDS | --no-wait] COMMAND ...\n"
    "\n"
    "Reading (nothing is written):\n"
    "  list                          the BBSes of the BBS list\n"
    "  confs ID                      the conferences of a BBS\n"
    "  msgs ID CONF                  the messages of a conference\n"
    "  show ID CONF NUMBER           one message [--color auto|always|never]\n"
    "  news ID                       the news of a BBS\n"
    "  bulletins ID [NAME]           its bulletins\n"
    "  export-mbox ID [CONF] FILE    messages as an mbox file (FILE - for standard output)\n"
    "  check                         checks every store file of the home directory\n"
    "\n"
    "Writing:\n"
    "  reply ID CONF NUMBER          answer a message\n"
    "  post ID CONF                  a new message (--to NAME, default ALL; --subject TEXT)\n"
    "      text from --file FILE (- for standard input), else standard input when it is\n"
    "      not a terminal, else $VISUAL / $EDITOR; --subject, --to, --private, --public,\n"
    "      --receipt (return receipt), --local (not echoed over the network)\n"
    "  mark|unmark|delete|undelete|save|unsave|read|unread ID CONF NUMBER...\n"
    "                                the user's flags (the purge keeps saved and marked\n"
    "                                messages and removes deleted ones)\n"
    "  join ID CONF | drop ID CONF | reset ID CONF NUMBER\n"
    "                                queue a conference command for the next reply packet\n"
    "  rebuild                       rebuilds MAIL and AREAS\n"
    "\n"
    "CONF is a conference number, or personal (-4), replies (-3), noise (-2).\n"
    "When a number names several messages: --origin CONF and --dup N choose one.\n"
    "The home directory is $SKIMBT, else $SKMBT, else the current directory.\n"
    "Exit codes: 0 done, 1 failure, 2 usage, 3 unknown BBS, 4 unknown conference,\n"
    "5 unknown message or file, 6 ambiguous number, 7 mail base busy, 8 refused\n"
    "(nothing written), 9 store files damaged.\n";

// The argument bounds are inclusive and do not count the command word: "show ID CONF NUMBER" has
// 3. Names may share a run function, which can tell them apart by cl.command.
struct Command_Entry {
  const char* name;
  int (*run)(const Command_Line&);
  size_t min_args;
  size_t max_args;  // SIZE_MAX: any number
  // Names without the dashes, valued options and switches alike. An option missing here is
  // refused, except json, wait and no-wait, which are taken out before the check.
  std::set<std::string> options;
};

// The table is built on the first call and lives until exit, so Mbtool_Main may keep a pointer
// into it.
const std::vector<Command_Entry>& Commands() {
  static const std::set<std::string> kWriteOptions = {"file", "subject", "to", "private", "public", "receipt", "local"};
  static const std::set<std::string> kPick = {"origin", "dup"};
  // Takes a by value, so the shared sets stay unchanged; reply gets the seven write options plus
  // origin and dup.
  auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  static const std::vector<Command_Entry> commands = {
      {"list", Cmd_List, 0, 0, {}},
      {"confs", Cmd_Confs, 1, 1, {}},
      {"msgs", Cmd_Msgs, 2, 2, {}},
      {"show", Cmd_Show, 3, 3, with({"color"}, kPick)},
      {"news", Cmd_News, 1, 1, {"color"}},
      {"bulletins", Cmd_Bulletins, 1, 2, {"color"}},
      {"reply", Cmd_Reply, 3, 3, with(kWriteOptions, kPick)},
      {"post", Cmd_Post, 2, 2, kWriteOptions},
      {"mark", Cmd_Flag, 3, SIZE_MAX, kPick},
      {"unmark", Cmd_Flag, 3, SIZE_MAX, kPick},
      {"delete", Cmd_Flag, 3, SIZE_MAX, kPick},
      {"undelete", Cmd_Flag, 3, SIZE_MAX, kPick},
      {"save", Cmd_Flag, 3, SIZE_MAX, kPick},
      {"unsave", Cmd_Flag, 3, SIZE_MAX, kPick},
      {"read", Cmd_Flag, 3, SIZE_MAX, kPick},
      {"unread", Cmd_Flag, 3, SIZE_MAX, kPick},
      {"join", Cmd_Queue, 2, 2, {"force"}},
      {"drop", Cmd_Queue, 2, 2, {"force"}},
      {"reset", Cmd_Queue, 3, 3, {"force"}},
      {"export-mbox", Cmd_Export_Mbox, 2, 3, {}},
      {"check", Cmd_Check, 0, 0, {}},
      {"rebuild", Cmd_Rebuild, 0, 0, {}},
  };
  return commands;
}

// Options that take a value.
const std::set<std::string> kValued = {"file", "subject", "to", "origin", "dup", "wait", "color"};

int Usage_Error(const std::string& message) {
  std::fprintf(stderr, "mbtool: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

}  // namespace

int Mbtool_Main(int argc, char** argv) {
  Command_Line cl;
  std::vector<std::string> positional;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A single dash does not make an option: "-4" (a conference) and "-" (a standard stream) are
    // positionals.
    if (options_end || a.size() < 3 || a.compare(0, 2, "--") != 0) {
      if (a == "--") {
        options_end = true;
        continue;
      }
      if (a == "-h") {
        std::fputs(kUsage, stdout);
        return kExitOk;
      }
      positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2), value;
    // Splits at the first equals sign, so --subject=a=b has the value "a=b". The separate flag is
    // needed because --subject= gives an empty value, which still counts as given.
    const size_t eq = name.find('=');
    const bool inline_value = eq != std::string::npos;
    if (inline_value) {
      value = name.substr(eq + 1);
      name.erase(eq);
    }
    if (name == "help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (kValued.count(name)) {
      if (!inline_value) {
        if (i + 1 >= argc) return Usage_Error("--" + name + " needs a value");
        // Takes the next argument whatever it looks like: "--wait -1" works, and "--subject
        // --json" makes "--json" the subject.
        value = argv[++i];
      }
      if (cl.values.count(name)) return Usage_Error("--" + name + " is given twice");
      cl.values[name] = value;
    } else {
      if (inline_value) return Usage_Error("--" + name + " takes no value");
      cl.switches.insert(name);
    }
  }
  // Options may stand before or after the command, since the positionals are gathered first.
  if (positional.empty()) return Usage_Error("no command given");
  cl.command = positional.front();
  cl.args.assign(positional.begin() + 1, positional.end());

  // Options every command takes.
  cl.json = cl.switches.erase("json") != 0;
  // erase both tests for the switch and removes it; left in place, it would be refused by the last
  // check below.
  if (cl.switches.erase("no-wait")) cl.wait_seconds = 0;
  if (auto w = cl.value("wait")) {
    auto seconds = Parse_Number(*w, -1, 86400);
    if (!seconds) return Usage_Error("--wait takes a number of seconds (-1: without limit)");
    // Must come before the new number is stored, or --wait 0 would conflict with itself.
    if (cl.wait_seconds == 0) return Usage_Error("--wait and --no-wait exclude each other");
    cl.wait_seconds = static_cast<int>(*seconds);
    cl.values.erase("wait");
  }
  // Unlike wait, color stays in cl.values, so that commands not listing it can refuse it below.
  if (auto c = cl.value("color")) {
    if (*c != "auto" && *c != "always" && *c != "never") return Usage_Error("--color takes auto, always or never");
    cl.color = *c;
  }

  const Command_Entry* entry = nullptr;
  for (const Command_Entry& s : Commands())
    if (cl.command == s.name) entry = &s;
  if (entry == nullptr) return Usage_Error("unknown command \"" + cl.command + "\"");
  if (cl.args.size() < entry->min_args || cl.args.size() > entry->max_args)
    return Usage_Error("wrong number of arguments for " + cl.command);
  for (const auto& [name, v] : cl.values)
    if (name != "color" && !entry->options.count(name)) return Usage_Error(cl.command + " takes no --" + name);
  if (cl.values.count("color") && !entry->options.count("color"))
    return Usage_Error(cl.command + " takes no --color");
  // Unknown options land here, as they count as switches. In "post ID CONF --subjet Hi", though,
  // "Hi" becomes a third argument and the argument count fails first.
  for (const std::string& name : cl.switches)
    if (!entry->options.count(name)) return Usage_Error(cl.command + " takes no --" + name);

  // Tool_Error derives from std::runtime_error, so its handler must come first; otherwise each
  // failure would exit with 1.
  try {
    return entry->run(cl);
  } catch (const Tool_Error& e) {
    std::fprintf(stderr, "mbtool: %s\n", e.what());
    // With --json the failure is reported twice: as text on standard error and as an object such
    // as {"error":{"code":4,...}}. Usage errors and other exceptions give text only.
    if (cl.json) {
      Json_Writer j;
      j.begin_object().key("error").begin_object().field("code", e.code).field("message", e.what()).end_object().end_object();
      Print(j.str());
    }
    return e.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mbtool: %s\n", e.what());
    return kExitFailure;
  }
}

}  // namespace companion
