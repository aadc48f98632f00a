// Screen keeping around child programs over the console's saved-screen
// services; see child_screen.h.
#include "archive/child_screen.h"

#include "platform/dir.h"
#include "ui/console.h"
#include "ui/kit.h"

namespace {

// Makes dir current for its lifetime (created if missing; "" leaves the
// current directory as it is), then goes back.
class In_Directory {
 public:
  explicit In_Directory(const std::string& dir) {
    if (dir.empty()) return;
    if (platform::current_directory(&back_) != 0) {
      failed_ = true;
      return;
    }
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    platform::make_directory(path);
    failed_ = platform::change_directory(path) != 0;
    moved_ = !failed_;
  }
  ~In_Directory() {
    if (moved_) platform::change_directory(back_);
  }
  In_Directory(const In_Directory&) = delete;
  In_Directory& operator=(const In_Directory&) = delete;
  bool failed() const { return failed_; }

 private:
  std::string back_;
  bool moved_ = false;
  bool failed_ = false;
};

}  // namespace

int Child_Screen::save(const std::string& temp_directory, bool clear) {
  {
    In_Directory temp(temp_directory);
    if (temp.failed() || SaveScreen(&info_, "") != 0) return -1;
  }
  saved_ = true;
  temp_directory_ = temp_directory;
  if (clear) {
    kit::cclrscrn(0);
    kit::showcur();
  }
  Console_Suspend();
  return 0;
}

void Child_Screen::restore() {
  if (!saved_) return;
  saved_ = false;
  Console_Resume();
  kit::hidecur();
  In_Directory temp(temp_directory_);
  RestoreScreen(&info_, "");
}
