// Directories: create, change, current, list with DOS wildcard patterns, and
// the case-insensitive lookup of a DOS file name inside a directory.
//
// DOS names are matched without regard to case.  A pattern is split at its
// last dot into name and extension parts; '*' matches the rest of a part, '?'
// one character (or nothing at the end of a part).  "*.*" and the
// 11-character all-files pattern "???????????" match every file.
// Calls return 0 or the errno value of the failure.
#pragma once

#include <string>
#include <vector>

namespace platform {

// True when name (a bare file name) matches the DOS pattern.
bool dos_match(const std::string& pattern, const std::string& name);

// Names of the regular files in dir that match pattern, sorted by name.
int list_files(const std::string& dir, const std::string& pattern, std::vector<std::string>* out);

// Finds the entry of dir whose name equals name ignoring case; *out receives
// the full path (dir joined with the entry's real name).  ENOENT when absent.
int find_file_nocase(const std::string& dir, const std::string& name, std::string* out);

int make_directory(const std::string& path);
// 0 when this process may create and remove entries in the directory path
// (with its effective ids), or the errno value saying why not.
int directory_writable(const std::string& path);
int change_directory(const std::string& path);
int current_directory(std::string* out);
int remove_directory(const std::string& path);

// Joins a directory (with or without trailing '/') and a name.
std::string join_path(const std::string& dir, const std::string& name);
// The last component of a path (after the last '/'; DOS '\\' counts too).
std::string base_name(const std::string& path);

}  // namespace platform
