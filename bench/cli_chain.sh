#!/usr/bin/env bash
# The interface for scripts with several operations in one pass: a chain of three operations
# against the same three operations run as three passes one after another (each reading the
# output of the one before), and against cat copying the same bytes; the chain's peak memory
# on a small and a large input, which must be the same.
#
#   bash bench/cli_chain.sh              about 200 MB of 100-byte records, best of 5
#   QUICK=1 bash bench/cli_chain.sh      a tenth of that, best of 3
#   L=10 ...                             records of another length
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

ROOT=$PWD
QUICK=${QUICK:-}
L=${L:-100}
ROUNDS=${ROUNDS:-$([ -n "$QUICK" ] && echo 3 || echo 5)}
N=${N:-$(( ($([ -n "$QUICK" ] && echo 20000000 || echo 200000000)) / (L + 2) ))}
DATA=$ROOT/build/bench-data/chain-r$L-$N

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 4 --target vornsdf editor_bench timing_bench >/dev/null
BIN=$ROOT/build/vornsdf
EB=$ROOT/build/bench/editor_bench
TIMING=$ROOT/build/bench/timing_bench

calc() { awk "BEGIN { printf \"$1\", $2 }"; }

mkdir -p "$DATA/small"
cd "$DATA"
[ -f IN.SDF ] || "$EB" generate IN.SDF "$N" "$L" LOOK.UP >/dev/null
[ -f small/IN.SDF ] || "$EB" generate small/IN.SDF $((N / 100)) "$L" small/LOOK.UP >/dev/null
cat IN.SDF >/dev/null

OPS=(--delete 4 3 --move 2 2 7 right --change 1 ABC xyz)
CLEAN="rm -f OUT.1 T.1 T.2 cat.out"
CHAIN="exec $BIN ${OPS[*]} IN.SDF -o OUT.1 --quiet"
PASSES="$BIN --delete 4 3 IN.SDF -o T.1 -q && $BIN --move 2 2 7 right T.1 -o T.2 -q &&
        exec $BIN --change 1 ABC xyz T.2 -o OUT.1 -q"

# The chain must write what the passes write.
eval "$CLEAN"; sh -c "$PASSES"; mv OUT.1 want.1
eval "$CLEAN"; sh -c "$CHAIN"
cmp -s OUT.1 want.1 || { echo "the chain writes other bytes than the passes" >&2; exit 1; }
rm -f want.1

bytes=$(stat -c %s IN.SDF)
out=$("$TIMING" "$ROUNDS" "$CLEAN" -- chain "$CHAIN" passes "$PASSES" cat "exec cat IN.SDF >cat.out")
eval "$CLEAN"
small=$(cd small && "$TIMING" 1 "$CLEAN" -- chain "$CHAIN")
(cd small && eval "$CLEAN")
t() { awk -v j="$1" '$1 == j {print $2}' <<<"$out"; }
kib() { awk -v j="$1" '$1 == j {print $4}' <<<"$2"; }

echo "three operations (${OPS[*]}) over $((bytes / 1000000)) MB of $L-byte records," \
    "best of $ROUNDS; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %8s %9s\n' "" "MB/s" "x chain"
for job in chain passes cat; do
    printf '%-22s %8s %9s\n' "$job" "$(calc %.0f "$bytes / $(t $job) / 1e6")" \
        "$(calc %.2f "$(t chain) / $(t $job)")"
done
echo "the chain is $(calc %.2f "$(t passes) / $(t chain)") times as fast as three passes" \
    "(the aim: 2 or more), at $(calc %.2f "$(t cat) / $(t chain)") of cat"
echo "peak memory of the chain: $(calc %.1f "$(kib chain "$small") / 1024") MiB on a" \
    "hundredth of the input, $(calc %.1f "$(kib chain "$out") / 1024") MiB on all of it"
