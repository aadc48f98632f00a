#!/usr/bin/env bash
# Sets up the machine, builds the tools and imports the bundled example
# packet into a scratch home directory, then shows what it left there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAIL_TESTS=OFF
cmake --build build
home=$(mktemp -d /tmp/mailhome.XXXXXX)
cp examples/DEMO.QWK "$home/"
cd "$home"
SKIMBT="$home/" "$OLDPWD/build/PKTLOAD" "$home/DEMO.QWK" </dev/null || echo "PKTLOAD exit status $?"
echo "Scratch home: $home"
ls -l "$home"
[ -f "$home/SKIMBT.LOG" ] && cat "$home/SKIMBT.LOG"
# What landed: every conference of the BBS with its messages, read back
# through the mail-base library.
"$OLDPWD/build/mailbase_list" "$home"
# The mail base and the files library the import left behind, checked by
# the store checker.
for base in MAIL AREAS FILES KEYWORDS; do echo "== $base"; "$OLDPWD/build/storecheck" "$home/$base" || true; done
exit 0
