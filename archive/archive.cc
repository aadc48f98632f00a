// Archiver and child-program operations on the settings of Var.
#include "archive/archive.h"

#include "config/reader_config.h"
#include "config/template_vars.h"

// Turns a reader configuration record into the plain settings structures that the archiver, runner
// and child functions take, and adds thin overloads that supply them. Each overload reads the
// global Var afresh, so a change to Var takes effect with the next call and nothing is cached
// here. Results and SK2_errno pass through unchanged.
Child_Env Child_Env_From(const Reader_Vars& rv) {
  Child_Env env;
  env.directory = config::directory(rv.Directory);
  env.temp_directory = Screen_Save_Directory(rv);
  // With this hook set, Spawn replaces template variables before it runs a command; Switch does
  // not consult it.
  env.process_vars = ProcessVars;
  return env;
}

Archiver_Config Archiver_Config_From(const Reader_Vars& rv) {
  Archiver_Config cfg;
  cfg.env = Child_Env_From(rv);
  cfg.work_directory = config::directory(rv.Work_Directory);
  cfg.arc = config::text(rv.Arc);
  cfg.unarc = config::text(rv.UnArc);
  cfg.lzh = config::text(rv.Lzh);
  cfg.unlzh = config::text(rv.UnLzh);
  cfg.zip = config::text(rv.Zip);
  cfg.unzip = config::text(rv.UnZip);
  cfg.zoo = config::text(rv.Zoo);
  cfg.unzoo = config::text(rv.UnZoo);
  cfg.arj = config::text(rv.Arj);
  cfg.unarj = config::text(rv.UnArj);
  return cfg;
}

// The first argument's type selects the overload that takes the settings, so this forwards and
// does not recurse; the temporary settings live until the call returns.
int Unpack(const char* archive, int* method) { return Unpack(Archiver_Config_From(Var), archive, method); }
int Pack(const char* archive, int method, const char* file_list) {
  return Pack(Archiver_Config_From(Var), archive, method, file_list);
}
int Spawn(const char* command, int clear) { return Spawn(Child_Env_From(Var), command, clear); }
int Switch(const char* command) { return Switch(Child_Env_From(Var), command); }

int Arc(const char* line) { return Arc(Child_Env_From(Var), line); }
int Lzh(const char* line) { return Lzh(Child_Env_From(Var), line); }
int Zip(const char* line) { return Zip(Child_Env_From(Var), line); }
int Zoo(const char* line) { return Zoo(Child_Env_From(Var), line); }
int Arj(const char* line) { return Arj(Child_Env_From(Var), line); }
int UnArc(const char* archive, const char* command) { return UnArc(Child_Env_From(Var), archive, command); }
int UnLzh(const char* archive, const char* command) { return UnLzh(Child_Env_From(Var), archive, command); }
int UnZip(const char* archive, const char* command) { return UnZip(Child_Env_From(Var), archive, command); }
int UnZoo(const char* archive, const char* command) { return UnZoo(Child_Env_From(Var), archive, command); }
int UnArj(const char* archive, const char* command) { return UnArj(Child_Env_From(Var), archive, command); }
