#!/usr/bin/env bash
# The accounting export's days are on the disk before their file takes its final name: a
# power cut right after the rename must not leave a file whose days read as never
# exported. Traced with strace on a small SQLite head office: between the staging of the
# file (".tmp" renamed ".pub") and its publication (".pub" renamed to its final name),
# the database's write-ahead log is pushed to the disk.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset ZABOWIN_DB
z="$build/zabowin"
cd "$work"
"$z" -C office init >/dev/null
"$z" -C office demo-data --stores 2 --days 3 --tickets 5 --until 2010-06-30 >/dev/null 2>&1
mkdir out
# LeakSanitizer cannot run under ptrace (the sanitized build of the tests).
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
strace -f -y -e trace=fsync,fdatasync,rename,renameat,renameat2,pwrite64,write -o trace.txt \
  "$z" -C office export-accounting --from 2010-06-01 --to 2010-06-30 --dir out >/dev/null 2>&1
ls out/VTE*.CSV >/dev/null || { echo "no file published"; exit 1; }
# From the staging rename to the publishing rename: the commit writes its frames to the
# write-ahead log, and a sync of the log must follow the last of them.
verdict=$(awk '
  /rename.*\.tmp", ".*\.pub"/ { on = 1; next }
  !on { next }
  /write(64)?\([0-9]+<[^>]*zabowin\.db-wal>/ { written = 1; dirty = 1 }
  /sync\([0-9]+<[^>]*zabowin\.db-wal>/ { dirty = 0 }
  /rename.*\.pub", ".*\/VTE[0-9]+\.CSV"/ { print (!written ? "no commit" : dirty ? "not synced" : "synced"); exit }
' trace.txt)
[ "$verdict" = synced ] || {
  echo "the commit was not pushed to the disk before the file was published ($verdict):"
  grep -v 'LOG/' trace.txt | tail -40
  exit 1
}
echo "durable: the write-ahead log is synced after the commit's last write, before the publication"
