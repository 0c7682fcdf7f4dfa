#!/usr/bin/env bash
# The listing where users put it: behind a byte directive in real assemblers
# (ca65, dasm, xa65), as one line and split by examples/split-listing.sh, each
# binary compared byte for byte with display.out; and the labels that
# examples/make puts before listings, taken by each of them.
#
# usage: assemble.sh PROGRAM
# The listings hold literal dollar signs.
# shellcheck disable=SC2016
set -u
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../examples
# shellcheck source=lib.sh
. "$here/lib.sh"
lib_start
need ca65 ld65 dasm xa

# The cases are every pairing of these three lists, less the lines the
# assemblers cannot take: dasm and xa65 assemble a line of 512 characters and
# fail at 527 (dasm crashes, xa65 reports a syntax error).
row_counts=(1 16 100 2000)
assemblers=(ca65 dasm xa)
forms=(line split)
longest_line=512

# A linker configuration for ld65 that writes the bytes and nothing else.
ld65_config='MEMORY { ROM: start = 0, size = $10000, file = %O; } SEGMENTS { CODE: load = ROM; }'

# assemble ASSEMBLER FORM DIR: assembles DIR/display.txt, as one line or split
# by the reference's pipeline, into DIR/ASSEMBLER.bin
assemble() {
    local asm=$1 form=$2 d=$3 directive body
    case $asm in ca65 | dasm) directive=.byte ;; xa) directive=.byt ;; esac
    if [ "$form" = split ]; then
        body=$(sh "$examples/split-listing.sh" "$directive" <"$d/display.txt")
    else
        body="        $directive $(tr -d '\r' <"$d/display.txt")"
    fi
    case $asm in
        ca65)
            printf 'logo:\n%s\n' "$body" >"$d/logo.s"
            printf '%s\n' "$ld65_config" >"$d/logo.cfg"
            ca65 -o "$d/logo.o" "$d/logo.s" && ld65 -C "$d/logo.cfg" -o "$d/ca65.bin" "$d/logo.o" ;;
        dasm)
            printf '        processor 6502\n        org 0\n%s\n' "$body" >"$d/logo.asm"
            dasm "$d/logo.asm" -f3 -o"$d/dasm.bin" >/dev/null ;;
        xa)
            printf '%s\n' "$body" >"$d/logo.a65"
            xa -o "$d/xa.bin" "$d/logo.a65" ;;
    esac
}

for rows in "${row_counts[@]}"; do
    new_case "bmplist on $rows random rows"
    bmp "$dir/display.bmp" "$(head -c $((4 * rows)) /dev/urandom | od -An -v -tx1 | tr -d ' \n')"
    (cd "$dir" && "$prog" 2>/dev/null) || note "bmplist failed"
    end_case
    listed=$dir
    length=$(($(wc -c <"$listed/display.txt") - 2))
    for asm in "${assemblers[@]}"; do
        for form in "${forms[@]}"; do
            name="$rows rows through $asm, $form"
            if [ "$form" = line ] && [ "$asm" != ca65 ] && [ "$length" -gt "$longest_line" ]; then
                skip_case "$name" "a line of $length characters is past what $asm takes ($longest_line)"
                continue
            fi
            new_case "$name"
            cp "$listed/display.txt" "$listed/display.out" "$dir/"
            if ! assemble "$asm" "$form" "$dir" >"$dir/log" 2>&1; then
                note "$(head -c 300 "$dir/log")"
            elif ! cmp -s "$dir/$asm.bin" "$dir/display.out"; then
                note "the binary differs from display.out"
            fi
            end_case
        done
    done
done

# The labels examples/make gives icons, each behind another listing so that
# it stands for a place other than 0, and read back by a byte of its address:
# one an assembler took for a definition but read as something else would not
# give that byte. ca65 fails on a label that starts with a digit, dasm and
# xa65 cannot use one.
labels=(_2arrow arrow_up a_b_c _)
# assemble_label ASSEMBLER LABEL DIR: DIR/ASSEMBLER.bin from "first" and
# LABEL, each behind a listing, and the low byte of LABEL's address
assemble_label() {
    local asm=$1 label=$2 d=$3 directive=.byte
    [ "$asm" != xa ] || directive=.byt
    local body="first: $directive \$18,\$3c
$label: $directive \$7e
        $directive <$label"
    case $asm in
        ca65)
            printf '%s\n' "$body" >"$d/logo.s"
            printf '%s\n' "$ld65_config" >"$d/logo.cfg"
            ca65 -o "$d/logo.o" "$d/logo.s" && ld65 -C "$d/logo.cfg" -o "$d/ca65.bin" "$d/logo.o" ;;
        dasm)
            printf '        processor 6502\n        org 0\n%s\n' "$body" >"$d/logo.asm"
            dasm "$d/logo.asm" -f3 -o"$d/dasm.bin" ;;
        xa)
            printf '%s\n' "$body" >"$d/logo.a65"
            xa -o "$d/xa.bin" "$d/logo.a65" ;;
    esac
}
for label in "${labels[@]}"; do
    for asm in "${assemblers[@]}"; do
        new_case "the label $label through $asm"
        if ! assemble_label "$asm" "$label" "$dir" >"$dir/log" 2>&1; then
            note "$(head -c 300 "$dir/log")"
        elif [ "$(hex "$dir/$asm.bin")" != 183c7e02 ]; then
            note "the binary is [$(hex "$dir/$asm.bin")], not [183c7e02]"
        fi
        end_case
    done
done

# The reference shows the split pipeline as it stands in its file.
if grep -qxF "$(tail -n 1 "$examples/split-listing.sh")" "$here/../docs/reference.md"; then
    record "docs/reference.md shows examples/split-listing.sh"
else
    record "docs/reference.md shows examples/split-listing.sh" "its pipeline is not in docs/reference.md"
fi
finish
