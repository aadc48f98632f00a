// Yes/no questions from the strings table.
#include <algorithm>
#include <cctype>
#include <string>

#include "mailbase/errors.h"
#include "ui/console.h"
#include "ui/dialogs.h"
#include "ui/kit.h"
#include "ui/settings.h"

namespace {

constexpr int kAnswerKeys = 84;  // "YyNn": yes key first, also the default

}  // namespace

int AskUser(int n, const char* fill) {
  const char* keys_text = Get_String(kAnswerKeys);
  std::string keys = keys_text && *keys_text ? keys_text : "YyNn";
  int yes = std::toupper(static_cast<unsigned char>(keys[0]));
  const char* q = Get_String(n);
  std::string text = q ? q : "";
  size_t dollar = text.find('$');
  if (dollar != std::string::npos && fill) text.replace(dollar, 1, fill);

  int len = static_cast<int>(text.size());
  int scol = std::max(2, (kit::vinfo.numcols - len) / 2);
  int ecol = scol + len + 3;
  if (Console_Headless()) Console_Message_Line("QUESTION: " + text);
  int attr = ui::window_text_attr(Kind_Question);
  bool open = Open_Window(10, scol, 14, ecol, 0, "QUESTION", attr, ui::window_border_attr(Kind_Question),
                          ui::window_title_attr(Kind_Question)) >= 0;
  if (open) {
    kit::wprints(1, 1, attr, text.c_str());
    kit::wgotoxy(1, std::min(len + 1, kit::wcols() - 1));
    kit::showcur();
  }
  bool esc = kit::winfo.esc;
  kit::winfo.esc = false;
  int key = kit::wgetchf(keys.c_str(), yes);
  kit::winfo.esc = esc;
  if (open) Close_Window();
  int answer = std::toupper(key) == yes ? 1 : 0;
  if (Console_Headless()) Console_Message_Line(answer ? "  answer: yes" : "  answer: no");
  return answer;
}
