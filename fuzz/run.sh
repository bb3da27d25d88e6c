#!/usr/bin/env bash
# Builds the libFuzzer target with clang, runs every committed input once, then fuzzes `compile`
# for a bounded time on all cores, starting from the committed inputs. Fails on any crash, leak,
# timeout or out-of-memory.
#   bash fuzz/run.sh [SECONDS]      default 120; LUMOX_BUILD_ROOT picks the build folder
# Environment: FUZZ_JOBS (parallel jobs, default all cores), FUZZ_KEEP=1 keeps the scratch folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${LUMOX_BUILD_ROOT:-$root/build}
seconds=${1:-120}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 4)}
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)

CC=clang CXX=clang++ cmake -S "$root" -B "$out/fuzz" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMOX_FUZZER=ON -DLUMOX_TESTS=OFF
cmake --build "$out/fuzz" -j "$jobs" --target lumox_fuzz
fuzzer=$out/fuzz/fuzz/lumox_fuzz

# Everything the run writes stays here: the grown corpus, the artifacts, the scratch sources
# of `compile` (under TEMP) and whatever relative names the inputs reach (the working folder).
mkdir -p "$out/fuzz-runs"
scratch=$(mktemp -d "$out/fuzz-runs/run.XXXXXX")
[ "${FUZZ_KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus" "$scratch/artifacts" "$scratch/tmp" "$scratch/work"
cp "$root"/fuzz/corpus/* "$root"/fuzz/regress/* "$scratch/corpus/"
export TEMP=$scratch/tmp TMPDIR=$scratch/tmp
cd "$scratch/work"

limits=(-timeout=5 -rss_limit_mb=1024 -artifact_prefix="$scratch/artifacts/")
status=0
echo "--- every committed input once"
"$fuzzer" "${limits[@]}" "$root"/fuzz/corpus/* "$root"/fuzz/regress/* </dev/null || status=$?
if [ "$status" = 0 ]; then
  echo "--- fuzzing for $seconds s on $jobs jobs"
  # Fork mode ignores timeouts and out-of-memory by default: here they count.
  "$fuzzer" "${limits[@]}" -fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
    -max_total_time="$seconds" -max_len=4096 -dict="$root/fuzz/lumox.dict" -print_final_stats=1 \
    "$scratch/corpus" </dev/null || status=$?
fi
found=$(find "$scratch/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
  -o -name 'oom-*' \) | sort)
if [ "$status" != 0 ] || [ -n "$found" ]; then
  echo "fuzzing failed (exit $status)${found:+; findings:}"
  for f in $found; do
    mkdir -p "$out/fuzz-findings"
    cp "$f" "$out/fuzz-findings/"
    echo "  $out/fuzz-findings/$(basename "$f")"
  done
  exit 1
fi
echo "fuzzing passed: no crash, leak, timeout or out-of-memory"
