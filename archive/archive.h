// The archiver and child-program operations as the programs call them: the
// settings come from the configuration record Var (packer commands,
// Work_Directory, Temp_Directory, Directory).  The forms that take the
// settings as arguments are in archiver.h, runners.h and child.h.
#pragma once

#include "archive/archiver.h"
#include "archive/child.h"
#include "archive/runners.h"
#include "config/reader_vars.h"

// The settings of a configuration record.
Child_Env Child_Env_From(const Reader_Vars& rv);
Archiver_Config Archiver_Config_From(const Reader_Vars& rv);

int Unpack(const char* archive, int* method);
int Pack(const char* archive, int method, const char* file_list);
int Spawn(const char* command, int clear);
int Switch(const char* command);

int Arc(const char* line);
int Lzh(const char* line);
int Zip(const char* line);
int Zoo(const char* line);
int Arj(const char* line);
int UnArc(const char* archive, const char* command);
int UnLzh(const char* archive, const char* command);
int UnZip(const char* archive, const char* command);
int UnZoo(const char* archive, const char* command);
int UnArj(const char* archive, const char* command);
