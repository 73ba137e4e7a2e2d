#!/usr/bin/env bash
# The test command's summary of a suite, fed what ctest writes for small
# projects of stand-in tests that pass, fail, or skip as a GoogleTest test
# skips (its reason after "Skipped", then "[  SKIPPED ]").
# Usage: suite_summary_test.sh <scripts/test.sh>
set -uo pipefail
script=$1
if ! grep -q '^suite_summary() {' "$script"; then
    echo "FAIL: $script has no suite_summary function to check"
    exit 1
fi
# shellcheck source=/dev/null
source "$script"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
errors=0

project=
new_project() {  # name
    project="$work/$1"
    mkdir -p "$project"
    echo 'cmake_minimum_required(VERSION 3.21)
project(stand_in NONE)
enable_testing()' >"$project/CMakeLists.txt"
}
stand_in() {  # name, pass | fail | skip | skip_traced, reason lines of a skip...
    local name=$1 kind=$2
    shift 2
    local out="$project/$name.txt"
    {
        echo "[ RUN      ] Stand.$name"
        if [[ $kind == skip* ]]; then
            echo "/src/stand_in_test.cpp:12: Skipped"
            printf '%s\n' "$@"
            [[ $kind == skip_traced ]] &&
                printf 'Google Test trace:\n/src/stand_in_test.cpp:10: case %s\n' "$name"
            echo "[  SKIPPED ] Stand.$name (0 ms)"
        else
            echo "[       OK ] Stand.$name (0 ms)"
        fi
    } >"$out"
    if [[ $kind == fail ]]; then
        echo "add_test(NAME $name COMMAND sh -c \"cat '$out'; exit 1\")" >>"$project/CMakeLists.txt"
    else
        echo "add_test(NAME $name COMMAND cat \"$out\")" >>"$project/CMakeLists.txt"
    fi
    printf 'set_tests_properties(%s PROPERTIES SKIP_REGULAR_EXPRESSION "%s")\n' "$name" \
        '\\[  SKIPPED \\]' >>"$project/CMakeLists.txt"
}
# Runs the project's tests as the test command does and checks the summary
# and whether it is green.
expect() {  # green | red, expected summary (lines)
    local want_status=$1 want=$2 rc got got_status
    cmake -S "$project" -B "$project/build" >"$project/configure.log" 2>&1 ||
        { echo "FAIL: ${project##*/}: configure"; cat "$project/configure.log"; errors=1; return; }
    ctest --test-dir "$project/build" --output-junit "$project/junit.xml" >"$project/ctest.log" 2>&1
    rc=$?
    if got=$(suite_summary "$project/junit.xml" "$rc"); then got_status=green; else got_status=red; fi
    if [[ $got != "$want" || $got_status != "$want_status" ]]; then
        printf 'FAIL: %s\n  expected (%s):\n%s\n  got (%s):\n%s\n' "${project##*/}" \
            "$want_status" "$want" "$got_status" "$got"
        errors=1
    fi
    if [[ $got_status == green && $got == *failed* ]]; then
        echo "FAIL: ${project##*/}: a green summary says \"failed\""
        errors=1
    fi
}

new_project all_pass
stand_in a pass
stand_in b pass
expect green "all 2 tests passed"

# One reason in two wordings and with a different file each time is one
# group; markup in a reason comes out as written.
new_project skips_grouped
stand_in p1 pass
stand_in p2 pass
stand_in s1 skip "shared data not found (meshes/ply/a.ply); run from a checkout with ../shared beside it"
stand_in s2 skip_traced \
    "shared data not found (meshes/off/b.off); run from a checkout with ../shared beside it"
stand_in s3 skip_traced "shared data not found (meshes/ply/c.ply)"
stand_in x1 skip "no X display"
stand_in x2 skip "no X display (run under xvfb-run)"
stand_in m1 skip "AddressSanitizer cannot run under an address-space limit;" \
    "the release build runs <this> & \"that\" test"
expect green "2 of 8 tests passed, 6 skipped
    3 skipped: shared data not found; run from a checkout with ../shared beside it
    2 skipped: no X display (run under xvfb-run)
    1 skipped: AddressSanitizer cannot run under an address-space limit; the release build runs <this> & \"that\" test"

new_project one_fails
stand_in ok pass
stand_in bad fail
stand_in gone skip "no /dev/full"
expect red "FAILED: 1 of 3 tests failed, 1 passed, 1 skipped
    1 skipped: no /dev/full"

new_project all_skipped
stand_in s1 skip "no X display"
stand_in s2 skip
expect red "FAILED: no test ran, 2 skipped
    1 skipped: no X display
    1 skipped: no reason given"

new_project no_tests
expect red "FAILED: no test ran (ctest found none, exit 0)"

got=$(suite_summary "$work/absent.xml" 8) && { echo "FAIL: no JUnit file is green"; errors=1; }
[[ $got == "FAILED: no test summary (exit 8)" ]] || { echo "FAIL: no JUnit file: $got"; errors=1; }

((errors == 0)) && echo "suite summaries as expected"
exit $errors
