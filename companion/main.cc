// mbtool: the command-line companion of the mail base.
#include "companion/mbtool.h"

int main(int argc, char** argv) { return companion::Mbtool_Main(argc, argv); }
