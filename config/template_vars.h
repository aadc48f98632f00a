// Template variables in configured command lines ("@DATE@", "@SKDIR@", ...),
// replaced by their values just before a command runs.
//
// Variables, in the order they are processed:
//   @DAY@ weekday name        @DATE@ today's date      @TIME@ time (12-hour)
//   @SKDIR@ home directory    @TOFIRST@ @TOLAST@ @FROMFIRST@ @FROMLAST@
//   @CONFNAME@ @CONFNUM@ @BBSID@ (the globals below)
// Names are found whatever their case, and the case they are written in
// sets the case of the value: second letter upper case -> value in capitals;
// else first letter upper case -> value with a capital first letter; else
// the value in lower case.  A change of case stays for the later occurrences
// of the same variable.  The home directory is a path and keeps its case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Values of the message and conference variables.  The packet tools never
// fill them: their variables expand to empty text and @CONFNUM@ to 0.
extern char ToFirst[46];
extern char ToLast[46];
extern char FromFirst[46];
extern char FromLast[46];
extern char ConfName[21];
extern int16_t ConfNumber;
extern char BBSID[9];

// Replaces every variable in text.
void ProcessVars(std::string& text);
// In a buffer of size bytes; false (text untouched) when the result would
// not fit.
bool ProcessVars(char* text, size_t size);
