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
        ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 >"$log" 2>&1
    local rc=$?
    grep -E 'tests passed|tests failed|Failed|\*\*\*' "$log" | tail -n 40
    local line
    line=$(grep -E '% tests passed' "$log" | tail -n 1)
    summary+=("$name: ${line:-no test summary} (exit $rc)")
    [[ $rc -ne 0 ]] && status=1
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build
run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DVEXLOR_SANITIZE=ON

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit $status
