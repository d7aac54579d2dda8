#!/usr/bin/env bash
# Builds zabowin and runs it with the given arguments; with none, runs the demo head office.
set -euo pipefail
cd "$(dirname "$0")"
# What the program needs to run: itself (with the host library and the desktop it links)
# and the plug-in module it loads. The tests, the benchmarks and the manual page are left
# to ./test.sh and the full build.
targets=(zabowin revarevav_evov)
./scripts/install-deps.sh
# The build speaks on standard error: standard output is zabowin's alone (--json).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target "${targets[@]}" >&2
if [ $# -eq 0 ]; then set -- demo; fi
exec build/zabowin "$@"
