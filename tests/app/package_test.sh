#!/usr/bin/env bash
# The Debian package: built with CPack from the build folder ($1), unpacked into a
# temporary root, its files where Debian wants them, and the program it installs runs:
# its help, its manual page, and the demo head office.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/zabowin_*.deb)
# Outputs are read whole before they are searched: grep -q leaving early would make the
# writer die of SIGPIPE, and pipefail report that.
info=$(dpkg-deb --info "$deb")
grep -q 'Depends: .*libsqlite3' <<<"$info" || { echo "no dependency on libsqlite3"; exit 1; }
dpkg -x "$deb" "$work/root"
for f in usr/bin/zabowin usr/lib/zabowin/libzabohost.so usr/lib/zabowin/librevarevav_evov.so \
         usr/share/man/man1/zabowin.1 usr/share/bash-completion/completions/zabowin; do
  [ -e "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
zabowin="$work/root/usr/bin/zabowin"
version=$("$zabowin" --version) && grep -q '^zabowin ' <<<"$version" || { echo "the installed program does not run"; exit 1; }
entries=$("$zabowin" plugins) && grep -q 'exportvteW' <<<"$entries" || { echo "the installed program finds no module"; exit 1; }
grep -q '^\.TH ZABOWIN 1' "$work/root/usr/share/man/man1/zabowin.1" || { echo "no manual page"; exit 1; }
bash -n "$work/root/usr/share/bash-completion/completions/zabowin" || { echo "the completion is not bash"; exit 1; }
(cd "$work" && "$zabowin" demo >"$work/demo.log" 2>&1) || { tail -20 "$work/demo.log"; exit 1; }
echo "package ok: $(basename "$deb")"
