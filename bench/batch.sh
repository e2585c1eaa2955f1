#!/usr/bin/env bash
# The batch tools against the tools a user would pick for the same job, and against the
# limit of simply moving the same bytes (cat copying them, wc -l scanning them).
#
#   bench/batch.sh            # 2,000,000 records of 100 bytes (about 204 MB)
#   RECORDS=500000 bench/batch.sh
#
# Every figure is the best of ROUNDS runs on files already in the page cache. A ratio above
# 1 means the batch tool is faster.
set -euo pipefail
cd "$(dirname "$0")/.."

BIN=$PWD/build/vornsdf
DATA=$PWD/build/bench-data
RECORDS=${RECORDS:-2000000}
ROUNDS=${ROUNDS:-3}
[ -x "$BIN" ] || { echo "build the program first (make build)" >&2; exit 1; }
mkdir -p "$DATA"

# A deterministic SDF file: every record 100 bytes, CR LF after each.
make_input() {
    local name=$1 count=$2
    [ -f "$DATA/$name" ] && return
    perl -e '
        my ($n) = @ARGV;
        my $chars = join("", map { chr(65 + ($_ * 7) % 26) } 0 .. 199);
        for my $i (1 .. $n) {
            print sprintf("%010d", $i), substr($chars, $i % 100, 90), "\r\n";
        }' "$count" >"$DATA/$name.tmp"
    mv "$DATA/$name.tmp" "$DATA/$name"
}
make_input big.sdf "$RECORDS"
make_input small.sdf $((RECORDS / 10))
BYTES=$(stat -c %s "$DATA/big.sdf")

WORK=$(mktemp -d "$DATA/work.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
cp "$DATA/big.sdf" IN.SDF
cat IN.SDF >/dev/null

# Seconds of the best of ROUNDS runs of a command; `clean` runs before each one.
best() {
    local best="" t0 t1 t
    for _ in $(seq "$ROUNDS"); do
        clean
        t0=$(date +%s.%N)
        eval "$1" >/dev/null
        t1=$(date +%s.%N)
        t=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '%.3f' "$best"
}
clean() { rm -f SIZE*.SDF IN.LEF IN.RIG L.BOT out.*; sync -f . 2>/dev/null || true; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
mbps() { printf '%.0f' "$(echo "$BYTES / $1 / 1000000" | bc -l)"; }

report() {  # job, ours, peer name, peer seconds, limit name, limit seconds
    printf '%-10s ours %6ss (%5s MB/s) | %-18s %6ss  x%-5s | %-12s %6ss  %s of the limit\n' \
        "$1" "$2" "$(mbps "$2")" "$3" "$4" "$(ratio "$4" "$2")" "$5" "$6" "$(ratio "$6" "$2")"
}

echo "input: $RECORDS records, $BYTES bytes"

# size test
ours=$(best "'$BIN' IN.SDF /T")
wcL=$(best "wc -L IN.SDF")
awkT=$(best "awk 'BEGIN{RS=\"\\r\\n\"} {l=length(\$0); if(NR==1||l>mx)mx=l; if(NR==1||l<mn)mn=l} END{print NR,mx,mn}' IN.SDF")
if [ "$(echo "$wcL < $awkT" | bc -l)" = 1 ]; then peer=$wcL; pname="wc -L"; else peer=$awkT; pname="awk"; fi
limit=$(best "wc -l IN.SDF")
report "size test" "$ours" "$pname" "$peer" "wc -l" "$limit"

# size fix: every record padded to 120 bytes
ours=$(best "'$BIN' IN.SDF /F120")
peer=$(best "awk 'BEGIN{RS=\"\\r\\n\"} {printf \"%-120.120s\\r\\n\", \$0}' IN.SDF >out.awk")
limit=$(best "cat IN.SDF >out.cat")
report "size fix" "$ours" "awk" "$peer" "cat" "$limit"

# split after byte 30
ours=$(best "'$BIN' IN.SDF /H30")
peer=$(best "cut -c1-30 IN.SDF >out.l; cut -c31- IN.SDF >out.r")
limit=$(best "cat IN.SDF >out.cat")
report "split" "$ours" "two cut -c" "$peer" "cat" "$limit"

# glue the two halves back together
clean
"$BIN" IN.SDF /H30 >/dev/null
mv IN.LEF L.SDF
mv IN.RIG R.SDF
ours=$(best "'$BIN' L.SDF R.SDF /G")
peer=$(best "paste -d '' L.SDF R.SDF >out.paste")
limit=$(best "cat L.SDF R.SDF >out.cat")
report "glue" "$ours" "paste -d ''" "$peer" "cat" "$limit"
rm -f L.SDF R.SDF

# peak memory stays flat whatever the size of the file
cp "$DATA/small.sdf" SMALL.SDF
for job in "/T" "/F120" "/H30"; do
    clean
    small=$(/usr/bin/time -f %M "$BIN" SMALL.SDF $job 2>&1 >/dev/null | tail -1)
    rm -f SIZE*.SDF SMALL.LEF SMALL.RIG
    big=$(/usr/bin/time -f %M "$BIN" IN.SDF $job 2>&1 >/dev/null | tail -1)
    printf 'peak memory %-6s %6s KiB (%s records)  %6s KiB (%s records)\n' \
        "$job" "$small" $((RECORDS / 10)) "$big" "$RECORDS"
done
