#!/usr/bin/env bash
# Black-box cases for bmplist: each runs the program in a fresh directory and
# compares the files it leaves there byte for byte, its exit status and what it
# printed.
#
# usage: cli.sh GROUP PROGRAM REFERENCE HOLD [EMULATOR...]
#   GROUP      conversion | listing | header | picture | preview | arguments |
#              bit-table | failures | same-file | random | large | posix | recipes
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
fixtures=$here/fixtures
# shellcheck source=lib.sh
. "$here/lib.sh"
lib_start

# A 62-byte header as a 32 x 2 one-bit BMP has it, and 62 other bytes: the
# converter must not depend on either.
header=$(bmp_header)
other=$(printf 'ff%.0s' {1..31}; printf '0a0d1a%.0s' {1..10}; printf '00')
# The rows of the worked example, 12 34 56 78 then 00 00 00 80, and rows that
# draw nothing in columns 0 to 5 and set fewer than half the pixels: no warning.
example=H+12345678+00000080
quiet=H+01020304+00000080

# listing TEXT: the hex of TEXT with the CR LF line end, or nothing for "-"
listing() { [ "$1" = - ] || printf '%s\r\n' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# list_hex HEX: the hex of the listing of the bytes HEX
list_hex() {
    local h=${1// /} i text=
    for ((i = 0; i < ${#h}; i += 2)); do text+=$(printf '$%x,' $((16#${h:i:2}))); done
    [ -z "$text" ] || listing "${text%,}"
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

runner=()
# run [ARG...]: runs the program in the case's directory
# (bounded in time and in file size, so that a runaway cannot fill the disk)
run() {
    (cd "$dir" && ulimit -f 2000000 && exec timeout 300 "${runner[@]}" "${emu[@]}" "$prog" "$@") \
        >"$work/stdout" 2>"$work/stderr"
    status=$?
    tr -d '\r' <"$work/stderr" >"$work/stderr.lines"  # Windows ends console lines in CR LF
}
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
expect_no_stderr() { [ ! -s "$work/stderr" ] || note "printed on stderr: $(head -c 300 "$work/stderr")"; }
expect_quiet() { expect_status 0; expect_no_stdout; expect_no_stderr; }
# expect_failures "FILE: WHAT[: REASON]" ...: exit 1, nothing on stdout, and exactly
# these stderr lines in this order, each "bmplist: FILE: WHAT: REASON" with a
# non-empty reason, which where given must be the one
expect_failures() {
    expect_status 1
    expect_no_stdout
    local i=0 line ok=true want
    [ "$(wc -l <"$work/stderr.lines")" = $# ] || ok=false
    while $ok && IFS= read -r line; do
        i=$((i + 1))
        want=${!i}
        if [[ $want == *": "*": "* ]]; then
            [ "$line" = "bmplist: $want" ] || ok=false
        else
            [[ $line == "bmplist: $want: "?* ]] && [[ ${line#"bmplist: $want: "} != *:* ]] || ok=false
        fi
    done <"$work/stderr.lines"
    $ok || note "stderr is [$(tr '\n' '|' <"$work/stderr.lines")], not lines for [$(printf '%s|' "$@")]"
}
# expect_warnings WARNING HINT ...: exactly these pairs of stderr lines,
# "bmplist: display.bmp: warning: ..." holding WARNING, then
# "bmplist: display.bmp: hint: ..." holding HINT; none for "-"
expect_warnings() {
    [ "$1" != - ] || { expect_no_stderr; return; }
    local i=0 kind line ok=true
    [ "$(wc -l <"$work/stderr.lines")" = $# ] || ok=false
    while $ok && IFS= read -r line; do
        kind=warning; ((i % 2)) && kind=hint
        i=$((i + 1))
        [[ $line == "bmplist: display.bmp: $kind: "* ]] && [[ $line == *"${!i}"* ]] || ok=false
    done <"$work/stderr.lines"
    $ok || note "stderr is [$(tr '\n' '|' <"$work/stderr.lines")], not warnings and hints [$(printf '%s|' "$@")]"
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
# expect_preview BITMAP: standard output is the reference's preview of BITMAP, byte for byte
expect_preview() {
    mkdir "$work/expected"
    (cd "$work/expected" && "${emu[@]}" "$ref" --preview "$1") || note "reference failed"
    cmp -s "$work/stdout" "$work/expected/expected.preview" ||
        note "the preview differs from the reference: [$(head -c 100 "$work/stdout")]"
    rm -rf "$work/expected"
}
# put_bitmap SPEC: display.bmp from a fixture ("fixture:FILE"), a header with
# fields and the rows 01234567 01234567 ("header:FIELD=V ..."), those rows and
# trailing bytes ("header+HEX"), a drawing ("art [FIELD=V ...]:LINE,LINE,..."
# top line first) or the parts of bitmap SPEC
put_bitmap() {
    local fields lines
    case $1 in
        fixture:*) cp "$fixtures/${1#fixture:}" "$dir/display.bmp" ;;
        header:*) read -ra fields <<<"${1#header:}"; put "$dir/display.bmp" "$(bmp_header "${fields[@]}")0123456701234567" ;;
        header+*) put "$dir/display.bmp" "$(bmp_header)0123456701234567${1#header+}" ;;
        art*:*)
            read -ra fields <<<"${1%%:*}"
            IFS=, read -ra lines <<<"${1#*:}"
            bmp "$dir/display.bmp" "$(art_rows "${lines[@]}")" "${fields[@]:1}" ;;
        *) put "$dir/display.bmp" "$(bitmap "$1")" ;;
    esac
    cp "$dir/display.bmp" "$work/given.bmp"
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
    put "$dir/display.bmp" "$(bitmap $quiet)"
    head -c 5000 /dev/zero | tr '\0' 'x' >"$dir/display.out"
    head -c 5000 /dev/zero | tr '\0' 'y' >"$dir/display.txt"
    run
    expect_quiet
    expect_file display.out 826c
    expect_file display.txt "$(listing '$82,$6c')"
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

    new_case "a second run gives the same three files"
    put "$dir/display.bmp" "$(bitmap H+12345678+00000080+ffffffff)"
    run
    expect_status 0
    first=$(hex "$dir/display.bmp")/$(hex "$dir/display.out")/$(hex "$dir/display.txt")
    [ "$first" = "$(bitmap H+12345678+00000080+ffffffff)/ff82fd/$(listing '$ff,$82,$fd')" ] ||
        note "the first run's files are [$first]"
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
    bmp "$dir/display.bmp" "$(rows_for "$all")"
    run
    expect_status 0
    expect_file display.out "$all"
    expect_file display.txt "$(listing "${text%,}")"
    size=$(wc -c <"$dir/display.txt")
    [ "$size" = 1009 ] || note "display.txt has $size bytes"
    [ "$(tr -cd '\r\n' <"$dir/display.txt" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
        note "display.txt has CR or LF other than its one line end"
    end_case
}

# Headers that do not fit the layout get a warning line and a hint; the files
# and the exit status are those of the plain conversion all the same.
group_header() {
    # name | bitmap (see put_bitmap) | warning ("-": none) | hint
    while IFS='|' read -r name spec warning hint; do
        new_case "$name"
        put_bitmap "$spec"
        run
        expect_status 0
        expect_no_stdout
        expect_warnings "$warning" "$hint"
        expect_reference "$work/given.bmp"
        end_case
    done <<'ROWS'
a fitting header|header:|-|
a fitting header and 1 trailing byte|header+ee|-|
a fitting header and 3 trailing bytes|header+eeeeee|-|
24 pixels wide|header:width=24|-|
1 pixel wide|header:width=1|-|
no BM|header:magic=4241|not a BMP file; its bytes from 62 on are listed|export it as BMP; see "Making a suitable display.bmp" in the README
pixels further on|header:offset=146|pixels at byte 146 instead of 62; the listing does not show the picture|save it as a one-bit BMP with its pixels at byte 62
a larger information header|header:info=124|a 124-byte information header instead of 40 (it holds colour-space information)|ImageMagick's BMP3:display.bmp, or GIMP's "Do not write color space information"
an information header of another kind|header:info=12|a 12-byte information header instead of 40;|export it as BMP
33 pixels wide|header:width=33|33 pixels wide instead of 1 to 32|crop or scale it to 32 pixels wide
0 pixels wide|header:width=0|0 pixels wide instead of 1 to 32|crop or scale it to 32 pixels wide
top-down|header:height=-2|top-down (height -2) instead of bottom-up; the rows come out bottom row first|save it bottom-up
a height of 0|header:height=0|a height of 0 instead of at least 1; the listing does not show|save it again
2 planes|header:planes=2|2 planes instead of 1|save it again
8 bits per pixel|header:bits=8|8 bits per pixel instead of 1|save it with 1 bit per pixel;
compressed|header:compression=1|compression 1 instead of 0 (none)|save it uncompressed
fewer rows than the height|header:height=3|2 whole rows behind byte 62 instead of the 3 of its height; the top row is missing|save it again
more rows than the height|header:height=1|2 whole rows behind byte 62 instead of the 1 of its height; 1 row of trailing data is listed as a pixel row|save it again
the rows explained by the depth: no rows clause|header:bits=8 height=5|8 bits per pixel instead of 1; the listing|hint: save it with 1 bit per pixel; see
top-down and cut: both said|header:height=-3|top-down (height -3) instead of bottom-up, 2 whole rows behind byte 62 instead of the 3 of its height; the rows come out bottom row first, the bottom row is missing|save it bottom-up, save it again
empty|-|an empty file, not a BMP; the listing is empty|export it as BMP
61 bytes|H:61|only 61 bytes: not a BMP file|export it as BMP
Pillow, mode L|fixture:pillow-L.bmp|pixels at byte 1078 instead of 62, 8 bits per pixel instead of 1; the listing does not show the picture|hint: save it with 1 bit per pixel; see
Pillow, mode RGB|fixture:pillow-RGB.bmp|pixels at byte 54 instead of 62, 24 bits per pixel instead of 1;|hint: save it with 1 bit per pixel; see
ImageMagick, -monochrome|fixture:imagemagick-monochrome.bmp|pixels at byte 130 instead of 62, a 108-byte information header instead of 40 (it holds colour-space information);|hint: save it without colour-space information: ImageMagick's BMP3:display.bmp
ImageMagick, default|fixture:imagemagick-default.bmp|a 108-byte information header instead of 40|BMP3:
ImageMagick, 64 pixels wide|fixture:imagemagick-64-wide.bmp|64 pixels wide instead of 1 to 32;|crop or scale it to 32 pixels wide
top-down, from Pillow's|fixture:top-down.bmp|top-down (height -16)|save it bottom-up
cut short, from Pillow's|fixture:truncated.bmp|the top 3 rows are missing|save it again
ROWS
    # The hints name README parts; the parts must be there.
    new_case "every README part a hint names is a heading of the README"
    local part
    for part in "Making a suitable display.bmp" "Drawing for the display"; do
        grep -qxF "## $part" "$here/../README.md" || grep -qxF "### $part" "$here/../README.md" ||
            note "the README has no part \"$part\""
        grep -qF "\\\"$part\\\"" "$here/../src/bitmap_header.cpp" || note "no hint names \"$part\""
    done
    end_case
}

# Pictures whose header fits but whose listing would not show them: a warning
# and a hint each, the files as ever. The fixtures are what real tools save
# from a logo drawn black on white in columns 6 to 31 (fixtures/make_fixtures.sh).
group_picture() {
    local early='pixels set in columns 0 to 5 in' move='move the drawing right, into columns 6 to 31'
    local invert='invert the picture before making it one bit' colours='check the colours and transparency'
    # name | bitmap (see put_bitmap) | warning, hint, ... ("~"-separated; "-": none)
    while IFS='|' read -r name spec expected; do
        new_case "$name"
        put_bitmap "$spec"
        IFS='~' read -ra lines <<<"$expected"
        run
        expect_status 0
        expect_no_stdout
        expect_warnings "${lines[@]}"
        expect_reference "$work/given.bmp"
        end_case
    done < <(sed -e "s/\\\$EARLY/$early/g" -e "s/\\\$MOVE/$move/g" -e "s/\\\$INVERT/$invert/g" \
                 -e "s/\\\$COLOURS/$colours/g" <<'ROWS'
the clean logo, by the README's Pillow recipe|fixture:pillow-recipe.bmp|-
the clean logo, by the README's ImageMagick recipe|fixture:imagemagick-recipe.bmp|-
the clean logo, by the README's netpbm recipe|fixture:netpbm.bmp|-
Pillow's convert("1") without inverting: 364 of 512 set|fixture:pillow-1.bmp|364 of 512 pixels set; a drawing dark on light lists its background~$INVERT; see "Making a suitable display.bmp"~$EARLY 16 of 16 rows~$MOVE
ImageMagick -monochrome -negate, the order swapped|fixture:imagemagick-negate-after.bmp|364 of 512 pixels set~$INVERT~$EARLY 16 of 16 rows~$MOVE
a transparent background through ImageMagick's recipe: all $0|fixture:transparent-imagemagick.bmp|no pixel set in its 16 rows; the listing is all $0~$COLOURS
a transparent background through Pillow's recipe: all $ff|fixture:transparent-pillow.bmp|512 of 512 pixels set~$INVERT~$EARLY 16 of 16 rows~$MOVE
the logo drawn in columns 2 to 27|fixture:netpbm-early-columns.bmp|$EARLY 11 of 16 rows; only columns 6 to 31 reach the listing~$MOVE; see "Drawing for the display" in the README
one pixel in column 5, in 1 of 3 rows|art:................................,.....#..........................,......##########################|$EARLY 1 of 3 rows~$MOVE
column 6 is the first that reaches the listing|art:......#.........................|-
exactly half the pixels set, 32 of 64: not more than half|art:......##########################,......######....................|-
33 of 64 pixels set: more than half|art:......##########################,......#######...................|33 of 64 pixels set~$INVERT
nothing set|art:................................,................................|no pixel set in its 2 rows; the listing is all $0~$COLOURS
nothing set, 1 row|art:................................|no pixel set in its 1 row~$COLOURS
24 wide: only the 24 pixels of the width count, 13 of 24|art width=24:......#############.............|13 of 24 pixels set~$INVERT
24 wide: a pixel beyond the width is no picture but sets a bit|art width=24:........................#.......|-
ROWS
    )

    # Counted across reads and blocks: 199999 rows 03 ff ff ff, pixels 6 to 31
    # (26 each), then one row ff 00 00 00, pixels 0 to 7, 6 of them in columns
    # 0 to 5: 199999 * 26 + 8 = 5199982 of 200000 * 32 = 6400000 set.
    new_case "200000 rows: every pixel counted"
    bmp "$dir/display.bmp" "$(yes 03ffffff | head -n 199999 | tr -d '\n')ff000000"
    cp "$dir/display.bmp" "$work/given.bmp"
    run
    expect_status 0
    expect_warnings "5199982 of 6400000 pixels set" "invert the picture" \
        "pixels set in columns 0 to 5 in 1 of 200000 rows" "move the drawing right"
    expect_reference "$work/given.bmp"
    end_case
}

# --preview prints each row's pixels beside the bits and entry of its byte.
group_preview() {
    # The worked example: the row 00 00 00 80 (stored last, so listed first)
    # has only pixel 24 set, the top bit of b3, and folds to 82 = 10000010;
    # 12 34 56 78 is 00010010 00110100 01010110 01111000 and folds to fd.
    new_case "the worked example, exactly"
    put "$dir/display.bmp" "$(bitmap $example)"
    run --preview
    expect_status 0
    printf '%s\n' '...... ..................#.......  #.....#.  $82' \
        '...#.. #...##.#...#.#.##..####...  ######.#  $fd' >"$work/want"
    cmp -s "$work/stdout" "$work/want" || note "stdout is [$(cat "$work/stdout")]"
    expect_warnings "$(printf 'pixels set in columns 0 to 5 in 1 of 2 rows')" "move the drawing right"
    expect_file display.out 82fd
    expect_file display.txt "$(listing '$82,$fd')"
    end_case

    # Random rows around the preview's block of 16384 bytes, against the reference.
    local rows
    for rows in 1 3 16383 16384 16385 40000; do
        new_case "$rows random rows, against the reference"
        bmp "$dir/display.bmp" "$(head -c $((4 * rows)) /dev/urandom | od -An -v -tx1 | tr -d ' \n')"
        cp "$dir/display.bmp" "$work/given.bmp"
        run --preview
        expect_status 0
        expect_preview "$work/given.bmp"
        end_case
    done

    new_case "a header that does not fit: its warning, and the bytes as converted"
    put_bitmap fixture:top-down.bmp
    run --preview
    expect_status 0
    expect_warnings "top-down (height -16)" "save it bottom-up"
    expect_preview "$work/given.bmp"
    end_case

    new_case "an empty listing: no preview line"
    put "$dir/display.bmp" "$header"
    run --preview
    expect_status 0
    expect_no_stdout
    end_case

    # name | set-up | expected stderr lines (";"-separated)
    while IFS='|' read -r name setup errors; do
        new_case "$name: no preview line"
        (cd "$dir" && eval "$setup")
        IFS=';' read -ra lines <<<"$errors"
        run --preview
        expect_failures "${lines[@]}"
        end_case
    done < <(sed "s/\\\$CASE/$(bitmap $quiet)/g" <<'ROWS'
a failed listing|put display.bmp $CASE; mkdir display.txt|display.txt: cannot open for writing
a failed display.out|put display.bmp $CASE; mkdir display.out|display.out: cannot open for writing;display.out: cannot open for reading
no bitmap|:|display.bmp: cannot open for reading
ROWS
    )
}

# Options in any order and combination; --help and --version win; an unknown
# argument is exit status 2 with no file opened, created or changed.
group_arguments() {
    local before after words want_preview
    local warning='pixels set in columns 0 to 5 in 1 of 2 rows' preview_quiet preview_example
    preview_quiet=$(printf '%s\n' '...... ..................#.......  #.....#.  $82' \
        '...... .#......#.......##.....#..  .##.##..  $6c')
    preview_example=$(printf '%s\n' '...... ..................#.......  #.....#.  $82' \
        '...#.. #...##.#...#.#.##..####...  ######.#  $fd')
    # arguments | bitmap (quiet or example) | exit | stdout (text, "-" none, PREVIEW) |
    # stderr ("-" none, WARNING, or the line) | files (converted or untouched)
    while IFS='|' read -r args which want_status out err files; do
        new_case "arguments [$args] on the $which bitmap"
        if [ "$which" = quiet ]; then put "$dir/display.bmp" "$(bitmap $quiet)"; else put "$dir/display.bmp" "$(bitmap $example)"; fi
        put "$dir/display.out" 0a0d
        touch -d '2001-02-03 04:05:06' "$dir"/display.*
        before=$(cd "$dir" && stat -c '%n %s %Y' ./* && hex display.out)
        eval "words=($args)"
        run "${words[@]}"
        after=$(cd "$dir" && stat -c '%n %s %Y' ./* && hex display.out)
        expect_status "$want_status"
        case $out in
            -) expect_no_stdout ;;
            PREVIEW) want_preview=$preview_quiet; [ "$which" = example ] && want_preview=$preview_example
               [ "$(cat "$work/stdout")" = "$want_preview" ] || note "stdout is [$(cat "$work/stdout")]" ;;
            *) out=${out//VERSION/${VERSION:-}}
               [ "$(tr -d '\r' <"$work/stdout" | head -n 1)" = "$out" ] || note "stdout begins [$(head -n 1 "$work/stdout")], not [$out]" ;;
        esac
        case $err in
            -) expect_no_stderr ;;
            WARNING) expect_warnings "$warning" "move the drawing right" ;;
            *) [ "$(cat "$work/stderr.lines")" = "$err" ] || note "stderr is [$(cat "$work/stderr.lines")], not [$err]" ;;
        esac
        if [ "$files" = untouched ]; then
            [ "$before" = "$after" ] || note "the directory changed: [$before] became [$after]"
        else
            expect_file display.out "$(if [ "$which" = quiet ]; then echo 826c; else echo 82fd; fi)"
            [ -f "$dir/display.txt" ] || note "display.txt was not written"
        fi
        end_case
    done <<'ROWS'
--help|quiet|0|usage: bmplist [--preview] [--strict]|-|untouched
-h|quiet|0|usage: bmplist [--preview] [--strict]|-|untouched
--version|quiet|0|bmplist VERSION|-|untouched
--preview --strict --help|example|0|usage: bmplist [--preview] [--strict]|-|untouched
--strict --version --preview|example|0|bmplist VERSION|-|untouched
--version -h|quiet|0|usage: bmplist [--preview] [--strict]|-|untouched
|quiet|0|-|-|converted
|example|0|-|WARNING|converted
--strict|quiet|0|-|-|converted
--strict|example|1|-|WARNING|converted
--strict --strict|example|1|-|WARNING|converted
--preview|quiet|0|PREVIEW|-|converted
--preview|example|0|PREVIEW|WARNING|converted
--preview --strict|example|1|PREVIEW|WARNING|converted
--strict --preview|quiet|0|PREVIEW|-|converted
--strcit|example|2|-|bmplist: unknown argument '--strcit' (see bmplist --help)|untouched
picture.bmp|quiet|2|-|bmplist: unknown argument 'picture.bmp' (see bmplist --help)|untouched
--help --bogus|quiet|2|-|bmplist: unknown argument '--bogus' (see bmplist --help)|untouched
--preview=yes --strict|quiet|2|-|bmplist: unknown argument '--preview=yes' (see bmplist --help)|untouched
''|quiet|2|-|bmplist: unknown argument '' (see bmplist --help)|untouched
--|quiet|2|-|bmplist: unknown argument '--' (see bmplist --help)|untouched
ROWS
    new_case "--version prints exactly the version and touches nothing"
    run --version
    [ "$(tr -d '\r' <"$work/stdout")" = "bmplist ${VERSION:-?}" ] || note "stdout is [$(cat "$work/stdout")]"
    [ -n "${VERSION:-}" ] || note "VERSION is not set"
    [ -z "$(ls -A "$dir")" ] || note "files appeared: $(ls -A "$dir")"
    end_case

    new_case "an unknown argument creates no file"
    run --strcit
    expect_status 2
    [ -z "$(ls -A "$dir")" ] || note "files appeared: $(ls -A "$dir")"
    end_case
}

# The README's tables of which pixels reach which bit, against the program: a
# bitmap whose row i has only pixel i set (pixel 0 the leftmost, the top bit of
# the first byte) gives in display.out, read backwards, what each pixel reaches.
group_bit_table() {
    local readme=$here/../README.md rows='' p k got bits want table layout
    new_case "the README's bit table is what the program does"
    for ((p = 0; p < 32; p++)); do rows+=$(printf '%08x' $((1 << (31 - p)))); done
    bmp "$dir/display.bmp" "$rows"
    run
    expect_status 0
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

    # The README's one-to-one layout: its pixel for bit k, alone in a row, gives
    # exactly bit k, and all eight together give ff.
    new_case "the README's layout gives every bit from exactly one pixel"
    layout=$(sed -n 's/^| one pixel a bit | \(.*\) |$/\1/p' "$readme")
    read -ra pixels <<<"${layout//,/ }"
    [ ${#pixels[@]} = 8 ] || note "the README's layout is [$layout]"
    rows='' all=0
    for ((k = 7; k >= 0; k--)); do
        p=${pixels[7 - k]:-0}
        rows=$(printf '%08x' $((1 << (31 - p))))$rows
        all=$((all | 1 << (31 - p)))
    done
    bmp "$dir/display.bmp" "$(printf '%08x' $all)$rows"
    run
    expect_file display.out "8040201008040201ff"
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
    done < <(sed "s/\\\$CASE/$(bitmap $quiet)/g" <<'ROWS'
a missing bitmap, not created; display.out emptied|printf earlier >display.out|display.bmp: cannot open for reading: No such file or directory||
a directory as display.bmp|mkdir display.bmp|display.bmp: cannot open for reading||
a directory as display.out: nothing to list|put display.bmp $CASE; mkdir display.out|display.out: cannot open for writing;display.out: cannot open for reading|dir|
a directory as display.txt: display.out is still complete|put display.bmp $CASE; mkdir display.txt|display.txt: cannot open for writing|826c|dir
all three directories|mkdir display.bmp display.out display.txt|display.bmp: cannot open for reading;display.out: cannot open for writing;display.out: cannot open for reading;display.txt: cannot open for writing|dir|dir
ROWS
    )
    new_case "a missing bitmap is not created"
    run
    expect_file display.bmp absent
    end_case

    # Natively a held file is a plain conversion: only Windows has sharing
    # modes. Under Wine, opening display.bmp with write access fails this case.
    if [ ${#emu[@]} -gt 0 ]; then
        new_case "another process reading display.bmp, admitting no writer, does not keep it from being read"
        put "$dir/display.bmp" "$(bitmap $quiet)"
        (cd "$dir" && exec timeout 300 "${emu[@]}" "$hold" display.bmp "$prog") >"$work/stdout" 2>"$work/stderr"
        status=$?
        expect_quiet
        expect_file display.out 826c
        expect_file display.txt "$(listing '$82,$6c')"
        end_case
    else
        skip_case "a held display.bmp" "only Windows has sharing modes; elsewhere it is a plain conversion"
    fi
}

# An output that is an input, through a hard or a symbolic link: that output
# is not emptied (cp refuses such a pair too), and the run goes on as for any
# output that cannot be opened. Under Wine the links are the Linux ones.
group_same_file() {
    local bmp_hex listed_bmp
    bmp_hex=$(bitmap $quiet)
    listed_bmp=$(list_hex "$bmp_hex")
    local same_bmp='cannot open for writing: it is the same file as display.bmp'
    local same_out='cannot open for writing: it is the same file as display.out'
    # name | set-up, $LN the link command | stderr lines | display.bmp | display.out | display.txt
    for kind in hard symbolic; do
        local ln=ln; [ $kind = symbolic ] && ln="ln -s"
        while IFS='|' read -r name setup errors want_bmp want_out want_txt; do
            new_case "$name, by a $kind link"
            put "$dir/display.bmp" "$bmp_hex"
            (cd "$dir" && eval "${setup//\$LN/$ln}") || note "the set-up failed"
            IFS=';' read -ra lines <<<"$errors"
            run
            expect_failures "${lines[@]}"
            expect_file display.bmp "$want_bmp"
            [ "$want_out" = - ] || expect_file display.out "$want_out"
            [ "$want_txt" = - ] || expect_file display.txt "$want_txt"
            end_case
        done < <(sed -e "s/\\\$BMP/$bmp_hex/g" -e "s/\\\$LISTED_BMP/$listed_bmp/g" -e "s/\\\$SAME_BMP/$same_bmp/g" \
                     -e "s/\\\$SAME_OUT/$same_out/g" -e "s/\\\$LISTED_OUT/$(listing '$82,$6c')/g" <<'ROWS'
display.out is display.bmp: it is listed as it stands|$LN display.bmp display.out|display.out: $SAME_BMP|$BMP|$BMP|$LISTED_BMP
display.txt is display.bmp|$LN display.bmp display.txt|display.txt: $SAME_BMP|$BMP|826c|$BMP
display.txt is display.out|printf earlier >display.out; $LN display.out display.txt|display.txt: $SAME_OUT|$BMP|826c|826c
all three are one file|$LN display.bmp display.out; $LN display.bmp display.txt|display.out: $SAME_BMP;display.txt: $SAME_BMP|$BMP|$BMP|$BMP
ROWS
        )
    done
    # display.out made first, then display.txt pointing at it, so that the
    # symbolic link resolves; display.bmp itself a link to display.out.
    new_case "display.bmp a symbolic link to display.out: the bitmap is kept"
    put "$dir/display.out" "$bmp_hex"
    ln -s display.out "$dir/display.bmp"
    run
    expect_failures "display.out: $same_bmp"
    expect_file display.out "$bmp_hex"
    expect_file display.txt "$listed_bmp"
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
        expect_warnings "not a BMP file" "export it as BMP"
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
    expect_status 0
    local out_size txt_size
    out_size=$(stat -c %s "$dir/display.out")
    txt_size=$(stat -c %s "$dir/display.txt")
    [ "$out_size" = $((rows)) ] || note "display.out has $out_size bytes, not $rows"
    [ "$(head -c 3 "$dir/display.out" | od -An -tx1 | tr -d ' \n')" = 82fd00 ] || note "display.out begins wrong"
    [ "$(tail -c 2 "$dir/display.out" | od -An -tx1 | tr -d ' \n')" = 0001 ] || note "display.out ends wrong"
    [ "$txt_size" = $((8 + 3 * (rows - 3) + 4)) ] || note "display.txt has $txt_size bytes"
    [ "$(head -c 11 "$dir/display.txt")" = '$82,$fd,$0,' ] || note "display.txt begins wrong"
    [ "$(tail -c 6 "$dir/display.txt" | od -An -tx1 | tr -d ' \n')" = 302c24310d0a ] || note "display.txt ends wrong"
    # (the rows set their pixels in columns 0 to 5: pixel 3 of 12 34 56 78)
    expect_warnings "pixels set in columns 0 to 5 in 1 of $rows rows" "move the drawing right"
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
    # name | arguments | set-up | expected stderr lines, ";"-separated | display.out | display.txt
    while IFS='|' read -r name args setup errors out txt; do
        new_case "$name"
        (cd "$dir" && eval "$setup")
        IFS=';' read -ra lines <<<"$errors"
        runner=("${as_user[@]}")
        eval "words=($args)"
        run "${words[@]}"
        runner=()
        expect_failures "${lines[@]}"
        expect_file display.out "$out"
        expect_file display.txt "$txt"
        end_case
    done < <(sed -e "s/\\\$CASE/$(bitmap $quiet)/g" -e "s/\\\$LISTED_EARLIER/$listed_earlier/g" \
                 -e "s/\\\$EARLIER/$earlier/g" <<'ROWS'
a read-only display.out keeps its bytes and is listed||put display.bmp $CASE; put display.out 0a0d1a; chmod 444 display.out|display.out: cannot open for writing: Permission denied|0a0d1a|$LISTED_EARLIER
a read-only display.out: no preview|--preview|put display.bmp $CASE; put display.out 0a0d1a; chmod 444 display.out|display.out: cannot open for writing|0a0d1a|$LISTED_EARLIER
a read-only display.txt keeps its bytes; display.out is complete||put display.bmp $CASE; printf earlier >display.txt; chmod 444 display.txt|display.txt: cannot open for writing|826c|$EARLIER
an unreadable display.bmp||put display.bmp $CASE; chmod 200 display.bmp; printf earlier >display.out; chmod 666 display.out|display.bmp: cannot open for reading: Permission denied||
an unreadable display.bmp is kept from display.out, a hard link to it||put display.bmp $CASE; chmod 600 display.bmp; ln display.bmp display.out; chmod 200 display.bmp; if [ "$(id -u)" = 0 ]; then chown 65534 display.bmp; fi|display.bmp: cannot open for reading;display.out: cannot open for writing: it is the same file as display.bmp;display.out: cannot open for reading|$CASE|
a directory that admits no new file||chmod 555 .|display.bmp: cannot open for reading;display.out: cannot open for writing;display.out: cannot open for reading;display.txt: cannot open for writing|absent|absent
display.out on a full disk||put display.bmp $CASE; ln -s /dev/full display.out|display.out: write error: No space left on device|any|
display.txt on a full disk||put display.bmp $CASE; ln -s /dev/full display.txt|display.txt: write error: No space left on device|826c|any
ROWS
    )

    # Breaking the mode (0600 for new files) or a failing first run shows here.
    new_case "new files are writable by their owner, as the umask leaves 0666"
    put "$dir/display.bmp" "$(bitmap $quiet)"
    (umask 022 && run && exit "$status")
    status=$?
    expect_status 0
    for f in display.out display.txt; do
        mode=$(stat -c %a "$dir/$f")
        [ "$mode" = 644 ] || note "$f has mode $mode, not 644"
    done
    expect_file display.out 826c
    end_case

    # Output that cannot be written: /dev/full as standard output.
    # name | arguments | the message
    while IFS='|' read -r name args message; do
        new_case "$name"
        put "$dir/display.bmp" "$(bitmap $quiet)"
        eval "words=($args)"
        (cd "$dir" && exec "$prog" "${words[@]}") >/dev/full 2>"$work/stderr"
        status=$?
        expect_status 1
        [ "$(cat "$work/stderr")" = "$message" ] || note "stderr is [$(cat "$work/stderr")]"
        end_case
    done <<'ROWS'
--help on a full standard output fails|--help|bmplist: standard output: write error: No space left on device
--version on a full standard output fails|--version|bmplist: standard output: write error: No space left on device
--preview on a full standard output fails|--preview|bmplist: standard output: write error: No space left on device
ROWS
}

# The README's recipes for a drawing black on white, each run as it stands on
# a PNG (with convert standing for ImageMagick 6 and python3 for Debian's, which
# has Pillow): no warning, and the drawn pixels are the set bits.
group_recipes() {
    local recipes=() line art=(
        "................................"
        "......##############............"
        "......#............#....###....."
        "......#..######....#...#...#...."
        "......#............#....###....#"
        "......##############...........#"
    )
    need convert-im6.q16 pnmtopng pnminvert /usr/bin/python3
    /usr/bin/python3 -c 'import PIL' 2>/dev/null || skip_group "needs Pillow for /usr/bin/python3 (python3-pil)"
    mkdir "$work/bin"
    printf '#!/bin/sh\nexec convert-im6.q16 "$@"\n' >"$work/bin/convert"
    printf '#!/bin/sh\nexec /usr/bin/python3 "$@"\n' >"$work/bin/python3"
    chmod +x "$work/bin/convert" "$work/bin/python3"
    art_pgm "${art[@]}" | pnmtopng >"$work/picture.png"
    bmp "$work/wanted.bmp" "$(art_rows "${art[@]}")"
    mapfile -t recipes < <(sed -n '/^<!-- recipes -->$/,/^```$/p' "$here/../README.md" | sed '1,2d;$d')
    [ ${#recipes[@]} -ge 3 ] || { echo "the README holds ${#recipes[@]} recipes"; exit 1; }
    for line in "${recipes[@]}"; do
        new_case "recipe: ${line%% *}"
        cp "$work/picture.png" "$dir/"
        (cd "$dir" && PATH=$work/bin:$PATH bash -euo pipefail -c "$line") >"$work/stdout" 2>&1 ||
            note "the recipe failed: $(head -c 300 "$work/stdout")"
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
    picture) group_picture ;;
    preview) group_preview ;;
    arguments) group_arguments ;;
    bit-table) group_bit_table ;;
    failures) group_failures ;;
    same-file) group_same_file ;;
    random) group_random ;;
    large) group_large ;;
    posix) group_posix ;;
    recipes) group_recipes ;;
    *) echo "cli.sh: unknown group $group" >&2; exit 2 ;;
esac
finish
