// A fresh directory under /tmp for one test, removed with everything in it
// when the object goes.
#pragma once

#include <string>

namespace testing_support {

class Scratch_Dir {
 public:
  explicit Scratch_Dir(const char* prefix = "mailtest");
  ~Scratch_Dir();
  Scratch_Dir(const Scratch_Dir&) = delete;
  Scratch_Dir& operator=(const Scratch_Dir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file (name relative to the directory); false on failure.
  bool write(const std::string& name, const std::string& text) const;
  // Empties the directory again.
  void clear() const;

 private:
  std::string path_;
};

}  // namespace testing_support
