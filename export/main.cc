// REPMAKE: exports the replies for one BBS as a QWK reply packet.
int main() { return 0; }
