#!/usr/bin/env bash
# Every job of the program side by side with its limit (cat copying the same bytes, wc -l for
# the size test) and with the strongest peer for the same job, at 100-byte and 10-byte records.
#
#   make bench                      the whole table (a few minutes)
#   QUICK=1 bash bench/run.sh       small files, few rounds: for trying
#   ONLY="delete lookup" ...        only the jobs whose names hold one of these words
#   SIZES="10" ...                  only these record lengths
#   ROUNDS=11 PEER_ROUNDS=3 ...     rounds of the program and its limit, of the peer
#   BUSY_ROUNDS=9 BUSY_PEER_ROUNDS=4  rounds of the program and of the peer on a busy machine
#   AT_LEAST=2 ...                  more rounds (up to four times) until a row's commands ran 2 s
#   LOAD=15 ...                     spinning processes that make the machine busy (0: no busy column)
#   MEMORY_GB=4 bash bench/run.sh   also the peak memory of passes over a file of 4 GB
#
# The program, its limit and its peer run in turn, round after round (bench/timing_bench.cpp),
# so that all three meet the same load on a busy machine; each figure is the best of its
# rounds, on files in the page cache, with every output removed before each run. The peer of a
# job is the fastest of its candidates (mawk, gawk, perl, sed, cut, paste, grep, two of them in
# parallel), timed once on a tenth of the input; a candidate counts only when it writes the
# same bytes as the program there. A ratio above 1 means the program is faster.
# The rounds are many because the host's own load changes from one tenth of a second to the
# next: with three rounds a row's ratio moved by a third between runs of the same build; the
# best of many is what each command does undisturbed, for the program and its rivals alike.
# Short commands (the size test takes a quarter of a copy's time) get more rounds, until the
# program and its limit have run for AT_LEAST seconds together.
#
# "x peer busy" is the same ratio on a busy machine. Busy means: one process per processor
# (LOAD, `nproc` by default) spins without pause from before the first timed run to after the
# last, so that every processor has work of its own and each thread of a job shares one with a
# spinner (a single thread then gets about half a processor). The spinners run at normal
# priority in the bench's own session, so the scheduler shares the processors out thread by
# thread: the program gets no favour, and each of its threads, like each process of a peer's
# pipeline, competes with them as any process does. Under this load, on the same files, the
# program's rows and the peer run in turn, best of BUSY_ROUNDS and BUSY_PEER_ROUNDS rounds of
# wall time; with the strongest peer runs the runner-up when it came within a fifth of it on
# the tenth of the input, for a load may reorder near equals: the faster counts, and is named
# at the end of the row when it is not the quiet one. The load belongs to timing_bench, which
# stops it after its last round, when it is interrupted, and (through the kernel) when it dies;
# the trap below stops it on Ctrl-C or whenever this script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C

ROOT=$PWD
QUICK=${QUICK:-}
ROUNDS=${ROUNDS:-$([ -n "$QUICK" ] && echo 3 || echo 11)}
PEER_ROUNDS=${PEER_ROUNDS:-$([ -n "$QUICK" ] && echo 1 || echo 3)}
SIZES=${SIZES:-"100 10"}
ONLY=${ONLY:-}
LOAD=${LOAD:-$(nproc)}
BUSY_ROUNDS=${BUSY_ROUNDS:-$([ -n "$QUICK" ] && echo 2 || echo 9)}
BUSY_PEER_ROUNDS=${BUSY_PEER_ROUNDS:-$([ -n "$QUICK" ] && echo 1 || echo 4)}
AT_LEAST=${AT_LEAST:-$([ -n "$QUICK" ] && echo 0 || echo 2)}
DATA=$ROOT/build/bench-data
BUSY_OUT=$DATA/busy.out

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 4 --target vornsdf editor_bench timing_bench seek_bench >/dev/null
BIN=$ROOT/build/vornsdf
EB=$ROOT/build/bench/editor_bench
TIMING=$ROOT/build/bench/timing_bench
HAVE_CLI=$("$BIN" --help 2>/dev/null | grep -q -- '--delete' && echo 1 || echo "")
mkdir -p "$DATA"

# Records of each length: about 200 MB of 100-byte records, 100 MB of 10-byte ones.
records_for() {
    if [ -n "$QUICK" ]; then
        [ "$1" -ge 100 ] && echo 200000 || echo 800000
    else
        [ "$1" -ge 100 ] && echo 2000000 || echo 8000000
    fi
}

calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# Runs timing_bench with the load on (its arguments), its lines to BUSY_OUT. It runs in the
# background so that the trap acts at once on a signal rather than after the last round.
LOAD_PID=""
busy() {
    "$TIMING" --load "$LOAD" --at-least "$AT_LEAST" "$@" >"$BUSY_OUT" &
    LOAD_PID=$!
    local status=0
    wait "$LOAD_PID" || status=$?
    LOAD_PID=""
    return "$status"
}
# shellcheck disable=SC2317  # called by the trap
stop_load() {
    if [ -n "$LOAD_PID" ]; then
        kill "$LOAD_PID" 2>/dev/null || true
        wait "$LOAD_PID" 2>/dev/null || true
        LOAD_PID=""
    fi
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The jobs: name, the program's command, the limit's command, then candidate peers as
# "name=command" words. Commands run in the work folder of one record length with these files:
# IN.SDF (the input), LOOK.UP (1000 pairs), L.SDF and R.SDF (the input split at column C);
# outputs of the program are OUT.*, SIZE*.SDF, IN.LEF, IN.RIG, L.BOT, of peers P.*.
define_jobs() {
    local L=$1 C=$2 FIX=$3
    local pad_fix pad5 cr=$((L + 1)) lo=$((L - 2))
    pad_fix=$(printf "%$((FIX - L))s" "")
    pad5="     "
    JOBS=()
    job() { JOBS+=("$(printf '%s\t' "$@")"); }
    local awk_len='BEGIN{RS="\r\n"} {l=length($0); if(NR==1){mx=mn=l} else {if(l>mx)mx=l; if(l<mn)mn=l}} END{print NR, mx+0, mn+0}'
    job "size test" "exec $BIN IN.SDF /T" "wc -l IN.SDF" \
        "mawk=mawk '$awk_len' IN.SDF" \
        "gawk=gawk '$awk_len' IN.SDF" \
        "perl=perl -ne 'chomp; chop; \$l=length; if(\$.==1){\$x=\$n=\$l}else{\$x=\$l if \$l>\$x; \$n=\$l if \$l<\$n} END{print \"\$. \$x \$n\\n\"}' IN.SDF"
    job "size fix" "exec $BIN IN.SDF /F$FIX" "cat IN.SDF >cat.out" \
        "mawk=mawk 'BEGIN{RS=\"\\r\\n\"} {printf \"%-$FIX.${FIX}s\\r\\n\", \$0}' IN.SDF >P.out" \
        "perl=perl -ne 'chomp; chop; printf \"%-$FIX.${FIX}s\\r\\n\", \$_' IN.SDF >P.out" \
        "sed=sed 's/\\r\$/$pad_fix\\r/' IN.SDF >P.out" \
        "cut=cut -b1-$L,$cr --output-delimiter='$pad_fix' IN.SDF >P.out"
    job "split" "exec $BIN IN.SDF /H$C" "cat IN.SDF >cat.out" \
        "mawk=mawk 'BEGIN{RS=ORS=\"\\r\\n\"} {print substr(\$0,1,$C) >\"P.L\"; print substr(\$0,$((C + 1))) >\"P.R\"}' IN.SDF" \
        "perl=perl -ne 'open(L,\">P.L\"), open(R,\">P.R\") if \$.==1; print L substr(\$_,0,$C),\"\\r\\n\"; print R substr(\$_,$C)' IN.SDF" \
        "two cut -b=cut -b1-$C,$cr IN.SDF >P.L & cut -b$((C + 1))- IN.SDF >P.R; wait"
    job "glue" "exec $BIN L.SDF R.SDF /G" "cat L.SDF R.SDF >cat.out" \
        "mawk=mawk 'BEGIN{RS=ORS=\"\\r\\n\"} {getline r <\"R.SDF\"; print \$0 r}' L.SDF >P.BOT" \
        "perl=perl -e 'open(R,\"<R.SDF\"); while(<>){chop; chop; print \$_, scalar <R>}' L.SDF >P.BOT" \
        "cut|paste=cut -b1-$C L.SDF | paste -d '' - R.SDF >P.BOT" \
        "tr|paste=tr -d '\\r' <L.SDF | paste -d '' - R.SDF >P.BOT"
    ed() { echo "exec $EB $1 IN.SDF OUT.1 LOOK.UP"; }
    job "delete" "$(ed delete)" "cat IN.SDF >cat.out" \
        "cut=cut -b1-3,7- IN.SDF >P.out" \
        "mawk=mawk '{print substr(\$0,1,3) substr(\$0,7)}' IN.SDF >P.out" \
        "perl=perl -pe 'substr(\$_,3,3,\"\")' IN.SDF >P.out" \
        "sed=sed 's/^\\(...\\).../\\1/' IN.SDF >P.out"
    local sp3="   "
    for kind in spaces text; do
        local fill=$sp3
        [ $kind = text ] && fill=xy
        job "insert $kind" "$(ed insert-$kind)" "cat IN.SDF >cat.out" \
            "cut=cut -b1-5,6- --output-delimiter='$fill' IN.SDF >P.out" \
            "mawk=mawk '{print substr(\$0,1,5) \"$fill\" substr(\$0,6)}' IN.SDF >P.out" \
            "perl=perl -pe 'substr(\$_,5,0,\"$fill\")' IN.SDF >P.out" \
            "sed=sed 's/^...../&$fill/' IN.SDF >P.out"
    done
    job "move" "$(ed move)" "cat IN.SDF >cat.out" \
        "mawk=mawk '{print substr(\$0,1,1) substr(\$0,4,4) substr(\$0,2,2) substr(\$0,8)}' IN.SDF >P.out" \
        "perl=perl -pe 's/^(.)(..)(....)/\$1\$3\$2/' IN.SDF >P.out" \
        "sed=sed -E 's/^(.)(..)(....)/\\1\\3\\2/' IN.SDF >P.out"
    job "pad left" "$(ed pad-left)" "cat IN.SDF >cat.out" \
        "sed=sed 's/^/$pad5/' IN.SDF >P.out" \
        "mawk=mawk '{print \"$pad5\" \$0}' IN.SDF >P.out" \
        "perl=perl -pe '\$_=\"$pad5\$_\"' IN.SDF >P.out"
    job "pad right" "$(ed pad-right)" "cat IN.SDF >cat.out" \
        "cut=cut -b1-$L,$cr --output-delimiter='$pad5' IN.SDF >P.out" \
        "sed=sed 's/\\r\$/$pad5\\r/' IN.SDF >P.out" \
        "mawk=mawk 'BEGIN{RS=ORS=\"\\r\\n\"} {print \$0 \"$pad5\"}' IN.SDF >P.out" \
        "perl=perl -pe 's/\\r\$/$pad5\\r/' IN.SDF >P.out"
    job "change" "$(ed change)" "cat IN.SDF >cat.out" \
        "sed=sed 's/ABC/xyz/' IN.SDF >P.out" \
        "mawk=mawk '{i=index(\$0,\"ABC\"); if(i) \$0=substr(\$0,1,i-1) \"xyz\" substr(\$0,i+3); print}' IN.SDF >P.out" \
        "perl=perl -pe 's/ABC/xyz/' IN.SDF >P.out"
    local awk_look='NR==FNR{sub(/\r$/,"",$2); if(!($1 in m)) m[$1]=$2; next} {f=substr($0,1,4); if(f in m) $0=m[f] substr($0,5); print}'
    job "lookup 1000" "$(ed lookup)" "cat IN.SDF >cat.out" \
        "mawk=mawk -F, '$awk_look' LOOK.UP IN.SDF >P.out" \
        "gawk=gawk -F, '$awk_look' LOOK.UP IN.SDF >P.out" \
        "perl=perl -e 'open(T,\"<LOOK.UP\"); while(<T>){s/\\r?\\n\$//; (\$a,\$b)=split /,/; \$m{\$a}//=\$b} while(<STDIN>){\$k=substr(\$_,0,4); substr(\$_,0,4,\$m{\$k}) if exists \$m{\$k}; print}' <IN.SDF >P.out"
    job "filter at" "$(ed filter-at)" "cat IN.SDF >cat.out" \
        "two grep=grep '^......QQ' IN.SDF >P.MET & grep -v '^......QQ' IN.SDF >P.FAL; wait" \
        "sed=sed -n -e '/^......QQ/w P.MET' -e '/^......QQ/!w P.FAL' IN.SDF" \
        "mawk=mawk '{if(index(\$0,\"QQ\")==7) print >\"P.MET\"; else print >\"P.FAL\"}' IN.SDF" \
        "perl=perl -ne 'open(M,\">P.MET\"), open(F,\">P.FAL\") if \$.==1; if(index(\$_,\"QQ\")==6){print M \$_} else {print F \$_}' IN.SDF"
    job "filter within" "$(ed filter-within)" "cat IN.SDF >cat.out" \
        "two grep=grep -E '^.{2,$lo}QQ' IN.SDF >P.MET & grep -vE '^.{2,$lo}QQ' IN.SDF >P.FAL; wait" \
        "mawk=mawk '{if(index(substr(\$0,3,$lo),\"QQ\")) print >\"P.MET\"; else print >\"P.FAL\"}' IN.SDF" \
        "perl=perl -ne 'open(M,\">P.MET\"), open(F,\">P.FAL\") if \$.==1; if(index(substr(\$_,2,$lo),\"QQ\")>=0){print M \$_} else {print F \$_}' IN.SDF"
}

CLEAN="rm -f OUT.* SIZE*.SDF IN.LEF IN.RIG L.BOT P.* cat.out"

# The bytes a run left, to compare the program with a peer: outputs in a fixed order, or for
# the size test the three numbers printed.
result_of() {  # job, file holding the standard output
    case "$1" in
        "size test") grep -o '[0-9]\+' "$2" | head -3 | tr '\n' ' ' ;;
        *) for f in OUT.1 OUT.MET OUT.FAL SIZE*.SDF IN.LEF IN.RIG L.BOT P.out P.MET P.FAL P.L P.R P.BOT; do
               if [ -f "$f" ]; then md5sum <"$f"; fi
           done | tr -d ' -' | tr '\n' ' ' ;;
    esac
}

# Runs one command once (in the sample folder), leaving its outputs; its wall seconds.
once() {
    local t0 t1
    t0=$(date +%s.%N)
    sh -c "$1" >stdout.txt 2>stderr.txt || echo "  (failed: $1)" >&2
    t1=$(date +%s.%N)
    calc "%.6f" "$t1 - $t0"
}

mib() { calc "%.1f" "$1 / 1024"; }

# The input files of one record length, made once and reused while their size is right.
prepare() {  # length, records, folder, split column
    local L=$1 n=$2 dir=$3 C=$4
    mkdir -p "$dir"
    if [ ! -f "$dir/IN.SDF" ] || [ "$(stat -c %s "$dir/IN.SDF")" -ne $((n * (L + 2))) ]; then
        "$EB" generate "$dir/IN.SDF" "$n" "$L" "$dir/LOOK.UP"
        rm -f "$dir/L.SDF" "$dir/R.SDF"
    fi
    if [ ! -f "$dir/L.SDF" ]; then
        (cd "$dir" && rm -f IN.LEF IN.RIG && "$BIN" IN.SDF /H"$C" >/dev/null && mv IN.LEF L.SDF &&
            mv IN.RIG R.SDF)
    fi
    cat "$dir/IN.SDF" "$dir/L.SDF" "$dir/R.SDF" >/dev/null
}

run_size() {
    local L=$1 C FIX n
    C=$([ "$L" -ge 100 ] && echo 30 || echo 4)
    FIX=$((L + L / 5))
    n=$(records_for "$L")
    local work=$DATA/r$L-$n sample=$DATA/r$L-$((n / 10)) small=$DATA/r$L-$((1000000 / (L + 2)))
    prepare "$L" "$n" "$work" "$C"
    prepare "$L" $((n / 10)) "$sample" "$C"
    prepare "$L" $((1000000 / (L + 2))) "$small" "$C"
    cp "$work/LOOK.UP" "$sample/LOOK.UP"
    local bytes
    bytes=$(stat -c %s "$work/IN.SDF")
    define_jobs "$L" "$C" "$FIX"

    echo
    local busy_note="no busy rounds"
    [ "$LOAD" -gt 0 ] &&
        busy_note="busy: $LOAD spinning, best of $BUSY_ROUNDS (peers $BUSY_PEER_ROUNDS)"
    echo "records of $L bytes: $n records, $((bytes / 1000000)) MB; best of $ROUNDS rounds" \
        "(peers $PEER_ROUNDS); $busy_note; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    printf '%-18s %7s  %-6s %7s %7s  %-10s %7s %7s %12s  %13s  %s\n' job "MB/s" limit "MB/s" \
        "x limit" peer "MB/s" "x peer" "x peer busy" "peak MiB 1MB" "full"
    local entry
    for entry in "${JOBS[@]}"; do
        IFS=$'\t' read -r -a f <<<"$entry"
        local name=${f[0]} ours=${f[1]} limit=${f[2]}
        if [ -n "$ONLY" ]; then
            local hit="" w
            for w in $ONLY; do [[ $name == *"$w"* ]] && hit=1; done
            [ -n "$hit" ] || continue
        fi
        local rows=("$name|$ours")
        if [ -n "$HAVE_CLI" ] && cli_of "$name" "$L" "$C" "$FIX" >/dev/null; then
            rows+=("cli $name|$(cli_of "$name" "$L" "$C" "$FIX")")
        fi
        # The strongest peer: the fastest candidate that writes what the program writes.
        cd "$sample"
        eval "$CLEAN"
        once "$ours" >/dev/null
        local want best_peer="" best_cmd="" best_t="" i fair_names=() fair_cmds=() fair_t=()
        want=$(result_of "$name" stdout.txt)
        for ((i = 3; i < ${#f[@]}; ++i)); do
            local pname=${f[$i]%%=*} pcmd=${f[$i]#*=} t got
            eval "$CLEAN"
            t=$(once "$pcmd")
            got=$(result_of "$name" stdout.txt)
            if [ "$got" != "$want" ]; then
                echo "  ($name: $pname writes other bytes; left out)" >&2
                continue
            fi
            fair_names+=("$pname") fair_cmds+=("$pcmd") fair_t+=("$t")
            if [ -z "$best_t" ] || [ "$(calc %d "$t < $best_t")" = 1 ]; then
                best_t=$t best_peer=$pname best_cmd=$pcmd
            fi
        done
        eval "$CLEAN"
        # On the busy machine, every row of the job and its peers in turn: the strongest peer
        # and the runner-up when it came within a fifth of it, for a load may reorder near
        # equals.
        local busy_lines="" r
        if [ "$LOAD" -gt 0 ]; then
            local busy_args=() second=""
            for r in "${!rows[@]}"; do busy_args+=("r$r" "${rows[$r]#*|}"); done
            for i in "${!fair_cmds[@]}"; do
                if [ "${fair_names[$i]}" = "$best_peer" ]; then
                    busy_args+=("p$i@$BUSY_PEER_ROUNDS" "${fair_cmds[$i]}")
                elif [ -z "$second" ] || [ "$(calc %d "${fair_t[$i]} < ${fair_t[$second]}")" = 1 ]
                then
                    second=$i
                fi
            done
            [ -n "$second" ] && [ "$(calc %d "${fair_t[$second]} <= 1.2 * $best_t")" = 1 ] &&
                busy_args+=("p$second@$BUSY_PEER_ROUNDS" "${fair_cmds[$second]}")
            [ -n "$best_peer" ] || busy_args+=("p@$BUSY_PEER_ROUNDS" true)
            cd "$work"
            busy "$BUSY_ROUNDS" "$CLEAN" -- "${busy_args[@]}"
            eval "$CLEAN"
            busy_lines=$(<"$BUSY_OUT")
            [ -n "${RAW:-}" ] && sed 's/^/    busy /' "$BUSY_OUT"
        fi
        for r in "${!rows[@]}"; do
            local row=${rows[$r]}
            local label=${row%%|*} cmd=${row#*|}
            # The same bytes again through this front end.
            if [ "$label" != "$name" ]; then
                cd "$sample" && eval "$CLEAN"
                once "$cmd" >/dev/null
                [ "$(result_of "$name" stdout.txt)" = "$want" ] ||
                    echo "  ($label writes other bytes than the editor)" >&2
                eval "$CLEAN"
            fi
            cd "$small" && eval "$CLEAN"
            local small_kib
            small_kib=$("$TIMING" 1 "$CLEAN" -- ours "$cmd" | awk '{print $4}')
            eval "$CLEAN"
            cd "$work"
            local out
            out=$("$TIMING" --at-least "$AT_LEAST" "$ROUNDS" "$CLEAN" -- ours "$cmd" limit "$limit" \
                "peer@$PEER_ROUNDS" "${best_cmd:-true}")
            eval "$CLEAN"
            local t_ours t_limit t_peer kib
            t_ours=$(awk '$1 == "ours" {print $2}' <<<"$out")
            kib=$(awk '$1 == "ours" {print $4}' <<<"$out")
            t_limit=$(awk '$1 == "limit" {print $2}' <<<"$out")
            t_peer=$(awk '$1 == "peer" {print $2}' <<<"$out")
            [ -n "${RAW:-}" ] && echo "$out" | sed 's/^/    /'
            local x_busy="-" busy_name=""
            if [ -n "$busy_lines" ]; then
                local fastest
                read -r x_busy fastest < <(awk -v row="r$r" '$1 == row {o = $2}
                    $1 ~ /^p/ && (p == "" || $2 < p) {p = $2; n = substr($1, 2)}
                    END {printf "%.1f %s\n", p / o, n}' <<<"$busy_lines")
                [ -n "$fastest" ] && [ "${fair_names[$fastest]}" != "$best_peer" ] &&
                    busy_name="  (busy peer: ${fair_names[$fastest]})"
            fi
            printf '%-18s %7s  %-6s %7s %7s  %-10s %7s %7s %12s  %13s  %s%s\n' "$label" \
                "$(calc %.0f "$bytes / $t_ours / 1e6")" "$([[ $limit == wc* ]] && echo "wc -l" || echo cat)" \
                "$(calc %.0f "$bytes / $t_limit / 1e6")" "$(calc %.2f "$t_limit / $t_ours")" \
                "${best_peer:-none}" "$(calc %.0f "$bytes / $t_peer / 1e6")" \
                "$(calc %.1f "$t_peer / $t_ours")" "$x_busy" "$(mib "$small_kib")" "$(mib "$kib")" \
                "$busy_name"
        done
    done
}

# The same job through the command-line interface, where the program has one.
cli_of() {  # job, length, split column, fix size
    local command
    case "$1" in
        "size test") command="--size-test IN.SDF" ;;
        "size fix") command="--fix $4 IN.SDF" ;;
        split) command="--split $3 IN.SDF" ;;
        glue) command="--glue L.SDF R.SDF" ;;
        delete) command="--delete 4 3 IN.SDF -o OUT.1" ;;
        "insert spaces") command="--insert 5 3 IN.SDF -o OUT.1" ;;
        "insert text") command="--insert-text 5 xy IN.SDF -o OUT.1" ;;
        move) command="--move 2 2 7 right IN.SDF -o OUT.1" ;;
        "pad left") command="--pad-left 5 IN.SDF -o OUT.1" ;;
        "pad right") command="--pad-right 5 IN.SDF -o OUT.1" ;;
        change) command="--change 1 ABC xyz IN.SDF -o OUT.1" ;;
        "lookup 1000") command="--lookup 1 LOOK.UP IN.SDF -o OUT.1" ;;
        "filter at") command="--filter QQ 7 --met OUT.MET --fal OUT.FAL IN.SDF" ;;
        "filter within") command="--filter QQ 3-$2 --met OUT.MET --fal OUT.FAL IN.SDF" ;;
        *) return 1 ;;
    esac
    echo "exec $BIN $command -q"
}

# Start-up: a file of one record, the program against cat, best of many runs.
startup() {
    local dir=$DATA/one
    mkdir -p "$dir" && cd "$dir"
    printf 'ABCDEFGHIJ\r\n' >IN.SDF
    local out
    out=$("$TIMING" --at-least "$AT_LEAST" 50 "$CLEAN" -- size-test "exec $BIN IN.SDF /T" \
        size-fix "exec $BIN IN.SDF /F12" editor-delete "exec $EB delete IN.SDF OUT.1" \
        cli-delete "exec $BIN --delete 1 1 IN.SDF -o OUT.1 -q" cat "exec cat IN.SDF >cat.out")
    local t_cat
    t_cat=$(awk '$1 == "cat" {print $2}' <<<"$out")
    echo
    printf 'a one-record file, best of 50 or more (cat %.2f ms):' "$(calc %.6f "$t_cat * 1000")"
    awk -v c="$t_cat" '$1 != "cat" {printf "  %s %+.2f ms", $1, ($2 - c) * 1000}' <<<"$out"
    echo
}

# Peak memory over a file of MEMORY_GB gigabytes (the 100-byte input again and again), the
# outputs written to /dev/null, against the same jobs over 1 MB: it must not grow.
memory_check() {
    local dir=$DATA/memory small=$DATA/r100-$((1000000 / 102)) reps
    mkdir -p "$dir"
    prepare 100 2000000 "$DATA/r100-2000000" 30
    prepare 100 $((1000000 / 102)) "$small" 30
    reps=$((MEMORY_GB * 1000000000 / $(stat -c %s "$DATA/r100-2000000/IN.SDF") + 1))
    if [ ! -f "$dir/IN.SDF" ] || [ "$(stat -c %s "$dir/IN.SDF")" -ne \
        $((reps * $(stat -c %s "$DATA/r100-2000000/IN.SDF"))) ]; then
        for ((i = 0; i < reps; ++i)); do cat "$DATA/r100-2000000/IN.SDF"; done >"$dir/IN.SDF"
    fi
    cp "$DATA/r100-2000000/LOOK.UP" "$dir/"
    echo
    echo "peak memory, MiB, over 1 MB and over $(($(stat -c %s "$dir/IN.SDF") / 1000000)) MB:"
    local job
    for job in "--size-test IN.SDF" "--delete 4 3 IN.SDF -o /dev/null --append" \
        "--lookup 1 LOOK.UP IN.SDF -o /dev/null --append" "--change 1 ABC xyz IN.SDF -o /dev/null --append" \
        "--delete 4 3 --move 2 2 7 right --pad-left 5 IN.SDF -o /dev/null --append"; do
        local kib_small kib_big
        kib_small=$(cd "$small" && "$TIMING" 1 "" -- m "exec $BIN $job -q" | awk '{print $4}')
        kib_big=$(cd "$dir" && "$TIMING" 1 "" -- m "exec $BIN $job -q" | awk '{print $4}')
        printf '  %-70s %5s %5s\n' "$job" "$(mib "$kib_small")" "$(mib "$kib_big")"
    done
}

echo "$(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg)"
[ -n "$HAVE_CLI" ] || echo "(this build has no command-line interface: its rows are left out)"
for size in $SIZES; do run_size "$size"; done
[ -z "$ONLY" ] && startup
[ -n "${MEMORY_GB:-}" ] && memory_check
cd "$ROOT"
[ -z "$ONLY" ] && [ -z "$QUICK" ] && bash bench/editor_seek.sh
[ -z "$ONLY" ] && [ -z "$QUICK" ] && [ -n "$HAVE_CLI" ] && bash bench/cli_chain.sh
exit 0
