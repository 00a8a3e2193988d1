# Shared by the kill tables (sourced): runs each kill case of a test binary on its own, a few at a time, and
# reports the cases that failed.

# kill_table_args TEST_BINARY [BUILD_FOLDER] [RUNS] [PARALLEL]: sets runs (10), parallel (4), binary (the test
# binary's path under the build folder, "build" by default) and out, a folder for the cases' output that is removed
# at exit; stops the table when the binary is not built.
kill_table_args() {
    local relative=$1
    runs=${3:-10}
    parallel=${4:-4}
    binary="${2:-build}/$relative"
    [[ -x $binary ]] || { echo "no test binary at $binary" >&2; exit 2; }
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
    export VALKO_DRY_RUN=1
    local source_root
    source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    export VALKO_FAKE_MACHINE=${VALKO_FAKE_MACHINE:-$source_root/tests/support/fake-machine.json}
}

# run_kill_cases BINARY FILTER OUT PARALLEL [GTEST-OPTION...]: one output file per case in OUT (named by the
# case, "/" as "_"), the case list in OUT/cases. False when the binary lists no case.
run_kill_cases() {
    local binary=$1 filter=$2 out=$3 parallel=$4
    shift 4
    "$binary" --gtest_list_tests --gtest_filter="$filter" |
        awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' >"$out/cases"
    [[ -s $out/cases ]] || return 1
    xargs -P "$parallel" -I{} sh -c 'binary=$1 case=$2 out=$3; shift 3
        "$binary" "$@" --gtest_filter="$case" >"$out/$(echo "$case" | tr / _).txt" 2>&1 || true' _ \
        "$binary" {} "$out" "$@" <"$out/cases"
}

# kill_case_file OUT CASE: the output file of a case.
kill_case_file() {
    echo "$1/$(echo "$2" | tr / _).txt"
}

# report_failed_kill_cases OUT PATTERN: prints the lines of each failed case that match PATTERN; false when a
# case failed.
report_failed_kill_cases() {
    local out=$1 pattern=$2 failed file
    failed=$(grep -l '^\[  FAILED  \]' "$out"/*.txt 2>/dev/null || true)
    [[ -z $failed ]] && return 0
    echo
    echo "failed cases:"
    for file in $failed; do
        echo "--- $(basename "$file" .txt)"
        grep -E "$pattern" "$file" | head -40
    done
    return 1
}
