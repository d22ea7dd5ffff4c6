#!/usr/bin/env bash
# Sets up a Debian 12 machine for the Brinmoor University Grading System and builds it.
#   ./setup.sh run [ARGS...]   install what is missing, build, start the program
#   ./setup.sh test            install what is missing, build, run the whole test suite
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
    cmake ninja-build make g++ pkg-config clang-format
    qtbase5-dev libqt5sql5-sqlite libpoppler-qt5-dev libhpdf-dev libjpeg-dev libfontconfig-dev libzip-dev libxml2-dev libssl-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core fonts-symbola poppler-utils qpdf imagemagick
    clang libclang-rt-14-dev
    dpkg-dev lintian desktop-file-utils appstream man-db groff-base
)
JOBS=$(nproc 2>/dev/null || echo 2)

install_packages() {
    local missing=() p
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${PACKAGES[@]}"
}

build() {  # build DIR [CMAKE ARGS...]
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DBRINMOOR_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" --parallel "$JOBS"
}

check_format() {
    local files
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
    [ ${#files[@]} -eq 0 ] && return 0
    clang-format --dry-run --Werror "${files[@]}"
}

run_tests() {  # run_tests DIR [CTEST ARGS...]
    local dir=$1
    shift
    ctest --test-dir "$dir" --output-on-failure --parallel "$JOBS" "$@"
}

# The libFuzzer targets, built with clang in their own directory. A crash, a leak, a slow input or
# an input that takes too much memory makes libFuzzer exit non-zero.
FUZZERS=(
    # target                 seeds                dictionary
    "docx_fuzzer             tests/fixtures/docx  fuzz/docx.dict"
    "docx_xml_fuzzer         fuzz/xml_seeds       fuzz/docx.dict"
    "submissions_zip_fuzzer  fuzz/zip_seeds       fuzz/lms.dict"
    "csv_table_fuzzer        fuzz/csv_seeds       -"
    "lms_names_fuzzer        fuzz/name_seeds      fuzz/lms.dict"
    "scheme_fuzzer           fuzz/scheme_seeds    -"
    "document_signals_fuzzer tests/fixtures/docx  fuzz/docx.dict"
)
FUZZ_BUDGET=110  # seconds of fuzzing in all, whatever the number of CPUs
FUZZ_MAX=60      # seconds for one fuzzer

build_fuzzers() {
    local entry targets=()
    for entry in "${FUZZERS[@]}"; do
        targets+=("${entry%% *}")
    done
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBRINMOOR_FUZZ=ON -DBRINMOOR_BENCH=OFF \
        -DBRINMOOR_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-fuzz --target "${targets[@]}" --parallel "$JOBS"
}

fuzz() {  # fuzz TARGET SECONDS SEEDS DICTIONARY|-
    local dictionary=()
    [ "$4" = - ] || dictionary=(-dict="$4")
    mkdir -p "fuzz-corpus/$1"
    "build-fuzz/fuzz/$1" "fuzz-corpus/$1" "$3" "${dictionary[@]}" -max_total_time="$2" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="build-fuzz/$1-" -print_final_stats=1 2>&1 |
        grep -v '^#[0-9]'
}

# Every fuzzer at once, at most one a CPU; each gets an equal share of FUZZ_BUDGET, at most
# FUZZ_MAX. Their reports follow one another once all are done.
fuzz_all() {
    local count=${#FUZZERS[@]} waves seconds i running=0 failed=0 target seeds dictionary
    waves=$(((count + JOBS - 1) / JOBS))
    seconds=$((FUZZ_BUDGET / waves))
    [ "$seconds" -le "$FUZZ_MAX" ] || seconds=$FUZZ_MAX
    mkdir -p build-fuzz/logs
    echo "fuzzing $count targets for $seconds s each, $JOBS at a time"
    for ((i = 0; i < count; i++)); do
        read -r target seeds dictionary <<<"${FUZZERS[i]}"
        if [ "$running" -ge "$JOBS" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        (
            status=0
            fuzz "$target" "$seconds" "$seeds" "$dictionary" >"build-fuzz/logs/$target.log" 2>&1 || status=$?
            echo "$status" >"build-fuzz/logs/$target.status"
        ) &
        running=$((running + 1))
    done
    wait
    for ((i = 0; i < count; i++)); do
        read -r target seeds dictionary <<<"${FUZZERS[i]}"
        echo "-- $target"
        cat "build-fuzz/logs/$target.log"
        [ "$(cat "build-fuzz/logs/$target.status")" = 0 ] || {
            echo "$target FAILED (its input is in build-fuzz/$target-*)"
            failed=1
        }
    done
    return "$failed"
}

# The threaded suites under ThreadSanitizer. Qt and poppler are not built with it: their own
# memory accesses are not checked (ignore_noninstrumented_modules), and tests/tsan.supp says what
# else of theirs is left out, and why.
tsan() {
    cmake -S . -B build-tsan -G Ninja -DBRINMOOR_WERROR=ON -DBRINMOOR_TSAN=ON -DBRINMOOR_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-tsan --target threaded_tests --parallel "$JOBS"
    TSAN_OPTIONS="ignore_noninstrumented_modules=1:suppressions=$PWD/tests/tsan.supp:second_deadlock_stack=1" \
        run_tests build-tsan -L threaded
}

fuzzing() {
    build_fuzzers
    fuzz_all
}

# Runs a step in the background into build-logs/NAME.log; `finish NAME` waits for it and shows it.
declare -A STEP_PIDS
start() {  # start NAME COMMAND...
    local name=$1
    shift
    mkdir -p build-logs
    "$@" >"build-logs/$name.log" 2>&1 &
    STEP_PIDS[$name]=$!
}
finish() {  # finish NAME: its exit status
    local status=0
    wait "${STEP_PIDS[$1]}" || status=$?
    cat "build-logs/$1.log"
    return "$status"
}

case "${1:-run}" in
run)
    shift || true
    install_packages
    build build -DBRINMOOR_BENCH=OFF
    exec build/brinmoor-grading "$@"
    ;;
test)
    install_packages
    echo "== format"
    check_format
    echo "== build and test"
    build build -DBRINMOOR_BENCH=ON
    run_tests build -LE bench
    echo "== benchmarks, each once in its smoke mode (small input, figures meaningless)"
    run_tests build -L bench
    echo "== Debian package"
    bash packaging/check_package.sh build
    # Three trees of their own, side by side: the ThreadSanitizer build and the fuzzers run while
    # the AddressSanitizer tree builds and tests, and report after it.
    start tsan tsan
    start fuzz fuzzing
    echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
    failed=0
    build build-asan -DBRINMOOR_SANITIZE=ON -DBRINMOOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug || failed=1
    if [ "$failed" = 0 ]; then
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            run_tests build-asan || failed=1
    fi
    echo "== the threaded suites with ThreadSanitizer"
    finish tsan || failed=1
    echo "== fuzz the DOCX reader (whole files, document XML), the submissions zip, the CSV tables, the LMS names, a marking scheme, the document facts of the similarity check"
    finish fuzz || failed=1
    [ "$failed" = 0 ] || {
        echo "== FAILED (see above)"
        exit 1
    }
    echo "== all tests passed"
    ;;
*)
    echo "usage: $0 run [ARGS...] | test" >&2
    exit 2
    ;;
esac
