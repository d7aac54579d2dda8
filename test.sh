#!/usr/bin/env bash
# Builds everything and runs every test with CTest, then the tests of the records again
# with the records on a throwaway PostgreSQL server; exits with the first failure's status.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
(cd build && ctest --output-on-failure -j "$(nproc)")
./scripts/test-postgresql.sh build
