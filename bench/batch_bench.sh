#!/usr/bin/env bash
# Whole-process marking against the floor program (grading_floor) over the same essays, every
# figure a ratio of two timings taken in this one run:
#   - brinmoor-grade --jobs 1 over 200 essays against one floor process, both pinned to one CPU;
#   - brinmoor-grade with its default jobs over 250 essays against one floor process per CPU
#     in parallel, both on every CPU this script may use;
#   - brinmoor-grade with its default jobs over the 200 essays against one floor process with a
#     thread per CPU (what a marker on every core could at best do in one process).
# Each side runs ROUNDS times, alternating, and the medians are compared.
#   bench/batch_bench.sh [BUILD_DIR] [ROUNDS]
# With BRINMOOR_BENCH_SMOKE set: a handful of essays, one round, to show the script still works.
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
one=200 all=250
if [ -n "${BRINMOOR_BENCH_SMOKE:-}" ]; then
    one=3 all=4 rounds=1
fi
grade=$build/cli/brinmoor-grade
floor=$build/bench/grading_floor
for program in "$grade" "$floor" "$build/bench/essay_files"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/essay_files" "$work/one" $one
"$build/bench/essay_files" "$work/all" $all
mapfile -t essays_one < <(ls "$work"/one/*.docx)
mapfile -t essays_all < <(ls "$work"/all/*.docx)

cpus=$(nproc)
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')  # the first CPU allowed

# Seconds taken by a command, its output discarded.
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'
}

# One floor process per CPU, the files dealt out in turn.
floor_parallel() {
    local i pids=()
    for ((i = 0; i < cpus; i++)); do
        local share=()
        local j
        for ((j = i; j < ${#essays_all[@]}; j += cpus)); do share+=("${essays_all[j]}"); done
        "$floor" "${share[@]}" >/dev/null &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

one_grade=() one_floor=() all_grade=() all_floor=() threads_grade=() threads_floor=()
for ((r = 0; r < rounds; r++)); do
    one_grade+=("$(seconds taskset -c "$cpu" "$grade" --jobs 1 "${essays_one[@]}")")
    one_floor+=("$(seconds taskset -c "$cpu" "$floor" "${essays_one[@]}")")
    all_grade+=("$(seconds "$grade" "${essays_all[@]}")")
    all_floor+=("$(seconds floor_parallel)")
    threads_grade+=("$(seconds "$grade" "${essays_one[@]}")")
    threads_floor+=("$(seconds "$floor" --threads 0 "${essays_one[@]}")")
done

report() {  # report LABEL TARGET GRADE_TIMES FLOOR_TIMES
    local g f
    g=$(printf '%s\n' $3 | median)
    f=$(printf '%s\n' $4 | median)
    awk -v l="$1" -v t="$2" -v g="$g" -v f="$f" 'BEGIN { printf "  %s: %.3f s / %.3f s = %.2f (target <= %s)\n", l, g, f, g / f, t }'
}
echo "Whole-process batches, medians of $rounds rounds ($cpus CPUs allowed)"
report "$one essays, brinmoor-grade --jobs 1 / floor, CPU $cpu" 3 "${one_grade[*]}" "${one_floor[*]}"
report "$all essays, brinmoor-grade on all CPUs / $cpus floor processes" 3 "${all_grade[*]}" "${all_floor[*]}"
report "$one essays, brinmoor-grade on all CPUs / one floor process of $cpus threads" 2 "${threads_grade[*]}" "${threads_floor[*]}"
