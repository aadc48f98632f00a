// Line breaking of dialog texts.
#include "ui/dialog_text.h"

namespace ui {

// Breaks at the last blank up to position width and drops it: "aaa bbb" at width 3 gives "aaa" and
// "bbb", and an empty text gives one empty line.
std::vector<std::string> dialog_lines(const std::string& text, int width) {
  std::vector<std::string> out;
  if (width < 1) width = 1;
  size_t w = static_cast<size_t>(width);
  std::string rest = text;
  while (rest.size() > w) {
    size_t cut = rest.rfind(' ', w);
    if (cut == std::string::npos || cut == 0) {
      out.push_back(rest.substr(0, w));
      rest = rest.substr(w);
    } else {
      out.push_back(rest.substr(0, cut));
      rest = rest.substr(cut + 1);
    }
  }
  out.push_back(rest);
  return out;
}

}  // namespace ui
