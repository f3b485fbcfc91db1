#!/usr/bin/env bash
# Installs what is missing, builds phomat and runs every test suite.
set -eu
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
echo "== configure and build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
echo "== run the tests"
ctest --test-dir build --output-on-failure -j "$jobs"
