#!/usr/bin/env bash
# Builds and runs every test: native Release, native ASan+UBSan, and the Windows cross-build under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${LUMOX_BUILD_ROOT:-$root/build}
jobs=$(nproc 2>/dev/null || echo 4)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)

step() { printf '\n=== %s ===\n' "$*"; }

step "native Release build and tests"
cmake -S "$root" -B "$out/release" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$out/release" -j "$jobs"
ctest --test-dir "$out/release" --output-on-failure --no-tests=error -j "$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$out/sanitize" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DLUMOX_SANITIZE=ON
cmake --build "$out/sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/sanitize" --output-on-failure --no-tests=error -j "$jobs"

step "Windows cross-build, tests under wine"
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
cmake -S "$root" -B "$out/windows" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
cmake --build "$out/windows" -j "$jobs"
# One wine server for the whole run: starting it per test is slow.
wineboot -i >/dev/null 2>&1 || true
ctest --test-dir "$out/windows" --output-on-failure --no-tests=error -j "$jobs"
wineserver -k >/dev/null 2>&1 || true
