// Yes/no questions from the strings table.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ui/console.h"
#include "ui/dialog_text.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/settings.h"
#include "util/errors.h"

namespace {

// Asks a question from the strings table in a window and returns 1 for the yes key, 0 for any
// other accepted key. The text is filled in first, then broken into lines, and the longest line
// sets the window's place and width. When the window cannot be opened the key is still awaited,
// and a headless run also prints question and answer.
constexpr int kAnswerKeys = 84;  // "YyNn": yes key first, also the default

}  // namespace

int AskUser(int n, const char* fill) {
  const char* keys_text = Get_String(kAnswerKeys);
  std::string keys = keys_text && *keys_text ? keys_text : "YyNn";
  int yes = std::toupper(static_cast<unsigned char>(keys[0]));
  const char* q = Get_String(n);
  std::string text = q ? q : "";
  size_t dollar = text.find('$');
  // Only the first '$' is replaced; without fill it stays in the text.
  if (dollar != std::string::npos && fill) text.replace(dollar, 1, fill);

  // A question longer than a window line (a long file name put in) is
  // broken into lines; the window grows downwards.
  std::vector<std::string> lines = ui::dialog_lines(text, kit::vinfo.numcols - 7);
  int len = 0;
  for (const std::string& l : lines) len = std::max(len, static_cast<int>(l.size()));
  int rows = static_cast<int>(lines.size());
  // With 80 columns a line has at most 73 characters, which gives scol 3 and ecol 79, the last
  // column.
  int scol = std::max(2, (kit::vinfo.numcols - len) / 2);
  int ecol = scol + len + 3;
  if (Console_Headless()) Console_Message_Line("QUESTION: " + text);
  int attr = ui::window_text_attr(Kind_Question);
  bool open = Open_Window(10, scol, 13 + rows, ecol, 0, "QUESTION", attr, ui::window_border_attr(Kind_Question),
                          ui::window_title_attr(Kind_Question)) >= 0;
  if (open) {
    for (int i = 0; i < rows; ++i) kit::wprints(1 + i, 1, attr, lines[static_cast<size_t>(i)].c_str());
    int last = static_cast<int>(lines.back().size());
    kit::wgotoxy(rows, std::min(last + 1, kit::wcols() - 1));
    kit::showcur();
  }
  bool esc = kit::winfo.esc;
  // Esc is switched off for this wait only; the caller's setting is put back right after it.
  kit::winfo.esc = false;
  int key = kit::wgetchf(keys.c_str(), yes);
  kit::winfo.esc = esc;
  if (open) Close_Window();
  int answer = std::toupper(key) == yes ? 1 : 0;
  if (Console_Headless()) Console_Message_Line(answer ? "  answer: yes" : "  answer: no");
  return answer;
}
