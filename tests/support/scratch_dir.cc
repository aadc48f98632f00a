// Scratch directories for tests.
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/file.h"

namespace testing_support {

// Creates a uniquely named directory under /tmp, fills or empties it on request and deletes it on
// destruction; mkdtemp replaces the X's in place, so the template becomes the path.
Scratch_Dir::Scratch_Dir(const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

Scratch_Dir::~Scratch_Dir() {
  // Taking the error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool Scratch_Dir::write(const std::string& name, const std::string& text) const {
  return platform::write_file_atomic(path_ + "/" + name, text.data(), text.size()) == 0;
}

void Scratch_Dir::clear() const {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(path_, ec)) std::filesystem::remove_all(e.path(), ec);
}

}  // namespace testing_support
