// Strings table and error number for the console tests, used only while the
// mail-base library does not provide them (weak: the real ones win).
#include "mailbase/errors.h"

__attribute__((weak)) int16_t SK2_errno = 0;

__attribute__((weak)) const char* Get_String(int n) {
  switch (n) {
    case 5: return "Access denied";
    case 84: return "YyNn";
    case 122: return "Reply Packet found! Do you want to DELETE this Reply Packet? [Y/N]";
    default: return "";
  }
}
