// PKTLOAD: imports one QWK mail packet into the mail base.
#include "import/pktload.h"

int main(int argc, char** argv) { return import::Pktload_Main(argc, argv); }
