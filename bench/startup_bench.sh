#!/usr/bin/env bash
# What starting brinmoor-grade costs when it only answers --help or --version, against /bin/true
# (the least any program costs to start), and what a command that loads the engine costs: each a
# ratio of timings taken in this one run. Each round runs every command RUNS times one after another
# (spawn_times: no shell in between), the rounds alternate between the commands, and the medians
# are compared.
#   bench/startup_bench.sh [BUILD_DIR] [ROUNDS] [RUNS]
# With BRINMOOR_BENCH_SMOKE set: one round of a few runs, to show the script still works.
set -euo pipefail
build=${1:-build}
rounds=${2:-15}
runs=${3:-40}
if [ -n "${BRINMOOR_BENCH_SMOKE:-}" ]; then
    rounds=1 runs=3
fi
grade=$build/cli/brinmoor-grade
spawn=$build/bench/spawn_times
for program in "$grade" "$spawn"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done
examples=$(cd "$(dirname "$0")/.." && pwd)/examples

# The commands, by name; "engine" prints the scheme, which loads the engine and marks nothing.
declare -A command=(
    [true]="/bin/true"
    [help]="$grade --help"
    [version]="$grade --version"
    [engine]="$grade --print-scheme"
)
names=(true help version engine)
declare -A times
for ((r = 0; r < rounds; r++)); do
    for name in "${names[@]}"; do
        # shellcheck disable=SC2086  # the commands are words without spaces
        times[$name]+="$("$spawn" "$runs" ${command[$name]}) "
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base=$(printf '%s' "${times[true]}" | median)
echo "Start-up, medians of $rounds rounds of $runs runs (ms a run)"
printf '  /bin/true: %.3f ms\n' "$base"
report() {  # report NAME LABEL TARGET
    local m
    m=$(printf '%s' "${times[$1]}" | median)
    awk -v l="$2" -v m="$m" -v b="$base" -v t="$3" \
        'BEGIN { printf "  %s: %.3f ms = %.2f x /bin/true (target <= %s)\n", l, m, m / b, t }'
}
report help "brinmoor-grade --help" 3
report version "brinmoor-grade --version" 3
report engine "brinmoor-grade --print-scheme (loads the engine)" -
# The shared objects each starts (the dynamic loader's "calling init" lines; the program itself is not one).
inits() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'calling init:'; }
echo "  shared objects started: /bin/true $(inits /bin/true), --help $(inits $grade --help)," \
    "--version $(inits $grade --version), --print-scheme $(inits $grade --print-scheme)"
