// The build stamp shown on the title screen: "Compiled on Dec 06 1993 at
// 14:05:09" (three-letter English month, two-digit day, four-digit year;
// hours, minutes and seconds of the build).
#pragma once

#include <string>

std::string CompileTime_Text();
// The same from the compiler's __DATE__ ("Mmm dd yyyy", day blank-padded)
// and __TIME__ ("hh:mm:ss") texts.
std::string CompileTime_Text(const char* date, const char* time);
