// Splitting and wildcard expansion of child command lines.
#include "archive/command_line.h"

#include "platform/dir.h"

// Cuts a command line into words and replaces wildcard words by file names. Splitting comes first,
// because expansion leaves word 0, the program, untouched. An empty line gives one empty word, not
// an empty list.
std::vector<std::string> Split_Command(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    size_t space = line.find(' ', start);
    if (space == std::string::npos) {
      words.push_back(line.substr(start));
      return words;
    }
    words.push_back(line.substr(start, space - start));
    start = space + 1;
  }
}

std::vector<std::string> Expand_Wildcards(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (i == 0 || w.find_first_of("*?") == std::string::npos) {
      out.push_back(w);
      continue;
    }
    size_t slash = w.rfind('/');
    std::string dir = slash == std::string::npos ? "" : w.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? w : w.substr(slash + 1);
    std::vector<std::string> names;
    if (pattern.find_first_of("*?") == std::string::npos ||
        platform::list_files(dir.empty() ? "." : dir, pattern, &names) != 0 || names.empty()) {
      out.push_back(w);
      continue;
    }
    for (const std::string& n : names) out.push_back(dir + n);
  }
  return out;
}
