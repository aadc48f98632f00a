// Dialog texts that do not fit one window line.
#pragma once

#include <string>
#include <vector>

namespace ui {

// The text as lines of at most width characters, broken at blanks where
// possible (a word longer than width is cut).  A text that fits is one line.
std::vector<std::string> dialog_lines(const std::string& text, int width);

}  // namespace ui
