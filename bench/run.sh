#!/usr/bin/env bash
# Times Lumox2 (a C host that loads the Release library) against GNU as for Z80 on generated
# corpora, checks that both give the same bytes, and prints Markdown tables for the README.
#   bash bench/run.sh
# The corpora come from bench/gencorpus.py. LUMOX_BENCH_DIR sets the build and work folder,
# LUMOX_BENCH_RUNS the timed runs per command, LUMOX_BENCH_FLAT the generator arguments of the flat
# corpus.
# A corpus that Lumox2 rejects, or assembles to other bytes, is shown as such in the tables, is not
# timed, and makes the script exit non-zero at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
gencorpus=$root/bench/gencorpus.py
out=${LUMOX_BENCH_DIR:-$root/build/bench}
runs=${LUMOX_BENCH_RUNS:-20}
# Seed 3: with the default seed a jr at line 75,426 reaches back across the 64 KiB wrap, which Lumox2
# rejects ("Relative jump out of range") where GNU as, with 32-bit addresses, goes on.
flat=${LUMOX_BENCH_FLAT:-100000 --layout flat --seed 3}
warmup=3
jobs=$(nproc 2>/dev/null || echo 4)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)

step() { printf '\n=== %s ===\n' "$*"; }
die() {
  echo "bench: $*" >&2
  exit 1
}

for tool in cmake python3 hyperfine z80-unknown-coff-as z80-unknown-coff-objcopy md5sum cmp; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool not found"
done
[ -x /usr/bin/time ] || die "/usr/bin/time not found (Debian package time)"

step "Release build"
build=$out/release
cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DLUMOX_TESTS=OFF -DLUMOX_BENCH=ON \
  >/dev/null
cmake --build "$build" -j "$jobs" --target Lumox2 lumox2_host compile_bench
lib=$build/bin/libLumox2.so
host=$build/bin/lumox2_host

step "corpora"
corpus=$out/corpus
work=$out/work
results=$out/results
mkdir -p "$corpus" "$work" "$results"
# name, then the generator's arguments
corpora=("single37599 37599" "flat100000 $flat"
         "org10000 10000 --layout org" "org100000 100000 --layout org"
         "org1000000 1000000 --layout org")
for c in "${corpora[@]}"; do
  set -- $c
  name=$1
  shift
  python3 "$gencorpus" "$@" -o "$corpus/$name.asm"
  echo "$name.asm: $(wc -l <"$corpus/$name.asm") lines (gencorpus.py $*)"
done

q() { printf '%q' "$1"; }
lumoxcmd() { echo "$(q "$host") $(q "$lib") $(q "$corpus/$1.asm") $(q "$work/$1.lumox.bin")"; }
gnucmd() {
  echo "z80-unknown-coff-as -march=z80+xyhl+sli -o $(q "$work/$1.o") $(q "$corpus/$1.asm")" \
    "&& z80-unknown-coff-objcopy -O binary $(q "$work/$1.o") $(q "$work/$1.gnu.bin")"
}

# Lumox2 has a 64 KiB address space: code past 0xFFFF wraps to 0 and overwrites, so GNU as's
# longer output is folded the same way before the comparison.
same() {
  python3 - "$1" "$2" <<'PY'
import sys
lumox, gnu = (open(p, "rb").read() for p in sys.argv[1:])
if len(gnu) > 0x10000:
    image = bytearray(0x10000)
    for i, b in enumerate(gnu):
        image[i & 0xFFFF] = b
    gnu = bytes(image)
if lumox != gnu:
    at = next((i for i, (a, b) in enumerate(zip(lumox, gnu)) if a != b), min(len(lumox), len(gnu)))
    sys.exit("%d and %d bytes, first difference at offset %d" % (len(lumox), len(gnu), at))
PY
}

step "identical output"
failed=0
good=()
rm -f "$results"/*.fail "$results"/*.json "$results"/*.md "$results"/memory.txt
for name in single37599 flat100000 org10000 org100000 org1000000; do
  if ! sh -c "$(lumoxcmd $name)" 2>"$work/$name.err"; then
    echo "Lumox2 fails: $(tail -n 1 "$work/$name.err" | sed "s|^$corpus/||")" >"$results/$name.fail"
    echo "$name: $(cat "$results/$name.fail")"
    failed=1
    continue
  fi
  size="$(stat -c %s "$work/$name.lumox.bin") bytes, md5 $(md5sum <"$work/$name.lumox.bin" | cut -d' ' -f1)"
  case $name in
  org*)
    echo "$name: $size (GNU as rejects this layout)"
    ;;
  *)
    sh -c "$(gnucmd $name)" || die "GNU as failed on $name.asm"
    if ! same "$work/$name.lumox.bin" "$work/$name.gnu.bin" 2>"$work/$name.err"; then
      echo "differs from GNU as: $(cat "$work/$name.err")" >"$results/$name.fail"
      echo "$name: $(cat "$results/$name.fail")"
      failed=1
      continue
    fi
    echo "$name: identical to GNU as, $size"
    ;;
  esac
  good+=("$name")
done
ok() { [[ " ${good[*]} " == *" $1 "* ]]; }

# Peak resident set in KiB: the median of three runs; for a pipeline, its largest process.
peak() {
  : >"$work/peaks.txt"
  for _ in 1 2 3; do
    /usr/bin/time -v -o "$work/time.txt" sh -c "$1" >/dev/null 2>&1 ||
      die "failed under /usr/bin/time: $1"
    awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt" >>"$work/peaks.txt"
  done
  sort -n "$work/peaks.txt" | sed -n 2p
}

step "Lumox2 against GNU as"
for name in single37599 flat100000; do
  ok $name || continue
  hyperfine --warmup "$warmup" --runs "$runs" --style basic \
    --export-markdown "$results/$name.md" --export-json "$results/$name.json" \
    -n Lumox2 "$(lumoxcmd $name)" -n "GNU as" "$(gnucmd $name)"
  lumoxpeak=$(peak "$(lumoxcmd $name)")
  gnupeak=$(peak "$(gnucmd $name)")
  echo "$name $lumoxpeak $gnupeak" >>"$results/memory.txt"
done

step "Lumox2 scaling (--layout org)"
for name in org10000 org100000 org1000000; do
  ok $name || continue
  r=$runs
  [ "$name" = org1000000 ] && [ "$r" -gt 5 ] && r=5
  hyperfine --warmup 1 --runs "$r" --style basic \
    --export-markdown "$results/$name.md" --export-json "$results/$name.json" \
    -n Lumox2 "$(lumoxcmd $name)"
  lumoxpeak=$(peak "$(lumoxcmd $name)")
  echo "$name $lumoxpeak" >>"$results/memory.txt"
done

step "in-process compile (Google Benchmark)"
"$build/bin/compile_bench"

step "tables"
python3 - "$results" "$flat" <<'PY' | tee "$results/table.md"
import json, os, sys
folder, flat = sys.argv[1:]
memory = {}
if os.path.exists(folder + "/memory.txt"):
    memory = {l.split()[0]: [int(v) for v in l.split()[1:]] for l in open(folder + "/memory.txt")}

def failure(name):
    path = "%s/%s.fail" % (folder, name)
    return open(path).read().strip().replace("|", "\\|") if os.path.exists(path) else None

def timing(name):
    return json.load(open("%s/%s.json" % (folder, name)))["results"]

def ms(seconds):
    return "%.1f ms" % (seconds * 1000)

def mib(kib):
    return "%.1f MiB" % (kib / 1024)

print("| corpus (`bench/gencorpus.py`) | Lumox2 median | GNU as median "
      "| Lumox2 / GNU as, wall time (median; mean) | peak memory, Lumox2 vs GNU as |")
print("|---|---|---|---|---|")
for name, label in (("single37599", "37,599 lines (`gencorpus.py 37599`, one 64 KiB block)"),
                    ("flat100000", "100,000 lines (`gencorpus.py %s`)" % flat)):
    if failure(name):
        print("| %s | %s | | | |" % (label, failure(name)))
        continue
    lumox, gnu = timing(name)
    print("| %s | %s | %s | %.2f; %.2f | %s vs %s |" % (
        label, ms(lumox["median"]), ms(gnu["median"]), lumox["median"] / gnu["median"],
        lumox["mean"] / gnu["mean"], mib(memory[name][0]), mib(memory[name][1])))
print()
print("| lines (`gencorpus.py N --layout org`) | Lumox2 median | time vs 10 times fewer lines "
      "| peak memory | memory vs 10 times fewer lines |")
print("|---|---|---|---|---|")
previous = None
for n in (10000, 100000, 1000000):
    name = "org%d" % n
    if failure(name):
        print("| {:,} | {} | | | |".format(n, failure(name)))
        previous = None
        continue
    t = timing(name)[0]["median"]
    m = memory[name][0]
    ratios = ("%.2f" % (t / previous[0]), "%.2f" % (m / previous[1])) if previous else ("", "")
    print("| {:,} | {} | {} | {} | {} |".format(n, ms(t), ratios[0], mib(m), ratios[1]))
    previous = (t, m)
PY
echo
echo "hyperfine's own tables and JSON: $results"
if [ "$failed" != 0 ]; then
  echo "bench: Lumox2 failed on or differed from GNU as for a corpus (see the tables)" >&2
  exit 1
fi
