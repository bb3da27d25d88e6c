#!/usr/bin/env bash
# Builds the library and the regression driver (native Release) and runs Lumox2_test from its folder.
# Needs only CMake and a C++17 compiler: tests and benchmark are off. Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${LUMOX_BUILD_ROOT:-$root/build}/driver
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
cmake -S "$root" -B "$out" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DLUMOX_TESTS=OFF -DLUMOX_BENCH=OFF "$@"
cmake --build "$out" --target Lumox2 Lumox2_test -j "$(nproc 2>/dev/null || echo 4)"
cd "$out/run"
exec ./Lumox2_test
