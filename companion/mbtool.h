// mbtool: the command-line companion of the mail base.  Reads BBSes,
// conferences, messages, news and bulletins; writes replies and new
// messages into "Your replies" for REPMAKE; sets the user's flags on
// messages; queues conference commands for the BBS; exports messages as an
// mbox file; checks and rebuilds the store files.
#pragma once

namespace companion {

int Mbtool_Main(int argc, char** argv);

}  // namespace companion
