#!/bin/sh
# Writes the sample files of examples/: PARTS.SDF, a parts list of 300 fixed-length records
# (CR LF after each), and VORNLOOK.UP, a LOOKUP file that renames the part codes of PARTS.SDF.
# The output is the same on every run, so the committed files can be made again at will.
#
# PARTS.SDF columns (bytes):  1-6 part number, 7-26 name, 27-30 code, 31-38 price.
set -eu
cd "$(dirname "$0")"

awk 'BEGIN {
    split("Steel,Brass,Nylon,Zinc,Alloy,Copper", material, ",")
    split("hex bolt|wing nut|flat washer|wood screw|dowel pin|pop rivet|spring|angle bracket", item, "|")
    split("BOLT,NUTS,WASH,SCRW,PINS,RIVT,SPRG,BRKT", code, ",")
    split("M3,M4,M5,M6,M8,M10,M12", size, ",")
    seed = 20240
    for (n = 1; n <= 300; n++) {
        seed = (seed * 16807) % 2147483647
        r = int(seed / 128)
        k = r % 8 + 1
        m = int(r / 8) % 6 + 1
        s = int(r / 48) % 7 + 1
        name = material[m] " " item[k] " " size[s]
        cents = int(r / 336) % 99900 + 100
        printf "P%05d%-20.20s%-4s%8.2f\r\n", n, name, code[k], cents / 100
    }
}' > PARTS.SDF

printf '%s\r\n' \
    'REM old part codes of PARTS.SDF on the LEFT and new ones on the RIGHT' \
    'BOLT,BT01' 'NUTS,NT02' 'WASH,WS03' 'SCRW,SC04' \
    'PINS,PN05' 'RIVT,RV06' 'SPRG,SP07' 'BRKT,BR08' > VORNLOOK.UP
