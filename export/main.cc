// REPMAKE: exports the replies for one BBS as a QWK reply packet.  The
// export itself is not part of this build yet: the program shows its usage
// and otherwise says plainly that it cannot export.
#include <cstdio>

int main(int argc, char** argv) {
  bool have_id = false;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && argv[i][0] != '/') have_id = true;
  }
  if (!have_id) {
    std::puts("Usage: REPMAKE [-options] bbs_identifier");
    std::puts("       options: -b .. Use BIOS video writes");
    std::puts("       options: -d .. Delete the existing reply packet if found");
    std::puts("       options: -m .. Map colors to monochrome");
    return 1;
  }
  std::fputs("REPMAKE: reply export is not available in this build\n", stderr);
  return 1;
}
