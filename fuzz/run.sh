#!/usr/bin/env bash
# Builds the libFuzzer target with clang, checks that the run's limits stop a hang and a memory
# blow-up, runs every committed input once, then fuzzes `compile` for a bounded time on all cores,
# starting from the committed inputs. Fails on any crash, leak, timeout or out-of-memory.
#   bash fuzz/run.sh [SECONDS]      default 120; LUMOX_BUILD_ROOT picks the build folder
# Environment: FUZZ_JOBS (parallel jobs, default all cores), FUZZ_KEEP=1 keeps the scratch folder,
# LUMOX_WERROR=ON makes warnings fail the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${LUMOX_BUILD_ROOT:-$root/build}
seconds=${1:-120}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 4)}
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)

CC=clang CXX=clang++ cmake -S "$root" -B "$out/fuzz" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMOX_FUZZER=ON -DLUMOX_TESTS=OFF -DLUMOX_WERROR="${LUMOX_WERROR:-OFF}"
cmake --build "$out/fuzz" -j "$jobs" --target lumox_fuzz lumox_fuzz_limits
fuzzer=$out/fuzz/fuzz/lumox_fuzz

# Everything the run writes stays here: the grown corpus, the artifacts, the scratch sources
# of `compile` (under TEMP) and whatever relative names the inputs reach (the working folder).
mkdir -p "$out/fuzz-runs"
scratch=$(mktemp -d "$out/fuzz-runs/run.XXXXXX")
[ "${FUZZ_KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus" "$scratch/artifacts" "$scratch/tmp" "$scratch/work" "$scratch/limits"
cp "$root"/fuzz/corpus/* "$root"/fuzz/regress/* "$scratch/corpus/"
export TEMP=$scratch/tmp TMPDIR=$scratch/tmp
cd "$scratch/work"

# Limits on the library, not on the sanitizer, as OSS-Fuzz sets them: under ASan an input runs
# twenty to thirty times slower than in Release, and the quarantine keeps freed memory (256 MB by
# default; at 64 MB a run stays near what the library holds). One block past 1024 MB, the replay
# test's bound on the Release library, is a blow-up at once.
export ASAN_OPTIONS=quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}
timeout_s=25 rss_mb=2560 malloc_mb=1024
limits=(-timeout=$timeout_s -rss_limit_mb=$rss_mb -malloc_limit_mb=$malloc_mb)

echo "--- the limits stop a hang and a memory blow-up"
# Each misbehaving input runs as a committed input does below, the three at once; a run of
# single inputs writes no artifact, so its report tells. Should a limit fail, each still ends.
inputs=(hang "grow $((rss_mb * 3 / 2))" "alloc $((malloc_mb + 1))")
reports=("timeout after" "out-of-memory (used:" "out-of-memory (malloc(")
for i in "${!inputs[@]}"; do
  printf '%s' "${inputs[$i]}" >"$scratch/limits/$i"
  timeout $((timeout_s * 4)) "$out/fuzz/fuzz/lumox_fuzz_limits" "${limits[@]}" "$scratch/limits/$i" \
    >"$scratch/limits/$i.log" 2>&1 </dev/null &
done
wait
status=0
for i in "${!inputs[@]}"; do
  if ! grep -qF "ERROR: libFuzzer: ${reports[$i]}" "$scratch/limits/$i.log"; then
    echo "the limits let \"${inputs[$i]}\" pass: no \"${reports[$i]}\" reported"
    tail -n 20 "$scratch/limits/$i.log"
    status=1
  fi
done
[ "$status" = 0 ] || exit 1

limits+=(-artifact_prefix="$scratch/artifacts/")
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
