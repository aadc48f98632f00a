// The packer and unpacker runners: each runs one complete command line
// through Spawn (screen cleared) in the current directory and turns the
// exit status into an error number of the shared strings table.  A status of
// -1 (the program could not be started) is mapped like any other status.
//
//   RUNNER               STATUS -> SK2_errno (0 = success)
//   Arc / Lzh / Zoo      0 ok; else 53 / 63 / 65
//   UnArc/UnLzh/UnZoo    0 ok; else 54 / 64 / 66
//   Arj, UnArj           0 ok; 2->55 3->56 4->57 5->58 6->59 7->60 8->61;
//                        1 and all else 62
//   Zip                  0 ok; 2,3->44; 4..11->45; 12,13->46; 14->47; 15->48;
//                        1 and all else: number left as it is (44 when
//                        none is set, so a failure never reads as success)
//   UnZip                0 ok; 1->50; 2,3->51; 50->47; 51->52; else 49
//
// Unpack runners take the archive path and the configured unpack command
// and build "command path" (for ARJ and ZIP with trailing blanks removed
// from the command and from the line).  Lines are at most 127 characters:
// a longer one is refused with 20 "Argument list was too long" and an
// archive path holding a space (it would fall apart into two words) with
// 19 "Invalid argument"; nothing runs then.
#pragma once

#include <string>

#include "archive/child.h"

enum class Runner { Arc, UnArc, Lzh, UnLzh, Zip, UnZip, Zoo, UnZoo, Arj, UnArj };

// Error number for a runner's status: 0 for success, KEEP_ERROR when the
// current number is to stay.
inline constexpr int KEEP_ERROR = -1;
int Runner_Status_Error(Runner runner, int status);

// Runs a complete line with the runner's status mapping.  0, or -1 with
// SK2_errno set.
int Run_Packer(const Child_Env& env, Runner runner, const std::string& line);

// Checks the archive path and builds the unpack line for runner (see
// above).  0 with *line filled, or -1 with SK2_errno set.
int Build_Unpack_Line(Runner runner, const std::string& command, const std::string& archive,
                      std::string* line);

int Arc(const Child_Env& env, const char* line);
int Lzh(const Child_Env& env, const char* line);
int Zip(const Child_Env& env, const char* line);
int Zoo(const Child_Env& env, const char* line);
int Arj(const Child_Env& env, const char* line);

int UnArc(const Child_Env& env, const char* archive, const char* command);
int UnLzh(const Child_Env& env, const char* archive, const char* command);
int UnZip(const Child_Env& env, const char* archive, const char* command);
int UnZoo(const Child_Env& env, const char* archive, const char* command);
int UnArj(const Child_Env& env, const char* archive, const char* command);
