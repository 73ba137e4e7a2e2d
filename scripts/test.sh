#!/usr/bin/env bash
# Builds Vexlor and runs the whole test suite twice: a warnings-as-errors
# build and an AddressSanitizer + UndefinedBehaviorSanitizer build.
# Usage: scripts/test.sh
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh || { echo "setup failed"; exit 1; }

jobs=$(nproc)
status=0
summary=()

run_suite() {  # name, cmake args...
    local name=$1; shift
    local dir="$root/build/$name"
    echo "=== $name: configure and build"
    if ! cmake -S "$root" -B "$dir" -DVEXLOR_WERROR=ON "$@" >"$dir.configure.log" 2>&1; then
        cat "$dir.configure.log"; summary+=("$name: configure FAILED"); status=1; return
    fi
    if ! cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
        grep -E -B2 -A8 'error|Error' "$dir.build.log" | head -n 120
        summary+=("$name: build FAILED"); status=1; return
    fi
    echo "=== $name: test"
    local log="$dir.ctest.log"
    # GUI tests need an X server: one Xvfb for the whole run.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 1200 >"$log" 2>&1
    local rc=$?
    grep -E 'tests passed|tests failed|Failed|\*\*\*' "$log" | tail -n 40
    local line
    line=$(grep -E '% tests passed' "$log" | tail -n 1)
    summary+=("$name: ${line:-no test summary} (exit $rc)")
    [[ $rc -ne 0 ]] && status=1
}

run_fuzz() {  # builds the mesh-reader fuzz target with clang and runs it ~2 minutes
    local dir="$root/build/fuzz"
    echo "=== fuzz: configure and build"
    mkdir -p "$dir"
    if ! cmake -S "$root" -B "$dir" -DVEXLOR_FUZZ=ON -DVEXLOR_BUILD_TESTS=OFF \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
            -DCMAKE_CXX_COMPILER=clang++ >"$dir.configure.log" 2>&1 ||
       ! cmake --build "$dir" --target read_mesh_fuzz -j "$jobs" >"$dir.build.log" 2>&1; then
        tail -n 40 "$dir.configure.log" "$dir.build.log"
        summary+=("fuzz: build FAILED"); status=1; return
    fi
    # Seeds: the fixtures, the regressions and the real meshes beside us.
    local corpus="$dir/corpus"
    rm -rf "$corpus" "$dir/artifacts"; mkdir -p "$corpus" "$dir/artifacts"
    cp "$root"/tests/fuzz/seeds/* "$corpus"/
    cp "$root"/tests/mesh/fuzz_regressions/* "$corpus"/ 2>/dev/null
    [[ -d "$root/../shared/data/meshes" ]] &&
        find "$root/../shared/data/meshes" -type f ! -name README.md -exec cp {} "$corpus"/ \;
    echo "=== fuzz: run"
    local log="$dir.run.log"
    (cd "$dir" && ./tests/fuzz/read_mesh_fuzz -fork=4 -max_total_time=120 -rss_limit_mb=2048 \
        -max_len=65536 -timeout=10 -artifact_prefix="$dir/artifacts/" "$corpus") >"$log" 2>&1
    local rc=$?
    local runs
    runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    if [[ $rc -ne 0 ]] || ls "$dir"/artifacts/* >/dev/null 2>&1; then
        grep -E 'ERROR|SUMMARY|artifact' "$log" | head -n 20
        summary+=("fuzz: FAILED after ${runs:-0} executions (exit $rc); inputs in $dir/artifacts")
        status=1
    else
        summary+=("fuzz: ${runs:-0} executions clean in 120 s (4 workers)")
    fi
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build
run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# -O1 keeps the sanitizers' reports exact and makes the end-to-end random
# experiment (100 trials of two alignments) take minutes instead of half an
# hour.  At -O1 g++ 12 sees uninitialised members inside libstdc++'s regex
# that are not there; the release suite keeps that warning as an error.
run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DVEXLOR_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1 -Wno-maybe-uninitialized"
run_fuzz

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit $status
