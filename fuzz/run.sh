#!/usr/bin/env bash
# Fuzzes the import's line splitter and line handling for SECONDS seconds (default 600)
# with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer. Finds go to
# fuzz/findings/; the seed corpus is fuzz/corpus/ (new inputs are kept in a copy).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
./scripts/install-deps.sh clang libfuzzer-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DZABO_FUZZ=ON \
  >/dev/null
cmake --build build-fuzz --target import_fuzz
mkdir -p build-fuzz/corpus fuzz/findings
cp -n fuzz/corpus/* build-fuzz/corpus/ 2>/dev/null || true
# The target works in a head office of its own (its current folder): every path given to
# libFuzzer is absolute.
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
  build-fuzz/import_fuzz -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$PWD/fuzz/findings/" \
  -print_final_stats=1 "$PWD/build-fuzz/corpus"
