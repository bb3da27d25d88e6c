#!/usr/bin/env bash
# Builds and runs every test: native Release, native ASan+UBSan, native TSan, a bounded libFuzzer
# run, and the 64-bit and 32-bit Windows cross-builds under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${LUMOX_BUILD_ROOT:-$root/build}
jobs=$(nproc 2>/dev/null || echo 4)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
# Every build here treats warnings as errors (the fuzz build through LUMOX_WERROR below).
cfg=("${gen[@]}" -DLUMOX_WERROR=ON)

step() { printf '\n=== %s ===\n' "$*"; }

step "native Release build and tests"
cmake -S "$root" -B "$out/release" "${cfg[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$out/release" -j "$jobs"
ctest --test-dir "$out/release" --output-on-failure --no-tests=error -j "$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$out/sanitize" "${cfg[@]}" -DCMAKE_BUILD_TYPE=Debug -DLUMOX_SANITIZE=ON
cmake --build "$out/sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/sanitize" --output-on-failure --no-tests=error -j "$jobs"

step "ThreadSanitizer"
# The scan's helper threads, and a host thread reading its streams during calls.
cmake -S "$root" -B "$out/tsan" "${cfg[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMOX_TSAN=ON
cmake --build "$out/tsan" -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$out/tsan" --output-on-failure --no-tests=error -j "$jobs"

step "libFuzzer: every committed input, then two minutes of fuzzing on all cores"
if command -v clang++ >/dev/null 2>&1; then
  LUMOX_BUILD_ROOT=$out LUMOX_WERROR=ON bash "$root/fuzz/run.sh" 120
else
  echo "clang++ not found: skipped (bash .ci/run installs it)"
fi

# A Windows cross-build and its tests under wine, in the wine prefix the caller chose.
windows_tests() { # build folder, toolchain file
  cmake -S "$root" -B "$out/$1" "${cfg[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2"
  cmake --build "$out/$1" -j "$jobs"
  # One wine server for the whole run: starting it per test is slow.
  wineboot -i >/dev/null 2>&1 || true
  # Wine now and then fails to start one of many programs started at once ("Application could not
  # be started"); a test that fails is run once more. The same tests run natively without retries.
  ctest --test-dir "$out/$1" --output-on-failure --no-tests=error -j "$jobs" --repeat until-pass:2
  wineserver -k >/dev/null 2>&1 || true
}

step "Windows cross-build, tests under wine"
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
windows_tests windows mingw-w64-x86_64.cmake

step "32-bit Windows cross-build, tests under 32-bit wine"
# 32-bit wine runs only in a prefix of its own, made with WINEARCH=win32.
WINEARCH=win32 WINEPREFIX=$out/wineprefix32 windows_tests windows32 mingw-w64-i686.cmake
