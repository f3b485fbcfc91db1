#!/usr/bin/env bash
# A machine with only the build dependencies: GoogleTest and Google Benchmark
# hidden. The configure must pass without a warning, say that the unit tests
# are skipped, and the build must give the loadable package. BUILD_TESTING=OFF
# must register no test at all.
set -eu
source=${1:?usage: build_without_gtest_test.sh SOURCE_DIR SCRATCH_DIR CXX}
scratch=${2:?}
cxx=${3:?}
rm -rf "$scratch"
mkdir -p "$scratch"
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

fail() { echo "$*" >&2; exit 1; }

cmake -S "$source" -B "$scratch/tests-on" -DCMAKE_CXX_COMPILER="$cxx" "${hidden[@]}" \
    >"$scratch/configure.out" 2>"$scratch/configure.err" ||
    fail "configure failed:$(printf '\n'; cat "$scratch/configure.err")"
if grep -q 'CMake Warning' "$scratch/configure.err"; then
    fail "configure warned:$(printf '\n'; cat "$scratch/configure.err")"
fi
grep -q 'unit tests are skipped' "$scratch/configure.out" ||
    fail "configure did not say that the unit tests are skipped"
cmake --build "$scratch/tests-on" -j 4 >"$scratch/build.out" 2>&1 ||
    fail "build failed:$(printf '\n'; tail -n 40 "$scratch/build.out")"
for f in libphomat.so pkgIndex.tcl; do
    [ -f "$scratch/tests-on/$f" ] || fail "the build made no $f"
done
[ ! -e "$scratch/tests-on/tests/phomat_unit_tests" ] || fail "the unit tests were built without GoogleTest"
got=$(echo 'puts [package require phomat]' | env -u TCLLIBPATH TCLLIBPATH="$scratch/tests-on" tclsh8.6)
[ "$got" = 0.1 ] || fail "package require phomat in the scratch build gave: $got"

cmake -S "$source" -B "$scratch/tests-off" -DCMAKE_CXX_COMPILER="$cxx" -DBUILD_TESTING=OFF "${hidden[@]}" \
    >/dev/null 2>"$scratch/configure-off.err" ||
    fail "configure with BUILD_TESTING=OFF failed:$(printf '\n'; cat "$scratch/configure-off.err")"
listed=$(ctest --test-dir "$scratch/tests-off" -N | grep -c '^ *Test *#' || true)
[ "$listed" -eq 0 ] || fail "BUILD_TESTING=OFF still registers $listed tests"

rm -rf "$scratch"
echo "a build without GoogleTest gives libphomat.so and pkgIndex.tcl; BUILD_TESTING=OFF registers no test"
