#!/usr/bin/env bash
# Installs what is missing, builds phomat and runs every test suite: the
# Release build (build/), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and a bounded libFuzzer run of the
# pipeline with clang (build-fuzz/) where clang's fuzzer runtime is available.
# Last, where its packages can be had, a cross build for arm64 (build-arm64/)
# whose tests run under qemu.
# Every stage runs even when an earlier one failed; the exit status is
# non-zero when any failed.
set -u
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh test || exit 1
# CMake's own variable sets the parallel jobs of the builds and the tests.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
passed=0
failed=0
skipped=0
failures=()

# stage PRESET WHAT: configures, builds and tests one preset of
# CMakePresets.json (which holds the flags and the build directory of each),
# counts its outcome and says how long it took.
stage() {
    local preset=$1 start=$SECONDS
    echo "== $2"
    if cmake --preset "$preset" >/dev/null &&
        cmake --build --preset "$preset" -j "$jobs" &&
        echo "== run the tests of $preset" &&
        ctest --preset "$preset" -j "$jobs"; then
        passed=$((passed + 1))
        echo "== $preset: passed in $((SECONDS - start)) s"
    else
        failed=$((failed + 1))
        failures+=("$preset")
        echo "== $preset: FAILED after $((SECONDS - start)) s"
    fi
}

# True when clang can build and link a libFuzzer program here.
fuzz_toolchain() {
    command -v clang++ >/dev/null 2>&1 || return 1
    local dir
    dir=$(mktemp -d)
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$dir/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1
    local status=$?
    rm -rf "$dir"
    return $status
}

# True when the arm64 stage can run here: its packages are installed (as root
# ensure-deps.sh installs them) and qemu runs an arm64 program. Says what is
# missing otherwise.
arm64_toolchain() {
    if ! scripts/ensure-deps.sh arm64; then
        arm64_missing="the packages above (as root: scripts/ensure-deps.sh arm64)"
        return 1
    fi
    local dir status
    dir=$(mktemp -d)
    printf '%s\n' '#include <cstdio>' 'int main() { std::puts("ok"); }' >"$dir/probe.cpp"
    aarch64-linux-gnu-g++ "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1 &&
        [ "$(qemu-aarch64-static "$dir/probe" 2>/dev/null)" = ok ]
    status=$?
    rm -rf "$dir"
    arm64_missing="qemu-aarch64-static does not run an arm64 program here"
    return $status
}

stage release "configure, build and test the Release build (build/)"
stage sanitize "the same with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
if fuzz_toolchain; then
    stage fuzz "the fuzz target with clang: seed corpus, then a bounded run (build-fuzz/)"
else
    echo "== SKIPPED the fuzz target: clang++ with libFuzzer is not available" \
        "(Debian: apt-get install clang libclang-rt-dev)"
    skipped=$((skipped + 1))
fi
# After the release stage: the arm64 results are compared with its library.
if arm64_toolchain; then
    stage arm64 "the arm64 cross build, its tests under qemu and its results against build/'s (build-arm64/)"
else
    echo "== SKIPPED the arm64 stage: $arm64_missing"
    skipped=$((skipped + 1))
fi

echo "== summary"
if [ "$failed" -ne 0 ]; then
    echo "failed stages: ${failures[*]}"
fi
echo "stages: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
