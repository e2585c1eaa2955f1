#!/usr/bin/env bash
# The editor's operations over 200 MB of 100-byte records, each run through the interactive
# code with the keys of a whole pass, side by side with the tool a user would pick instead for
# the same rewrite and with cat copying the input. Prints the throughput of each, the ratios,
# whether both wrote the same bytes, and the peak memory of a pass for two file sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 4 --target editor_bench >/dev/null

BENCH=build/bench/editor_bench
DATA=build/bench-data
RECORDS=${EDITOR_BENCH_RECORDS:-2000000}
RUNS=${EDITOR_BENCH_RUNS:-3}
IN=$DATA/editor-in.sdf
SMALL=$DATA/editor-small.sdf
LOOK=$DATA/editor-look.up
OURS=$DATA/editor-ours.1
PEER=$DATA/editor-peer.out
mkdir -p "$DATA"

# The inputs are made once and reused while their size is right.
if [ ! -f "$IN" ] || [ "$(stat -c %s "$IN")" -ne $((RECORDS * 102)) ] || [ ! -f "$LOOK" ]; then
  "$BENCH" generate "$IN" "$RECORDS" "$LOOK"
fi
if [ ! -f "$SMALL" ] || [ "$(stat -c %s "$SMALL")" -ne $((RECORDS / 10 * 102)) ]; then
  "$BENCH" generate "$SMALL" $((RECORDS / 10)) "$DATA/editor-small.up"
fi
BYTES=$(stat -c %s "$IN")

clean() { rm -f "$OURS" "$PEER" "$DATA"/editor-ours.MET "$DATA"/editor-ours.FAL \
                "$DATA"/editor-peer.MET "$DATA"/editor-peer.FAL; }

calc() { awk "BEGIN { print $1 }"; }

# Best wall time of $RUNS runs of a command, in seconds; the outputs are removed before each.
best() {
  local best="" start end t
  for _ in $(seq "$RUNS"); do
    clean
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(calc "$end - $start")
    if [ -z "$best" ] || [ "$(calc "$t < $best")" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
rate() { awk "BEGIN { printf \"%.0f\", $BYTES / $1 / 1000000 }"; }

ours() { "$BENCH" "$1" "$IN" "$OURS" "$LOOK"; }
peer() {
  case "$1" in
    delete) cut -b1-3,7- "$IN" >"$PEER" ;;
    insert) sed -E 's/^(.{10})/\1xy/' "$IN" >"$PEER" ;;
    move) sed -E 's/^(.)(..)(....)/\1\3\2/' "$IN" >"$PEER" ;;
    leftpad) sed 's/^/     /' "$IN" >"$PEER" ;;
    rightpad) sed 's/\r$/     \r/' "$IN" >"$PEER" ;;
    change) sed 's/ABC/xyz/' "$IN" >"$PEER" ;;
    lookup) awk -F, 'NR == FNR { sub(/\r$/, "", $2); if (!($1 in m)) m[$1] = $2; next }
                     { f = substr($0, 11, 4); if (f in m) $0 = substr($0, 1, 10) m[f] substr($0, 15); print }' \
            "$LOOK" "$IN" >"$PEER" ;;
    filter) awk -v met="$DATA/editor-peer.MET" -v fal="$DATA/editor-peer.FAL" \
            '{ if (index($0, "QQ") == 21) print > met; else print > fal }' "$IN" ;;
  esac
}
peer_name() {
  case "$1" in
    delete) echo "cut -b" ;; insert | move | leftpad | rightpad | change) echo "sed" ;;
    lookup) echo "awk (1000 pairs)" ;; filter) echo "awk (2 files)" ;;
  esac
}
# Whether the pass and its peer wrote the same bytes.
same() {
  if [ "$1" = filter ]; then
    cmp -s "$DATA/editor-ours.MET" "$DATA/editor-peer.MET" &&
      cmp -s "$DATA/editor-ours.FAL" "$DATA/editor-peer.FAL" && echo same || echo DIFFERENT
  else
    cmp -s "$OURS" "$PEER" && echo same || echo DIFFERENT
  fi
}

echo "editor: $((BYTES / 1000000)) MB, $RECORDS records of 100 bytes; best of $RUNS runs"
CAT=$(best sh -c "cat '$IN' > '$PEER'")
echo "cat copying the input: $(rate "$CAT") MB/s"
printf '%-9s %10s  %-17s %10s  %9s  %7s  %s\n' operation "MB/s" "peer" "MB/s" "vs peer" "vs cat" output
for op in delete insert move leftpad rightpad change lookup filter; do
  T_OURS=$(best ours "$op")
  T_PEER=$(best peer "$op")
  clean
  ours "$op" >/dev/null
  peer "$op"
  printf '%-9s %10s  %-17s %10s  %8.1fx  %7.2f  %s\n' "$op" "$(rate "$T_OURS")" "$(peer_name "$op")" \
    "$(rate "$T_PEER")" "$(calc "$T_PEER / $T_OURS")" "$(calc "$CAT / $T_OURS")" "$(same "$op")"
done

echo "peak memory of a pass (KiB, /usr/bin/time %M):"
for file in "$SMALL" "$IN"; do
  for op in delete lookup filter; do
    clean
    kib=$(/usr/bin/time -f %M "$BENCH" "$op" "$file" "$OURS" "$LOOK" 2>&1 >/dev/null | tail -1)
    printf '  %-8s %5d MB  %6s KiB\n' "$op" "$(($(stat -c %s "$file") / 1000000))" "$kib"
  done
done
clean
