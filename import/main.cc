// PKTLOAD: imports one QWK mail packet into the mail base.
int main() { return 0; }
