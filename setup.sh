#!/usr/bin/env bash
# Sets up a Debian 12 machine for the Brinmoor University Grading System and builds it.
#   ./setup.sh run [ARGS...]   install what is missing, build, start the program
#   ./setup.sh test            install what is missing, build, run the whole test suite
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
    cmake ninja-build make g++ pkg-config clang-format
    qtbase5-dev libqt5sql5-sqlite libpoppler-qt5-dev libhpdf-dev libfontconfig-dev libzip-dev libxml2-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core fonts-symbola poppler-utils qpdf imagemagick
    clang libclang-rt-14-dev
    help2man dpkg-dev lintian desktop-file-utils appstream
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

run_tests() {  # run_tests DIR
    ctest --test-dir "$1" --output-on-failure --parallel "$JOBS"
}

# Builds the DOCX reader's libFuzzer targets with clang in their own directory. A crash, a leak,
# a slow input or an input that takes too much memory makes libFuzzer exit non-zero.
build_fuzzers() {
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBRINMOOR_FUZZ=ON -DBRINMOOR_BENCH=OFF \
        -DBRINMOOR_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-fuzz --target docx_fuzzer docx_xml_fuzzer --parallel "$JOBS"
}

fuzz() {  # fuzz TARGET SECONDS SEEDS
    mkdir -p "fuzz-corpus/$1"
    "build-fuzz/fuzz/$1" "fuzz-corpus/$1" "$3" -dict=fuzz/docx.dict -max_total_time="$2" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -artifact_prefix=build-fuzz/ -print_final_stats=1 2>&1 |
        grep -v '^#[0-9]'
}

case "${1:-run}" in
run)
    shift || true
    install_packages
    build build
    exec build/brinmoor-grading "$@"
    ;;
test)
    install_packages
    echo "== format"
    check_format
    echo "== build and test"
    build build
    run_tests build
    echo "== Debian package"
    bash packaging/check_package.sh build
    echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
    build build-asan -DBRINMOOR_SANITIZE=ON -DBRINMOOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_tests build-asan
    echo "== fuzz the DOCX reader: whole files, then document XML in a stored package"
    build_fuzzers
    fuzz docx_fuzzer 60 tests/fixtures/docx
    fuzz docx_xml_fuzzer 60 fuzz/xml_seeds
    echo "== all tests passed"
    ;;
*)
    echo "usage: $0 run [ARGS...] | test" >&2
    exit 2
    ;;
esac
