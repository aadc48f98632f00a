// Command lines of child programs as DOS built them: the line is cut into
// words at every single space, and words holding '*' or '?' are replaced by
// the names of the regular files they match, the DOS way.
//
//   "zip -jq /up/X.REP *.*"  ->  zip | -jq | /up/X.REP | A.MSG | B.TXT ...
//   "arj  e"                 ->  arj | "" | e        (two spaces: empty word)
//   "zip x *.NDX"            ->  "*.NDX" stays as it is when nothing matches
#pragma once

#include <string>
#include <vector>

// Longest line a child program is given (DOS command tail), and the longest
// command Spawn takes before and after its template variables.
inline constexpr size_t MAX_CHILD_LINE = 127;
inline constexpr size_t MAX_SPAWN_COMMAND = 255;
// Most words a line may have.
inline constexpr size_t MAX_CHILD_WORDS = 19;

// Cuts line at every space; two spaces in a row give an empty word.
std::vector<std::string> Split_Command(const std::string& line);

// Replaces every word after the first (the program) that holds '*' or '?'
// by the sorted names of the regular files it matches, case-insensitively
// with DOS rules ("*.*" is every regular file).  A word with a directory
// part ("sub/*.TXT") matches inside that directory, relative to the current
// one, and its results keep the directory part.  A word that matches
// nothing stays as it is.
std::vector<std::string> Expand_Wildcards(const std::vector<std::string>& words);
