#!/usr/bin/env bash
# Black-box cases for bmplist: each runs the program in a fresh directory and
# compares the files it leaves there byte for byte, its exit status and what it
# printed.
#
# usage: cli.sh GROUP PROGRAM REFERENCE HOLD [EMULATOR...]
#   GROUP      conversion | listing | header | arguments | bit-table |
#              failures | random | large | posix | low-memory | recipes
#   PROGRAM    the bmplist executable; REFERENCE and HOLD the test helpers
#   EMULATOR   the command to run all three under (e.g. env ... wine), as
#              separate words; none to run them directly
#   VERSION    (environment) the version bmplist --version must print
# The listings hold literal dollar signs, so they stand in single quotes.
# shellcheck disable=SC2016
set -u
group=$1
prog=$(realpath "$2")
ref=$(realpath "$3")
hold=$(realpath "$4")
shift 4
emu=("$@")
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
passed=0 failed=0 skipped=0 problems=()

# A 62-byte header as a 32 x 2 one-bit BMP has it, and 62 other bytes: the
# converter must not depend on either.
header=424d46000000000000003e000000280000002000000002000000010001000000000008000000130b0000130b0000000000000000000000000000ffffff00
other=$(printf 'ff%.0s' {1..31}; printf '0a0d1a%.0s' {1..10}; printf '00')

# hex FILE: the bytes of FILE as lower-case hex pairs without spaces
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
# put FILE HEX: writes the bytes HEX (spaces allowed) to FILE
put() { xxd -r -p <<<"${2// /}" >"$1"; }
# listing TEXT: the hex of TEXT with the CR LF line end, or nothing for "-"
listing() { [ "$1" = - ] || printf '%s\r\n' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# le BYTES VALUE: VALUE as a little-endian number of BYTES bytes, in hex
le() {
    local n=$1 v=$2 i out=
    ((v < 0)) && v=$((v + (1 << (8 * n))))
    for ((i = 0; i < n; i++)); do out+=$(printf '%02x' $(((v >> (8 * i)) & 255))); done
    printf '%s' "$out"
}
# bmp_header [FIELD=VALUE...]: the hex of a 62-byte header of a one-bit BMP,
# 32 x 2 unless the fields say otherwise (magic, offset, info, width, height,
# planes, bits, compression)
bmp_header() {
    local magic=424d offset=62 info=40 width=32 height=2 planes=1 bits=1 compression=0 kv
    for kv in "$@"; do local "$kv"; done
    printf '%s' "$magic$(le 4 0)$(le 4 0)$(le 4 "$offset")$(le 4 "$info")$(le 4 "$width")$(le 4 "$height")"
    printf '%s' "$(le 2 "$planes")$(le 2 "$bits")$(le 4 "$compression")$(le 4 0)$(le 4 2835)$(le 4 2835)"
    printf '%s' "$(le 4 2)$(le 4 2)00000000ffffff00"
}
# rows_for HEX: pixel rows whose display.out is HEX: a row (v>>6) 00 00 (v&3f) folds to v
rows_for() {
    local h=${1// /} i v rows=
    for ((i = ${#h} - 2; i >= 0; i -= 2)); do
        v=$((16#${h:i:2}))
        rows+=$(printf '%02x0000%02x' $((v >> 6)) $((v & 63)))
    done
    printf '%s' "$rows"
}

new_case() { case_name=$1; dir=$(mktemp -d "$work/case.XXXXXX"); chmod 777 "$dir"; notes=(); }
runner=()
# run [ARG...]: runs the program in the case's directory
# (bounded in time and in file size, so that a runaway cannot fill the disk)
run() {
    (cd "$dir" && ulimit -f 2000000 && exec timeout 300 "${runner[@]}" "${emu[@]}" "$prog" "$@") \
        >"$work/stdout" 2>"$work/stderr"
    status=$?
    tr -d '\r' <"$work/stderr" >"$work/stderr.lines"  # Windows ends console lines in CR LF
}
note() { notes+=("$*"); }
# expect_file FILE WANT: WANT is the file's bytes in hex, "dir" for a directory,
# "absent", or "any" for a file not looked at
expect_file() {
    case $2 in
        any) return ;;
        dir) [ -d "$dir/$1" ] || note "$1 is no longer a directory"; return ;;
        absent) [ ! -e "$dir/$1" ] || note "$1 exists"; return ;;
    esac
    if [ ! -f "$dir/$1" ]; then note "$1 missing"; return; fi
    local got; got=$(hex "$dir/$1")
    [ "$got" = "$2" ] || note "$1 is [${got:0:120}] not [${2:0:120}] (${#got} vs ${#2} hex digits)"
}
expect_status() { [ "$status" = "$1" ] || note "exit status $status, not $1"; }
expect_no_stdout() { [ ! -s "$work/stdout" ] || note "printed on stdout: $(head -c 200 "$work/stdout")"; }
expect_quiet() {
    expect_status 0
    expect_no_stdout
    [ ! -s "$work/stderr" ] || note "printed on stderr: $(head -c 300 "$work/stderr")"
}
# expect_failures "FILE: WHAT" ...: exit 1, nothing on stdout, and exactly these
# stderr lines in this order, each "bmplist: FILE: WHAT: REASON" with a non-empty reason
expect_failures() {
    expect_status 1
    expect_no_stdout
    local want got
    want=$(printf 'bmplist: %s\n' "$@")
    got=$(sed -n 's/^\(bmplist: [^:]*: [^:]*\): [^:][^:]*$/\1/p' "$work/stderr.lines")
    if [ "$got" != "$want" ] || [ "$(wc -l <"$work/stderr.lines")" != $# ]; then
        note "stderr is [$(tr '\n' '|' <"$work/stderr.lines")], not lines for [$(printf '%s|' "$@")]"
    fi
}
# expect_warning TEXT: exactly one stderr line, "bmplist: display.bmp: warning: ..."
# holding TEXT; "-" for none
expect_warning() {
    if [ "$1" = - ]; then
        [ ! -s "$work/stderr" ] || note "printed on stderr: $(head -c 300 "$work/stderr")"
        return
    fi
    if [ "$(wc -l <"$work/stderr.lines")" != 1 ] || ! grep -q '^bmplist: display\.bmp: warning: .*; .' "$work/stderr.lines" ||
        ! grep -qF -- "$1" "$work/stderr.lines"; then
        note "stderr is [$(tr '\n' '|' <"$work/stderr.lines")], not one warning with [$1]"
    fi
}
# expect_reference BITMAP: display.bmp, display.out and display.txt are what the
# plain reference conversion makes of BITMAP
expect_reference() {
    mkdir "$work/expected"
    (cd "$work/expected" && "${emu[@]}" "$ref" --from "$1") || note "reference failed"
    cmp -s "$dir/display.bmp" "$1" || note "display.bmp changed"
    cmp -s "$dir/display.out" "$work/expected/expected.out" || note "display.out differs from the reference"
    cmp -s "$dir/display.txt" "$work/expected/expected.txt" || note "display.txt differs from the reference"
    rm -rf "$work/expected"
}
end_case() {
    if [ ${#notes[@]} -eq 0 ]; then
        passed=$((passed + 1)); echo "ok   $case_name"
    else
        failed=$((failed + 1)); problems+=("$case_name"); echo "FAIL $case_name"
        printf '       %s\n' "${notes[@]}"
    fi
}
# skip_case NAME REASON: a case that cannot run here says so
skip_case() { skipped=$((skipped + 1)); echo "skip $1: $2"; }
finish() {
    [ $failed -eq 0 ] || printf 'failed: %s\n' "${problems[@]}"
    echo "$passed passed, $failed failed, $skipped skipped"
    [ $failed -eq 0 ] || exit 1
    [ $((passed + failed)) -gt 0 ] || exit 77  # nothing ran: the group is skipped
    exit 0
}
skip_group() { echo "skipped: $*"; exit 77; }

# bitmap SPEC: the bytes of a bitmap, SPEC being parts joined by "+" (H and G
# for the two headers, else hex), optionally cut to its first N bytes by ":N"
bitmap() {
    local spec=${1%%:*} part h=
    local IFS=+
    for part in $spec; do
        case $part in H) h+=$header ;; G) h+=$other ;; -) ;; *) h+=$part ;; esac
    done
    [ "$1" = "${1#*:}" ] || h=${h:0:$((2 * ${1#*:}))}
    printf '%s' "$h"
}

group_conversion() {
    # name | bitmap | display.out | display.txt without its CR LF ("-": empty file)
    while IFS='|' read -r name spec out txt; do
        new_case "$name"
        put "$dir/display.bmp" "$(bitmap "$spec")"
        run
        expect_status 0
        expect_no_stdout
        expect_file display.bmp "$(bitmap "$spec")"
        expect_file display.out "$out"
        expect_file display.txt "$(listing "$txt")"
        end_case
    done <<'ROWS'
two rows, the last read first|H+12345678+00000080|82fd|$82,$fd
three rows and three trailing bytes|H+12345678+00000080+ffffffff+eeeeee|ff82fd|$ff,$82,$fd
white space and line ends are pixels|H+20202020+0a0d2009|dbaa|$db,$aa
a row folding to a line feed|H+0000000a|0a|$a
any other header gives the same bytes|G+12345678+00000080|82fd|$82,$fd
empty bitmap|-||-
1 byte|H:1||-
58 bytes|H:58||-
61 bytes|H:61||-
62 bytes|H||-
65 bytes|H+01020304:65||-
66 bytes|H+00000001:66|01|$1
69 bytes|H+00000001+ffffff:69|01|$1
70 bytes|H+00000001+00000002:70|0201|$2,$1
rows folding to 20 1a 0d 0a and ff|H+00000020+0000001a+0000000d+0000000a+1a1a1a1a|ff0a0d1a20|$ff,$a,$d,$1a,$20
ROWS

    new_case "a longer earlier display.out and display.txt are replaced whole"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    head -c 5000 /dev/zero | tr '\0' 'x' >"$dir/display.out"
    head -c 5000 /dev/zero | tr '\0' 'y' >"$dir/display.txt"
    run
    expect_quiet
    expect_file display.out 82fd
    expect_file display.txt "$(listing '$82,$fd')"
    end_case

    new_case "an empty bitmap empties earlier files, with no lone line end"
    : >"$dir/display.bmp"
    printf 'stale' >"$dir/display.out"
    printf '$1,$2\r\n' >"$dir/display.txt"
    run
    expect_status 0
    expect_file display.out ""
    expect_file display.txt ""
    end_case

    new_case "the environment changes nothing"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    runner=(env LANG=de_DE.UTF-8 LC_ALL=C POSIXLY_CORRECT=1 BMPLIST=--help)
    run
    runner=()
    expect_quiet
    expect_file display.out 82fd
    expect_file display.txt "$(listing '$82,$fd')"
    end_case

    new_case "a second run gives the same three files"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080+ffffffff)"
    run
    first=$(hex "$dir/display.bmp")/$(hex "$dir/display.out")/$(hex "$dir/display.txt")
    run
    expect_status 0
    [ "$(hex "$dir/display.bmp")/$(hex "$dir/display.out")/$(hex "$dir/display.txt")" = "$first" ] ||
        note "the second run's files differ from the first's"
    end_case
}

group_listing() {
    # display.out as the bitmap's rows make it | display.txt without CR LF
    while IFS='|' read -r out txt; do
        new_case "listing of [$out]"
        put "$dir/display.bmp" "$header$(rows_for "$out")"
        run
        expect_status 0
        expect_file display.out "${out// /}"
        expect_file display.txt "$(listing "$txt")"
        end_case
    done <<'ROWS'
00|$0
01|$1
0a|$a
0f|$f
10|$10
1a|$1a
82|$82
fd|$fd
ff|$ff
82 fd|$82,$fd
ff 82 fd|$ff,$82,$fd
0a 0d 20 09|$a,$d,$20,$9
80 c0 fe|$80,$c0,$fe
ROWS

    new_case "all 256 values in order: 1009 bytes, CR and LF only at the end"
    all='' text=''
    for ((v = 0; v < 256; v++)); do all+=$(printf '%02x' $v); text+=$(printf '$%x,' $v); done
    put "$dir/display.bmp" "$(bmp_header height=256)$(rows_for "$all")"
    run
    expect_quiet
    expect_file display.out "$all"
    expect_file display.txt "$(listing "${text%,}")"
    size=$(wc -c <"$dir/display.txt")
    [ "$size" = 1009 ] || note "display.txt has $size bytes"
    [ "$(tr -cd '\r\n' <"$dir/display.txt" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
        note "display.txt has CR or LF other than its one line end"
    end_case
}

# Headers that do not fit the layout get one warning line; the files and the
# exit status are those of the plain conversion all the same.
group_header() {
    local rows=0123456789abcdef fixtures=$here/fixtures
    # name | bitmap (hex, "header:FIELD=V ..." for bmp_header, "fixture:FILE") | warning ("-": none)
    while IFS='|' read -r name spec warning; do
        new_case "$name"
        case $spec in
            header:*) read -ra fields <<<"${spec#header:}"; put "$dir/display.bmp" "$(bmp_header "${fields[@]}")$rows" ;;
            header+*) put "$dir/display.bmp" "$(bmp_header)$rows${spec#header+}" ;;
            fixture:*) cp "$fixtures/${spec#fixture:}" "$dir/display.bmp" ;;
            *) put "$dir/display.bmp" "$(bitmap "$spec")" ;;
        esac
        cp "$dir/display.bmp" "$work/given.bmp"
        run
        expect_status 0
        expect_no_stdout
        expect_warning "$warning"
        expect_reference "$work/given.bmp"
        end_case
    done <<'ROWS'
a fitting header|header:|-
a fitting header and 1 trailing byte|header+ee|-
a fitting header and 3 trailing bytes|header+eeeeee|-
24 pixels wide|header:width=24|-
1 pixel wide|header:width=1|-
no BM|header:magic=4241|not a BMP file
pixels further on|header:offset=146|pixels at byte 146 instead of 62
a larger information header|header:info=124|a 124-byte information header instead of 40
33 pixels wide|header:width=33|33 pixels wide instead of 1 to 32
0 pixels wide|header:width=0|0 pixels wide instead of 1 to 32
top-down|header:height=-2|top-down (height -2) instead of bottom-up; the rows come out bottom row first
a height of 0|header:height=0|a height of 0 instead of at least 1
2 planes|header:planes=2|2 planes instead of 1
8 bits per pixel|header:bits=8|8 bits per pixel instead of 1
compressed|header:compression=1|compression 1 instead of 0 (none)
fewer rows than the height|header:height=3|2 whole rows behind byte 62 instead of the 3 of its height; the top row is missing
more rows than the height|header:height=1|2 whole rows behind byte 62 instead of the 1 of its height; 1 row of trailing data is listed as a pixel row
empty|-|an empty file, not a BMP; the listing is empty
61 bytes|H:61|only 61 bytes: not a BMP file
Pillow, mode 1|fixture:pillow-1.bmp|-
Pillow, mode L|fixture:pillow-L.bmp|8 bits per pixel instead of 1
Pillow, mode RGB|fixture:pillow-RGB.bmp|24 bits per pixel instead of 1
ImageMagick, -monochrome BMP3:|fixture:imagemagick-bmp3.bmp|-
ImageMagick, -monochrome|fixture:imagemagick-monochrome.bmp|pixels at byte 130 instead of 62
ImageMagick, default|fixture:imagemagick-default.bmp|a 108-byte information header instead of 40
ImageMagick, 64 pixels wide|fixture:imagemagick-64-wide.bmp|64 pixels wide instead of 1 to 32
netpbm|fixture:netpbm.bmp|-
top-down, from Pillow's|fixture:top-down.bmp|top-down (height -16)
cut short, from Pillow's|fixture:truncated.bmp|the top 3 rows are missing
ROWS
}

# --help and --version touch no file; other arguments are ignored, with a warning.
group_arguments() {
    local args before after
    # arguments | what stdout holds (a fixed string, "-" for nothing) | warning ("-": none)
    while IFS='|' read -r args out warning; do
        new_case "arguments [$args]"
        put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
        put "$dir/display.out" 0a0d
        printf 'earlier' >"$dir/display.txt"
        touch -d '2001-02-03 04:05:06' "$dir"/display.*
        before=$(cd "$dir" && stat -c '%n %s %Y' ./* && hex display.out && hex display.txt)
        read -ra words <<<"$args"
        run "${words[@]}"
        after=$(cd "$dir" && stat -c '%n %s %Y' ./* && hex display.out && hex display.txt)
        expect_status 0
        if [ "$out" = - ]; then
            expect_file display.out 82fd
            expect_no_stdout
            if ! grep -qx "bmplist: warning: $warning" "$work/stderr.lines" || [ "$(wc -l <"$work/stderr.lines")" != 1 ]; then
                note "stderr is [$(tr '\n' '|' <"$work/stderr.lines")]"
            fi
        else
            [ "$before" = "$after" ] || note "the directory changed: [$before] became [$after]"
            out=${out//VERSION/${VERSION:-}}
            grep -qF -- "$out" "$work/stdout" || note "stdout lacks [$out]: $(head -c 300 "$work/stdout")"
            [ ! -s "$work/stderr" ] || note "printed on stderr: $(head -c 200 "$work/stderr")"
        fi
        end_case
    done <<'ROWS'
--help|usage: bmplist [--help | --version]|-
-h|usage: bmplist [--help | --version]|-
--version|bmplist VERSION|-
picture.bmp|-|arguments ignored: bmplist always converts display.bmp in the working directory (see bmplist --help)
--help -o other.txt|-|arguments ignored: bmplist always converts display.bmp in the working directory (see bmplist --help)
--versio|-|arguments ignored: bmplist always converts display.bmp in the working directory (see bmplist --help)
ROWS
    new_case "--version prints exactly the version"
    run --version
    [ "$(tr -d '\r' <"$work/stdout")" = "bmplist ${VERSION:-?}" ] || note "stdout is [$(cat "$work/stdout")]"
    [ -n "${VERSION:-}" ] || note "VERSION is not set"
    [ -z "$(ls -A "$dir")" ] || note "files appeared: $(ls -A "$dir")"
    end_case
}

# The README's table of which pixels reach which bit, against the program: a
# bitmap whose row i has only pixel i set (pixel 0 the leftmost, the top bit of
# the first byte) gives in display.out, read backwards, what each pixel reaches.
group_bit_table() {
    local readme=$here/../README.md rows='' p k got bits want table
    new_case "the README's bit table is what the program does"
    for ((p = 0; p < 32; p++)); do rows+=$(printf '%08x' $((1 << (31 - p)))); done
    put "$dir/display.bmp" "$(bmp_header height=32)$rows"
    run
    expect_quiet
    got=$(hex "$dir/display.out")
    table=
    for ((k = 7; k >= 0; k--)); do
        bits=
        for ((p = 0; p < 32; p++)); do
            # pixel p's row was read p-th, so its byte is the (31 - p)-th of display.out
            (((16#${got:2 * (31 - p):2} >> k) & 1)) && bits+="${bits:+, }$p"
        done
        table+="| $k | $bits |"$'\n'
    done
    want=$(sed -n '/^| bit of the row byte | pixels |$/,/^$/p' "$readme" | sed -n '3,10p')
    [ "$want" = "${table%$'\n'}" ] || note "README has [$want], the program gives [$table]"
    end_case
}

# Failures: one line for each step that fails, in the order of the steps.
group_failures() {
    # name | set-up in the case's directory | expected stderr lines, ";"-separated | display.out | display.txt
    while IFS='|' read -r name setup errors out txt; do
        new_case "$name"
        (cd "$dir" && eval "$setup")
        IFS=';' read -ra lines <<<"$errors"
        run
        expect_failures "${lines[@]}"
        expect_file display.out "$out"
        expect_file display.txt "$txt"
        end_case
    done < <(sed "s/\\\$CASE/$(bitmap H+12345678+00000080)/g" <<'ROWS'
a missing bitmap, not created; display.out emptied|printf earlier >display.out|display.bmp: cannot open for reading||
a directory as display.bmp|mkdir display.bmp|display.bmp: cannot open for reading||
a directory as display.out: nothing to list|put display.bmp $CASE; mkdir display.out|display.out: cannot open for writing;display.out: cannot open for reading|dir|
a directory as display.txt: display.out is still complete|put display.bmp $CASE; mkdir display.txt|display.txt: cannot open for writing|82fd|dir
all three directories|mkdir display.bmp display.out display.txt|display.bmp: cannot open for reading;display.out: cannot open for writing;display.out: cannot open for reading;display.txt: cannot open for writing|dir|dir
ROWS
    )
    new_case "the reason of a missing bitmap is the system's"
    run
    grep -qx 'bmplist: display.bmp: cannot open for reading: No such file or directory' "$work/stderr.lines" ||
        note "stderr is [$(cat "$work/stderr.lines")]"
    expect_file display.bmp absent
    end_case

    new_case "another process reading display.bmp does not keep it from being read"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    (cd "$dir" && exec timeout 300 "${emu[@]}" "$hold" display.bmp "$prog") >"$work/stdout" 2>"$work/stderr"
    status=$?
    expect_quiet
    expect_file display.out 82fd
    expect_file display.txt "$(listing '$82,$fd')"
    end_case
}

group_random() {
    # Sizes around the block sizes of the reads and writes (powers of two from
    # 64 KiB up), so that rows split across reads and blocks end at every phase.
    while read -r seed size; do
        new_case "random bitmap of $size bytes (seed $seed)"
        (cd "$dir" && "${emu[@]}" "$ref" "$seed" "$size") || note "reference failed"
        mv "$dir/expected.out" "$dir/expected.txt" "$work/"
        run
        expect_status 0
        expect_warning "not a BMP file"
        cmp -s "$dir/display.out" "$work/expected.out" || note "display.out differs from the reference"
        cmp -s "$dir/display.txt" "$work/expected.txt" || note "display.txt differs from the reference"
        end_case
    done <<'ROWS'
1 3145791
2 3145790
3 1048638
4 1048639
5 4194365
6 262205
7 65601
8 786494
9 70
10 4158
ROWS
}

# A bitmap past 2 GiB, where 32-bit sizes and positions would wrap: a sparse
# file of zero rows between a first row 00 00 00 01 and the last two rows
# 12 34 56 78 and 00 00 00 80. display.out then holds 82 fd, 2^29 - 2 zeros and
# 01; display.txt those as "$82,$fd," (8 bytes), "$0," each (3 bytes) and
# "$1" CR LF (4 bytes): 8 + 3 * (2^29 - 2) + 4 bytes in all.
group_large() {
    local rows=$(((1 << 29) + 1)) avail
    avail=$(df --output=avail -B1 "$work" | tail -n 1)
    [ "$avail" -gt $((6 << 30)) ] || skip_group "needs 6 GiB free in $work, has $avail bytes"
    new_case "a bitmap of 2 GiB and more converts in full"
    put "$dir/display.bmp" "$(bmp_header height=$rows)00000001"
    truncate -s $((62 + 4 * (rows - 2))) "$dir/display.bmp"
    put "$dir/tail" 1234567800000080
    cat "$dir/tail" >>"$dir/display.bmp" && rm "$dir/tail"
    run
    expect_quiet
    local out_size txt_size
    out_size=$(stat -c %s "$dir/display.out")
    txt_size=$(stat -c %s "$dir/display.txt")
    [ "$out_size" = $((rows)) ] || note "display.out has $out_size bytes, not $rows"
    [ "$(head -c 3 "$dir/display.out" | od -An -tx1 | tr -d ' \n')" = 82fd00 ] || note "display.out begins wrong"
    [ "$(tail -c 2 "$dir/display.out" | od -An -tx1 | tr -d ' \n')" = 0001 ] || note "display.out ends wrong"
    [ "$txt_size" = $((8 + 3 * (rows - 3) + 4)) ] || note "display.txt has $txt_size bytes"
    [ "$(head -c 11 "$dir/display.txt")" = '$82,$fd,$0,' ] || note "display.txt begins wrong"
    [ "$(tail -c 6 "$dir/display.txt" | od -An -tx1 | tr -d ' \n')" = 302c24310d0a ] || note "display.txt ends wrong"
    end_case
}

# Cases that need POSIX: an unprivileged user (root ignores file modes), /dev/full.
group_posix() {
    [ ${#emu[@]} -eq 0 ] || skip_group "needs POSIX file modes and /dev/full, not an emulator"
    local as_user=()
    if [ "$(id -u)" = 0 ]; then
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        "${as_user[@]}" true || skip_group "setpriv cannot drop to an unprivileged user"
    fi
    local listed_earlier earlier
    listed_earlier=$(listing '$a,$d,$1a')
    earlier=$(printf earlier | od -An -tx1 | tr -d ' \n')
    # name | set-up | expected stderr lines, ";"-separated | display.out | display.txt
    while IFS='|' read -r name setup errors out txt; do
        new_case "$name"
        (cd "$dir" && eval "$setup")
        IFS=';' read -ra lines <<<"$errors"
        runner=("${as_user[@]}")
        run
        runner=()
        expect_failures "${lines[@]}"
        expect_file display.out "$out"
        expect_file display.txt "$txt"
        end_case
    done < <(sed -e "s/\\\$CASE/$(bitmap H+12345678+00000080)/g" -e "s/\\\$LISTED_EARLIER/$listed_earlier/g" \
                 -e "s/\\\$EARLIER/$earlier/g" <<'ROWS'
a read-only display.out keeps its bytes and is listed|put display.bmp $CASE; put display.out 0a0d1a; chmod 444 display.out|display.out: cannot open for writing|0a0d1a|$LISTED_EARLIER
a read-only display.txt keeps its bytes; display.out is complete|put display.bmp $CASE; printf earlier >display.txt; chmod 444 display.txt|display.txt: cannot open for writing|82fd|$EARLIER
an unreadable display.bmp|put display.bmp $CASE; chmod 200 display.bmp; printf earlier >display.out; chmod 666 display.out|display.bmp: cannot open for reading||
a directory that admits no new file|chmod 555 .|display.bmp: cannot open for reading;display.out: cannot open for writing;display.out: cannot open for reading;display.txt: cannot open for writing|absent|absent
display.out on a full disk|put display.bmp $CASE; ln -s /dev/full display.out|display.out: write error|any|
display.txt on a full disk|put display.bmp $CASE; ln -s /dev/full display.txt|display.txt: write error|82fd|any
ROWS
    )

    new_case "new files are writable by their owner, as the umask leaves 0666"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080)"
    (umask 022 && run)
    for f in display.out display.txt; do
        mode=$(stat -c %a "$dir/$f")
        [ "$mode" = 644 ] || note "$f has mode $mode, not 644"
    done
    run
    expect_status 0
    end_case

    new_case "--help on a full standard output fails"
    (cd "$dir" && exec "$prog" --help) >/dev/full 2>"$work/stderr"
    status=$?
    expect_status 1
    grep -qx 'bmplist: standard output: write error: No space left on device' "$work/stderr" ||
        note "stderr is [$(cat "$work/stderr")]"
    end_case

    if [ ${#as_user[@]} -gt 0 ]; then
        # With no process left to the user, the writes happen without a second
        # thread. (LeakSanitizer would need a thread of its own.)
        new_case "no thread to be had: the same files"
        (cd "$dir" && "$ref" 3 3145791) || note "reference failed"
        mv "$dir/expected.out" "$dir/expected.txt" "$work/"
        runner=("${as_user[@]}")
        (ulimit -u 1 && export ASAN_OPTIONS=detect_leaks=0 && run && exit $status)
        status=$?
        runner=()
        expect_status 0
        cmp -s "$dir/display.out" "$work/expected.out" || note "display.out differs from the reference"
        cmp -s "$dir/display.txt" "$work/expected.txt" || note "display.txt differs from the reference"
        end_case
    else
        skip_case "no thread to be had" "a process limit of 1 needs root to switch to a user with no other process"
    fi
}

# The README's recipes for a drawing black on white, each run as it stands on
# a PNG (with convert standing for ImageMagick 6 and python3 for Debian's, which
# has Pillow): no warning, and the drawn pixels are the set bits.
group_recipes() {
    local tool recipes=() line rows='' row bits art=(
        "................................"
        ".##############................."
        ".#............#....###.........."
        ".#..######....#...#...#........."
        ".#............#....###.........#"
        ".##############................#"
    )
    for tool in convert-im6.q16 pnmtopng pnminvert /usr/bin/python3; do
        command -v "$tool" >/dev/null || skip_group "needs $tool (imagemagick, netpbm, python3-pil)"
    done
    /usr/bin/python3 -c 'import PIL' 2>/dev/null || skip_group "needs Pillow for /usr/bin/python3 (python3-pil)"
    mkdir "$work/bin"
    printf '#!/bin/sh\nexec convert-im6.q16 "$@"\n' >"$work/bin/convert"
    printf '#!/bin/sh\nexec /usr/bin/python3 "$@"\n' >"$work/bin/python3"
    chmod +x "$work/bin/convert" "$work/bin/python3"
    {
        echo "P2 32 ${#art[@]} 255"
        for row in "${art[@]}"; do row=${row//#/0 }; echo "${row//./255 }"; done
    } | pnmtopng >"$work/picture.png"
    for ((row = ${#art[@]} - 1; row >= 0; row--)); do
        bits=${art[row]//#/1}
        rows+=$(printf '%08x' $((2#${bits//./0})))
    done
    put "$work/wanted.bmp" "$(bmp_header height=${#art[@]})$rows"
    mapfile -t recipes < <(sed -n '/^<!-- recipes -->$/,/^```$/p' "$here/../README.md" | sed '1,2d;$d')
    [ ${#recipes[@]} -ge 3 ] || { echo "the README holds ${#recipes[@]} recipes"; exit 1; }
    for line in "${recipes[@]}"; do
        new_case "recipe: ${line%% *}"
        cp "$work/picture.png" "$dir/"
        (cd "$dir" && PATH=$work/bin:$PATH bash -euo pipefail -c "$line") >"$work/stdout" 2>&1 ||
            note "the recipe failed: $(head -c 300 "$work/stdout")"
        [ -f "$dir/display.bmp" ] && cp "$dir/display.bmp" "$work/given.bmp"
        run
        expect_quiet
        mkdir "$work/expected"
        (cd "$work/expected" && "$ref" --from "$work/wanted.bmp") || note "reference failed"
        cmp -s "$dir/display.out" "$work/expected/expected.out" ||
            note "display.out is [$(hex "$dir/display.out")], not [$(hex "$work/expected/expected.out")]"
        rm -rf "$work/expected"
        end_case
    done
}

case $group in
    conversion) group_conversion ;;
    listing) group_listing ;;
    header) group_header ;;
    arguments) group_arguments ;;
    bit-table) group_bit_table ;;
    failures) group_failures ;;
    random) group_random ;;
    large) group_large ;;
    posix) group_posix ;;
    recipes) group_recipes ;;
    *) echo "cli.sh: unknown group $group" >&2; exit 2 ;;
esac
finish
