#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer (the benchmarks
# too), runs every test, each bench program among them once in a short run. Then it builds the
# project with clang and the fuzz targets over instrumented libraries, and runs each target for a
# short time from its seeds (KX_FUZZ=0 skips this stage). A compiler warning in the project's own
# code fails either build.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
usage: scripts/test.sh
Installs the Debian packages that are missing, builds in build/test with AddressSanitizer and
UndefinedBehaviorSanitizer (the benchmarks too) and runs every test. Then it builds the fuzz
targets with clang in build/fuzz and runs each for a short time from its seeds; a target that no
longer builds, or crashes, leaks or hangs on an input, fails the run.
  KX_FUZZ=0          skip the fuzz stage
  KX_FUZZ_SECONDS=N  seconds each fuzz target runs (default 20)
USAGE
    exit 0 ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build/test"
jobs=$(nproc)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_BUILD_BENCH=ON -DKX_WERROR=ON -DCMAKE_CXX_FLAGS="-O1" >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"

[ "${KX_FUZZ:-1}" != 0 ] || exit 0
fuzz="$top/build/fuzz"
cmake -S "$top" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKX_BUILD_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_WERROR=ON -DKX_FUZZ_SECONDS="${KX_FUZZ_SECONDS:-20}" >/dev/null
cmake --build "$fuzz" -j "$jobs"
ctest --test-dir "$fuzz" --output-on-failure -j "$jobs"
