#!/usr/bin/env bash
# Checks the formatting of every source, builds Vexlor and runs the whole
# test suite twice, a warnings-as-errors build and an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and fuzzes the mesh readers for two
# minutes while the suites run.
# Usage: scripts/test.sh
set -uo pipefail

# What a suite came to, from ctest's JUnit file and exit status: a line with
# how many tests passed and how many were skipped, then each reason for a
# skip once with the number of tests it kept from running.  Details in
# parentheses without a blank (a file, a name) are left out, and reasons that
# say the same before their first "(" or ";" are one, shown in their longest
# wording.  False when the suite is red: a test failed, ctest did not end
# well, or no test ran at all.
suite_summary() {  # JUnit file, ctest's exit status
    local junit=$1 rc=$2
    if [[ ! -s $junit ]]; then
        echo "FAILED: no test summary (exit $rc)"
        return 1
    fi
    awk -v rc="$rc" '
        function attr(name) {
            if (!match($0, name "=\"[^\"]*\"")) return ""
            return substr($0, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
        }
        function unescape(s) {
            gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
            gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
            return s
        }
        function skip(reason,   shown, key) {
            skipped++
            shown = reason
            gsub(/ *\([^ ()]*\)/, "", shown)
            sub(/^ +/, "", shown); sub(/ +$/, "", shown)
            if (shown == "") shown = "no reason given"
            key = shown
            sub(/ *[(;].*$/, "", key)
            if (!(key in count)) keys[++nkeys] = key
            count[key]++
            if (length(shown) > length(wording[key])) wording[key] = shown
        }
        /<testcase / { status = attr("status"); message = ""; reason = ""; out = 0; inreason = 0; done = 0 }
        /<skipped / { message = unescape(attr("message")) }
        /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
        # The reason ends where the traces of the test (SCOPED_TRACE) begin.
        out && (/^\[  SKIPPED \]/ || /^Google Test trace:$/) { inreason = 0; done = 1 }
        out && inreason { line = unescape($0); sub(/<\/system-out>.*/, "", line); reason = reason (reason == "" ? "" : " ") line }
        out && !done && /: Skipped$/ { inreason = 1 }
        /<\/testcase>/ {
            tests++
            if (status == "run") passed++
            else if (status == "disabled") skip("disabled")
            else if (status == "notrun" && message ~ /^SKIP_/) skip(reason)
            else failed++
        }
        END {
            if (tests == 0) { print "FAILED: no test ran (ctest found none, exit " rc ")"; exit 1 }
            red = failed > 0 || passed == 0 || rc != 0
            if (failed > 0) line = "FAILED: " failed " of " tests " tests failed, " passed + 0 " passed"
            else if (passed == 0) line = "FAILED: no test ran"
            else if (skipped == 0) line = "all " passed " tests passed"
            else line = passed " of " tests " tests passed"
            if (skipped > 0) line = line ", " skipped " skipped"
            if (rc != 0 && failed == 0) line = (passed == 0 ? line : "FAILED: " line) " (ctest ended with status " rc ")"
            print line
            # Most frequent first; ties in the order met.
            for (n = 1; n <= nkeys; n++) {
                best = 0
                for (k = 1; k <= nkeys; k++)
                    if (!(k in listed) && (best == 0 || count[keys[k]] > count[keys[best]])) best = k
                print "    " count[keys[best]] " skipped: " wording[keys[best]]
                listed[best] = 1
            }
            exit red
        }' "$junit"
}

# Sourced (by its test): the functions above, nothing run.
[[ ${BASH_SOURCE[0]} == "$0" ]] || return 0
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh || { echo "setup failed"; exit 1; }

jobs=$(nproc)
fuzz_seconds=120
status=0
declare -A result  # a line for the summary, by stage
started=$SECONDS

took() {  # seconds since $1, for people
    local s=$((SECONDS - $1))
    if ((s < 60)); then echo "$s s"; else printf '%d min %02d s\n' $((s / 60)) $((s % 60)); fi
}

build() {  # name, target, cmake args...; false when it did not build
    local name=$1 target=$2; shift 2
    local dir="$root/build/$name" t=$SECONDS
    echo "=== $name: configure and build"
    if ! cmake -S "$root" -B "$dir" "$@" >"$dir.configure.log" 2>&1; then
        tail -n 40 "$dir.configure.log"
        result[$name]="configure FAILED (see $dir.configure.log)"; status=1; return 1
    fi
    if ! cmake --build "$dir" --target "$target" -j "$jobs" >"$dir.build.log" 2>&1; then
        # The compiler's messages without the progress lines of the other jobs.
        grep -v -E '^\[ *[0-9]+%\]' "$dir.build.log" | grep -E -B2 -A8 'error|Error' | head -n 120
        result[$name]="build FAILED (see $dir.build.log)"; status=1; return 1
    fi
    echo "    built in $(took $t)"
}

# Each failing test's status line and output (ctest prints a test's output
# right after its status line), then ctest's list of them.
failures() {  # ctest log
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { shown = 0; show = $0 !~ /[.]( +Passed|\*\*\*Skipped) +[0-9.]+ sec$/ }
         /^ +Start +[0-9]+: / || /^[0-9]+% tests passed/ { show = 0 }
         show && shown++ < 150 { print }
         show && shown == 150 { print "    ... (the rest is in the log)" }' "$1"
    sed -n '/^The following tests FAILED:/,$p' "$1"
}

declare -A suite_pid suite_started
suite_start() {  # name, display: starts build/<name>'s tests in the background
    local name=$1 display=$2
    # GUI tests need an X server: one Xvfb for each suite, the two looking
    # for a free display from numbers apart so that they do not take the
    # same, each with its authority file in the build folder.  A session of
    # its own, so that an interrupt can end it whole.
    # The JUnit file keeps each test's output, skipped ones too: the reasons
    # for the skips come from there.
    rm -f "$root/build/$name.junit.xml"
    setsid xvfb-run -a -n "$display" -f "$root/build/$name.Xauthority" \
        -s "-screen 0 1280x1024x24" ctest --test-dir "$root/build/$name" -j "$jobs" \
        --output-on-failure --timeout 1200 --output-junit "$root/build/$name.junit.xml" \
        >"$root/build/$name.ctest.log" 2>&1 &
    suite_pid[$name]=$!
    suite_started[$name]=$SECONDS
}

suite_finish() {  # name: waits for build/<name>'s tests and reports them
    local name=$1 log="$root/build/$1.ctest.log"
    wait "${suite_pid[$name]}"
    local rc=$?
    unset "suite_pid[$name]"
    echo "=== $name: test"
    # A green suite says so without the word "failed" in it.
    if ! result[$name]=$(suite_summary "$root/build/$name.junit.xml" "$rc"); then
        status=1
        if grep -q -E '^[0-9]+% tests passed' "$log"; then failures "$log"; else tail -n 40 "$log"; fi
        echo "    (whole output in $log)"
    fi
    # The reasons for skips once, in the summary.
    echo "    ${result[$name]%%$'\n'*} in $(took "${suite_started[$name]}")"
}

fuzz_dir="$root/build/fuzz"
fuzz_pid=
fuzz_start() {  # runs the mesh-reader fuzz target in the background
    local dir=$fuzz_dir
    build fuzz read_mesh_fuzz -DVEXLOR_FUZZ=ON -DVEXLOR_BUILD_TESTS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ || return
    # Seeds: the fixtures, the regressions and the real meshes beside us.
    local corpus="$dir/corpus"
    rm -rf "$corpus" "$dir/artifacts"; mkdir -p "$corpus" "$dir/artifacts"
    cp "$root"/tests/fuzz/seeds/* "$corpus"/
    cp "$root"/tests/mesh/fuzz_regressions/* "$corpus"/ 2>/dev/null
    [[ -d "$root/../shared/data/meshes" ]] &&
        find "$root/../shared/data/meshes" -type f ! -name README.md -exec cp {} "$corpus"/ \;
    echo "=== fuzz: run for $fuzz_seconds s beside the suites"
    (cd "$dir" && exec setsid ./tests/fuzz/read_mesh_fuzz -fork=4 -max_total_time=$fuzz_seconds \
        -rss_limit_mb=2048 -max_len=65536 -timeout=10 -artifact_prefix="$dir/artifacts/" \
        "$corpus") >"$dir.run.log" 2>&1 &
    fuzz_pid=$!
}

fuzz_finish() {
    [[ -n $fuzz_pid ]] || return
    local dir=$fuzz_dir log="$fuzz_dir.run.log"
    echo "=== fuzz: result"
    wait "$fuzz_pid"
    local rc=$?
    fuzz_pid=
    local runs
    runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    if [[ $rc -ne 0 ]] || ls "$dir"/artifacts/* >/dev/null 2>&1; then
        grep -E 'ERROR|SUMMARY|artifact' "$log" | head -n 20
        result[fuzz]="FAILED after ${runs:-0} executions (exit $rc); inputs in $dir/artifacts"
        status=1
    else
        result[fuzz]="${runs:-0} executions clean in $fuzz_seconds s (4 workers)"
    fi
    echo "    ${result[fuzz]}"
}
stop() {  # ends what runs in the background
    local p
    for p in "${suite_pid[@]}" $fuzz_pid; do kill -- "-$p" 2>/dev/null; done
}
trap 'stop; exit 130' INT TERM

check_format() {  # every source as .clang-format has it
    local t=$SECONDS sources out
    echo "=== format: check"
    mapfile -t sources < <(find mesh align panel platform app filters tests bench -type f \
        \( -name '*.cpp' -o -name '*.h' \) | sort)
    out=$(printf '%s\0' "${sources[@]}" | xargs -0 clang-format --dry-run --Werror 2>&1)
    if [[ -n $out ]]; then
        local differ
        differ=$(grep -oE '^[^: ]+\.(cpp|h):' <<<"$out" | tr -d ':' | sort -u)
        echo "    these sources differ from .clang-format (clang-format -i formats them):"
        sed 's/^/      /' <<<"$differ"
        result[format]="FAILED: $(wc -l <<<"$differ") of ${#sources[@]} sources differ from .clang-format"
        status=1
    else
        result[format]="${#sources[@]} sources as .clang-format has them"
    fi
    echo "    ${result[format]} ($(took $t))"
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build
check_format
suites=()
build release all -DVEXLOR_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo && suites+=(release)
# -O1 keeps the sanitizers' reports exact; at -O0 their suite takes well
# over twice as long (the 100 trials of the end-to-end random experiment
# alone some four minutes).  At -O1 g++ 12 sees uninitialised members inside
# libstdc++'s regex that are not there; the release suite keeps that
# warning as an error.
build sanitize all -DVEXLOR_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DVEXLOR_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1 -Wno-maybe-uninitialized" && suites+=(sanitize)
# The suites and the fuzzer side by side: the suites spend most of their
# time on the GUI tests, which run one at a time, and the fuzzer keeps four
# cores busy.
fuzz_start
display=90
for s in "${suites[@]}"; do suite_start "$s" $display; display=$((display + 10)); done
if [[ ${#suites[@]} -gt 0 ]]; then
    names=$(printf '%s and ' "${suites[@]}")
    echo "=== ${names% and }: test, side by side"
fi
for s in "${suites[@]}"; do suite_finish "$s"; done
fuzz_finish

echo
echo "=== summary"
for stage in format release sanitize fuzz; do
    [[ -n ${result[$stage]:-} ]] && echo "$stage: ${result[$stage]}"
done
echo "total: $(took $started)"
exit $status
