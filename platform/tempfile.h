// Unique temporary files in a given directory.
#pragma once

#include <string>

namespace platform {

// Creates a new, empty file named prefix + 6 unique characters + suffix in
// dir (which ends with '/', or is empty for the current directory); *name
// receives the bare name.  Returns 0 or the errno value.
int create_temp_file(const std::string& dir, const std::string& prefix, const std::string& suffix,
                     std::string* name);

}  // namespace platform
