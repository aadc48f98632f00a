// REPMAKE: exports the replies for one BBS as a QWK reply packet.
#include "export/repmake.h"

int main(int argc, char** argv) { return repmake::Repmake_Main(argc, argv); }
