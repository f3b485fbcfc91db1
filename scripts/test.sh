#!/usr/bin/env bash
# Installs what is missing, builds phomat and runs every test suite: the
# Release build (build/), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and a bounded libFuzzer run of the
# pipeline with clang (build-fuzz/) where clang's fuzzer runtime is available.
# Every stage runs even when an earlier one failed; the exit status is
# non-zero when any failed.
set -u
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh test || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
passed=0
failed=0
skipped=0
failures=()

# stage NAME COMMAND...: runs one stage, counts its outcome and says how long
# it took.
stage() {
    local name=$1 start=$SECONDS
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "== $name: passed in $((SECONDS - start)) s"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "== $name: FAILED after $((SECONDS - start)) s"
    fi
}

release() {
    echo "== configure and build (build/)"
    # The demo may have configured build/ without the tests; turn them on.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPHOMAT_TESTS=ON -DPHOMAT_BENCH=ON &&
        cmake --build build -j "$jobs" &&
        echo "== run the tests" &&
        ctest --test-dir build --output-on-failure -j "$jobs"
}

sanitize() {
    echo "== configure and build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHOMAT_SANITIZE=ON -DPHOMAT_BENCH=OFF &&
        cmake --build build-asan -j "$jobs" &&
        echo "== run the tests under the sanitizers" &&
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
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

fuzz() {
    echo "== configure and build the fuzz target with clang (build-fuzz/)"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHOMAT_FUZZ=ON \
        -DPHOMAT_BENCH=OFF &&
        cmake --build build-fuzz -j "$jobs" --target pipeline_fuzz &&
        echo "== fuzz the pipeline (seed corpus, then a bounded run)" &&
        ctest --test-dir build-fuzz --output-on-failure -R '^pipeline_fuzz'
}

stage release release
stage sanitize sanitize
if fuzz_toolchain; then
    stage fuzz fuzz
else
    echo "== SKIPPED the fuzz target: clang++ with libFuzzer is not available" \
        "(Debian: apt-get install clang libclang-rt-14-dev)"
    skipped=$((skipped + 1))
fi

echo "== summary"
if [ "$failed" -ne 0 ]; then
    echo "failed stages: ${failures[*]}"
fi
echo "stages: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
