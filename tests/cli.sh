#!/usr/bin/env bash
# Black-box cases for bmplist: each runs the program in a fresh directory and
# compares its exit status, what it printed and the files it leaves there byte
# for byte. Most cases are one row for the runner `row` of lib.sh, whose
# header says what a row holds:
#
#   row NAME SET-UP ARGUMENTS STATUS STDERR FILES [STDOUT]
#
# usage: cli.sh GROUP PROGRAM REFERENCE HOLD [EMULATOR...]
#   GROUP      one of the groups below (cli.sh --groups lists those that run in
#              a build, for tests/CMakeLists.txt)
#   PROGRAM    the bmplist executable; REFERENCE and HOLD the test helpers
#   EMULATOR   the command to run all three under (e.g. env ... wine), as
#              separate words; none to run them directly
#   VERSION    (environment) the version bmplist --version must print
# The listings hold literal dollar signs, so they stand in single quotes.
# shellcheck disable=SC2016
# The set-up strings name the bitmaps and helpers below, which shellcheck cannot see used.
# shellcheck disable=SC2034,SC2317
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"
# The groups, each where it can run (lib.sh says how).
groups=(
    'conversion any'
    'listing any'
    'header any'
    'picture any'
    'preview any'
    'arguments any'
    'names any'
    'bit-table any'
    'failures any'
    'same-file any'
    'random any'
    'large any'
    'posix native'
    'streams native'
    'edges any'
    'edges-posix native'
    'many-names plain'
    'pictures any'
    'picture-options any'
    'picture-warnings any'
    'damaged-pictures any'
    'c-header any'
    'c-compile native'
    'picture-names any'
)
lib_groups "$@"
group=$1
prog=$(realpath "$2")
ref=$(realpath "$3")
hold=$(realpath "$4")
shift 4
emu=("$@")
# Wine reads names, in arguments and on disk, in the locale's character set.
[ ${#emu[@]} -eq 0 ] || export LC_ALL=C.UTF-8
fixtures=$here/fixtures
lib_start

# The sections the hints send the reader to: the README's, or the Windows guide's.
guide='the README'
[ ${#emu[@]} -eq 0 ] || guide=README-windows.txt
see_making="see \"Making a suitable display.bmp\" in $guide"
see_drawing="see \"Drawing for the display\" in $guide"
# A header hint that asks for more than saving again offers the picture's way too.
see_picture="or convert it as a picture: bmplist --as-picture; $see_making"
drawn="draw the display's 8 columns in pixels 6, 7 and 26 to 31, the layout that shows as drawn; $see_drawing"
invert="invert the picture before making it one bit, or, where the background was transparent, flatten it onto white first; where it is meant, --allow mostly-set; $see_making"
blurred="the display does not show the pixels as drawn: a pixel lights two bits, or two pixels one bit [not-as-drawn]"
empty="check the colours: a set pixel is colour 1 of the colour table; where the background was transparent, flatten it onto white first; $see_making"
# Each warning line ends in its kind; these tails end theirs, so they hold it.
early="only columns 6 to 31 reach the listing [early-columns]"
misread="the listing does not show the picture: it is converted as if rows of 32 one-bit pixels started at byte 62 [header]"
past_hint="save it again from the drawing, or open the picture in the page bmplist.html"
no_ending="does not end in .bmp or a picture's ending (.png, .gif, .jpg, .jpeg, .tga, .pbm, .pgm, .ppm, .pnm) (see bmplist --help)"

# A 62-byte header as a 32 x 2 one-bit BMP has it.
H=$(bmp_header)
# The worked example's rows, 12 34 56 78 then 00 00 00 80 (it sets pixel 3, in
# columns 0 to 5, so it warns), and rows that give no warning at all: pixel 31
# alone, then pixel 26 alone, each lighting one bit of its own.
EXAMPLE=${H}1234567800000080
Q=${H}0000000100000020
# What Q converts to: the row stored last (pixel 26, bit 5) first, then pixel 31 (bit 0).
Q_OUT=2001
# Pixels 6 to 31 of a top-down header: warns, and lists rows bottom first.
TOP_DOWN=$(bmp_header height=-2)0000000100000020
# What EXAMPLE warns of, as display.bmp; a bitmap that is no BMP, and an empty one.
example_warned="display.bmp: warning: pixels set in columns 0 to 5 in 1 of 2 rows; $early|display.bmp: hint: $drawn|display.bmp: warning: in 2 of 2 rows $blurred"
not_bmp="display.bmp: warning: not a BMP file; its bytes from 62 on are listed as pixel rows all the same [header]|display.bmp: hint: export it as BMP; $see_picture"
empty_bmp="display.bmp: warning: an empty file, not a BMP; the listing is empty [header]|display.bmp: hint: export it as BMP; $see_making"

# txt LISTING: the hex of display.txt for LISTING, its CR LF added
txt() { printf '%s\r\n' "$1" | od -An -v -tx1 | tr -d ' \n'; }
# txt_of HEX: the hex of the listing of the bytes HEX
txt_of() {
    local h=${1// /} i text=
    for ((i = 0; i < ${#h}; i += 2)); do text+=$(printf '$%x,' $((16#${h:i:2}))); done
    [ -z "$text" ] || txt "${text%,}"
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
# art FILE [FIELD=V ...] LINE...: FILE a bitmap of the picture drawn in LINEs,
# top line first, "#" a set pixel; FIELD=V words change its header
art() {
    local file=$1 fields=(); shift
    while [[ ${1:-} == *=* ]]; do fields+=("$1"); shift; done
    bmp "$file" "$(art_rows "$@")" "${fields[@]}"
}
# reference_of BITMAP: the hex of display.out and display.txt that the plain
# reference makes of BITMAP, as FILES words
reference_of() {
    rm -rf "$work/expected" && mkdir "$work/expected"
    (cd "$work/expected" && "${emu[@]}" "$ref" --from "$1") || echo "reference-failed=1"
    printf 'display.out=%s display.txt=%s' "$(hex "$work/expected/expected.out")" "$(hex "$work/expected/expected.txt")"
}

# hdr FIELD=V ...: display.bmp, a header with these fields and Q's two rows
hdr() { put display.bmp "$(bmp_header "$@")0000000100000020"; }
# fixture NAME: display.bmp, a copy of tests/fixtures/NAME.bmp
fixture() { cp "$fixtures/$1.bmp" display.bmp; }

# draw FILE [C=RRGGBB[AA] ...] [mode=MODE] [OPTION=V ...] LINE...: FILE, the
# picture drawn in LINEs (top line first, "#" black, "." white, any other
# character C the colour given it), saved by Pillow in the format its ending
# names, in MODE (L unless given; I;16 for 16-bit grey, P for a palette of the
# colours used), with Pillow's save options OPTION=V
draw() {
    /usr/bin/python3 - "$@" <<'PY'
import sys
from PIL import Image
out, colours, mode, options, lines = sys.argv[1], {"#": "000000", ".": "ffffff"}, "L", {}, []
for a in sys.argv[2:]:
    k, eq, v = a.partition("=")
    if not eq:
        lines.append(a)
    elif len(k) == 1:
        colours[k] = v
    elif k == "mode":
        mode = v
    else:
        options[k] = int(v) if v.isdigit() else v
rgba = [tuple(bytes.fromhex(colours[c].ljust(8, "f"))) for line in lines for c in line]
size = (len(lines[0]), len(lines))
picture = Image.new("RGBA", size)
picture.putdata(rgba)
if mode == "I;16":
    grey = picture.convert("L")
    picture = Image.new("I;16", size)
    picture.putdata([v * 257 for v in grey.getdata()])
elif mode == "P":
    used = sorted(set(p[:3] for p in rgba))
    picture = Image.new("P", size)
    picture.putpalette([v for c in used for v in c])
    picture.putdata([used.index(p[:3]) for p in rgba])
else:
    picture = picture.convert(mode)
picture.save(out, **options)
PY
}
# png FILE W H [DAMAGE]: FILE a PNG written byte by byte, W x H pixels of 8-bit
# grey: the smiley where it is 8 x 8, else white; DAMAGE one of cut (the file
# ends inside its IDAT chunk), short (a whole zlib stream of half the rows),
# crc (IDAT's CRC off by one), adler (the zlib checksum off by one, the CRC
# made to match), no-iend, two-ihdr, after-iend (a byte after IEND), bomb
# (the IDAT chunk cut to the 71 bytes that make the file 128)
png() {
    /usr/bin/python3 - "$@" "${smiley[@]}" <<'PY'
import struct, sys, zlib
out, w, h, damage, smiley = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5:]
def chunk(kind, data, off=0):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", (zlib.crc32(kind + data) + off) & 0xFFFFFFFF)
if (w, h) == (8, 8):
    raw = b"".join(b"\0" + bytes(0 if c == "#" else 255 for c in line) for line in smiley)
else:
    raw = (b"\0" + b"\xff" * w) * min(h, 64)
data = zlib.compress(raw[: len(raw) // 2] if damage == "short" else raw, 9)
if damage == "adler":
    data = data[:-4] + struct.pack(">I", (struct.unpack(">I", data[-4:])[0] + 1) & 0xFFFFFFFF)
if damage == "bomb":
    data = (data + bytes(71))[:71]
ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
png = b"\x89PNG\r\n\x1a\n" + ihdr + (ihdr if damage == "two-ihdr" else b"") + chunk(b"IDAT", data, damage == "crc")
png += b"" if damage == "no-iend" else chunk(b"IEND", b"") + (b"\0" if damage == "after-iend" else b"")
open(out, "wb").write(png[:-20] if damage == "cut" else png)
PY
}
# pnm FILE MAGIC HEADER HEX: FILE the PBM, PGM or PPM "MAGIC HEADER" (as "8 8"
# or "8 8 255") then a line end, and the bytes HEX
pnm() { { printf '%s %s\n' "$2" "$3"; xxd -r -p <<<"${4// /}"; } >"$1"; }

group_conversion() {
    # The header says 2 rows: more or fewer are said, and converted all the same.
    local again="display.bmp: hint: save it again; $see_making" rows="whole rows behind byte 62 instead of the 2 of its height"
    row "two rows, the last read first" 'put display.bmp $EXAMPLE' '' 0 "$example_warned" "display.out=82fd display.txt=$(txt '$82,$fd')"
    row "three rows and three trailing bytes" 'put display.bmp ${H}1234567800000080ffffffffeeeeee' '' 0 \
        "display.bmp: warning: 3 $rows; 1 row of trailing data is listed as a pixel row [header]|$again" \
        "display.out=ff82fd display.txt=$(txt '$ff,$82,$fd')"
    row "white space and line ends are pixels" 'put display.bmp ${H}202020200a0d2009' '' 0 \
        "display.bmp: warning: pixels set in columns 0 to 5 in 2 of 2 rows; $early|display.bmp: hint: $drawn|display.bmp: warning: in 2 of 2 rows $blurred" \
        "display.out=dbaa display.txt=$(txt '$db,$aa')"
    row "rows folding to ff 20 1a 0d 0a" 'put display.bmp ${H}000000200000001a0000000d0000000a1a1a1a1a' '' 0 \
        "display.bmp: warning: 5 $rows; 3 rows of trailing data are listed as pixel rows [header]|$again" \
        "display.out=ff0a0d1a20 display.txt=$(txt '$ff,$a,$d,$1a,$20')"
    row "any other 62 bytes give the same rows" 'put display.bmp $(printf "0a0d%.0s" {1..31})1234567800000080' '' 0 "$not_bmp" \
        "display.out=82fd display.txt=$(txt '$82,$fd')"
    # Sizes around the first whole row: 62 + 4 bytes.
    local size warned
    for size in 0 1 61 62 65; do
        case $size in
            0) warned=$empty_bmp ;;
            1 | 61) warned="display.bmp: warning: only $size bytes: not a BMP file (that takes at least 62); the listing is empty [header]|display.bmp: hint: export it as BMP; $see_making" ;;
            *) warned="display.bmp: warning: 0 $rows; the top 2 rows are missing [header]|$again" ;;
        esac
        row "$size bytes: no row" "put display.bmp \${H}00000001; truncate -s $size display.bmp" '' 0 "$warned" "display.out= display.txt="
    done
    warned="display.bmp: warning: 1 whole row behind byte 62 instead of the 2 of its height; the top row is missing [header]|$again"
    row "66 bytes: one row" 'put display.bmp ${H}00000001' '' 0 "$warned" "display.out=01 display.txt=$(txt '$1')"
    row "69 bytes: one row" 'put display.bmp ${H}00000001ffffff' '' 0 "$warned" "display.out=01 display.txt=$(txt '$1')"
    row "earlier, longer files are replaced whole" \
        'put display.bmp $Q; head -c 5000 /dev/zero >display.out; head -c 5000 /dev/zero >display.txt' '' 0 '' \
        "display.out=$Q_OUT display.txt=$(txt '$20,$1')"
    row "an empty bitmap empties earlier files, with no lone line end" \
        ': >display.bmp; printf stale >display.out; printf "\$1,\$2\r\n" >display.txt' '' 0 "$empty_bmp" "display.out= display.txt="

    new_case "a second run gives the same three files"
    put "$dir/display.bmp" "${H}1234567800000080ffffffff"
    (cd "$dir" && "${emu[@]}" "$prog" && snapshot) >"$work/first" 2>/dev/null
    (cd "$dir" && "${emu[@]}" "$prog" && snapshot) >"$work/second" 2>/dev/null
    grep -q "$(txt '$ff,$82,$fd')" "$work/first" || note "the first run's files are wrong"
    diff -q <(grep -v '^\./' "$work/first") <(grep -v '^\./' "$work/second") >/dev/null || note "the second run's files differ"
    end_case
}

group_listing() {
    # The rows are drawn as they show, fd and ff beside a clear row so that not
    # more than half the pixels are set: only 00 alone warns.
    local pair out listing warned all='' text=''
    for pair in '00 $0' '01 $1' '0a $a' '0f $f' '10 $10' '1a $1a' 'fd00 $fd,$0' 'ff00 $ff,$0' '8200fd $82,$0,$fd' \
        '0a0d2009 $a,$d,$20,$9' '80c0fe $80,$c0,$fe'; do
        out=${pair% *} listing=${pair#* } warned=
        [ "$out" != 00 ] || warned="display.bmp: warning: no pixel set in its 1 row; the listing is all \$0 [none-set]|display.bmp: hint: $empty"
        row "listing of [$out]" "bmp display.bmp $(rows_for "$out")" '' 0 "$warned" "display.out=$out display.txt=$(txt "$listing")"
    done
    # All 256 values: 16 of one digit (3 bytes each), 240 of two (4 bytes each),
    # less the last ",", plus CR LF: 48 + 960 - 1 + 2 = 1009 bytes.
    for ((v = 0; v < 256; v++)); do all+=$(printf '%02x' "$v"); text+=$(printf '$%x,' "$v"); done
    row "all 256 values in order: 1009 bytes, CR and LF only at the end" "bmp display.bmp $(rows_for "$all")" '' 0 '' \
        "display.out=$all display.txt=$(txt "${text%,}")"
}

# Headers that do not fit the layout: one warning and its hint; the files are
# what the plain conversion makes all the same.
group_header() {
    local f=display.bmp
    local again="save it again; $see_making"
    row "a fitting header" 'hdr' '' 0 '' "display.out=$Q_OUT"
    row "a fitting header and 3 trailing bytes" 'hdr; printf abc >>display.bmp' '' 0 '' "display.out=$Q_OUT"
    # Pixels 26 and 31 are past the width, and still reach the listing.
    row "24 pixels wide" 'hdr width=24' --strict 1 \
        "$f: warning: pixels set past the bitmap's width of 24 in 2 of 2 rows reach the listing [past-width]|$f: hint: $past_hint" \
        "display.out=$Q_OUT"
    row "no BM" 'hdr magic=4241' '' 0 \
        "$f: warning: not a BMP file; its bytes from 62 on are listed as pixel rows all the same [header]|$f: hint: export it as BMP; $see_picture" \
        "display.out=$Q_OUT"
    row "pixels further on" 'hdr offset=146' '' 0 \
        "$f: warning: pixels at byte 146 instead of 62; the listing does not show the picture: it is converted as if rows of 32 one-bit pixels started at byte 62 [header]|$f: hint: save it as a one-bit BMP with its pixels at byte 62; $see_picture" \
        "display.out=$Q_OUT"
    row "a colour-space header" 'hdr info=124' '' 0 \
        "$f: warning: a 124-byte information header instead of 40 (it holds colour-space information); $misread|$f: hint: save it without colour-space information: ImageMagick's BMP3:display.bmp, or GIMP's \"Do not write color space information\"; $see_picture" \
        "display.out=$Q_OUT"
    row "an information header of another kind" 'hdr info=12' '' 0 \
        "$f: warning: a 12-byte information header instead of 40; $misread|$f: hint: export it as BMP; $see_picture" "display.out=$Q_OUT"
    row "33 pixels wide" 'hdr width=33' '' 0 "$f: warning: 33 pixels wide instead of 1 to 32; $misread|$f: hint: make the drawing 8 pixels wide (1 to 32 once laid out); $see_picture" "display.out=$Q_OUT"
    row "0 pixels wide" 'hdr width=0' '' 0 "$f: warning: 0 pixels wide instead of 1 to 32; $misread|$f: hint: make the drawing 8 pixels wide (1 to 32 once laid out); $see_picture" "display.out=$Q_OUT"
    row "top-down" 'hdr height=-2' '' 0 \
        "$f: warning: top-down (height -2) instead of bottom-up; the rows come out bottom row first [header]|$f: hint: save it bottom-up; $see_picture" "display.out=$Q_OUT"
    row "a height of 0" 'hdr height=0' '' 0 "$f: warning: a height of 0 instead of at least 1; $misread|$f: hint: $again" "display.out=$Q_OUT"
    row "2 planes" 'hdr planes=2' '' 0 "$f: warning: 2 planes instead of 1; $misread|$f: hint: $again" "display.out=$Q_OUT"
    row "8 bits per pixel" 'hdr bits=8' '' 0 "$f: warning: 8 bits per pixel instead of 1; $misread|$f: hint: save it with 1 bit per pixel; $see_picture" "display.out=$Q_OUT"
    row "compressed" 'hdr compression=1' '' 0 "$f: warning: compression 1 instead of 0 (none); $misread|$f: hint: save it uncompressed; $see_picture" "display.out=$Q_OUT"
    row "fewer rows than the height" 'hdr height=3' '' 0 \
        "$f: warning: 2 whole rows behind byte 62 instead of the 3 of its height; the top row is missing [header]|$f: hint: $again" "display.out=$Q_OUT"
    row "more rows than the height" 'hdr height=1' '' 0 \
        "$f: warning: 2 whole rows behind byte 62 instead of the 1 of its height; 1 row of trailing data is listed as a pixel row [header]|$f: hint: $again" "display.out=$Q_OUT"
    row "top-down and cut: both said" 'hdr height=-3' '' 0 \
        "$f: warning: top-down (height -3) instead of bottom-up, 2 whole rows behind byte 62 instead of the 3 of its height; the rows come out bottom row first, the bottom row is missing [header]|$f: hint: save it bottom-up, save it again; $see_picture" "display.out=$Q_OUT"
    row "the rows explained by the depth: no rows clause" 'hdr bits=8 height=5' '' 0 \
        "$f: warning: 8 bits per pixel instead of 1; $misread|$f: hint: save it with 1 bit per pixel; $see_picture" "display.out=$Q_OUT"
    row "an empty file" ': >display.bmp' '' 0 "$f: warning: an empty file, not a BMP; the listing is empty [header]|$f: hint: export it as BMP; $see_making" "display.out= display.txt="
    row "61 bytes" 'put display.bmp ${H:0:122}' '' 0 "$f: warning: only 61 bytes: not a BMP file (that takes at least 62); the listing is empty [header]|$f: hint: export it as BMP; $see_making" "display.out= display.txt="
    # What real tools save (fixtures/make_fixtures.sh), against the reference.
    local name warning hint
    while IFS='|' read -r name warning hint; do
        row "$name, from a real tool" "fixture $name" '' 0 "$f: warning: $warning|$f: hint: $hint; $see_making" \
            "$(reference_of "$fixtures/$name.bmp")"
    done < <(sed -e "s/MISREAD/$misread/" -e "s/AS_PICTURE$/or convert it as a picture: bmplist --as-picture/" <<'ROWS'
pillow-L|pixels at byte 1078 instead of 62, 8 bits per pixel instead of 1; MISREAD|save it with 1 bit per pixel; AS_PICTURE
pillow-RGB|pixels at byte 54 instead of 62, 24 bits per pixel instead of 1; MISREAD|save it with 1 bit per pixel; AS_PICTURE
imagemagick-monochrome|pixels at byte 130 instead of 62, a 108-byte information header instead of 40 (it holds colour-space information); MISREAD|save it without colour-space information: ImageMagick's BMP3:display.bmp, or GIMP's "Do not write color space information"; AS_PICTURE
imagemagick-default|pixels at byte 130 instead of 62, a 108-byte information header instead of 40 (it holds colour-space information); MISREAD|save it without colour-space information: ImageMagick's BMP3:display.bmp, or GIMP's "Do not write color space information"; AS_PICTURE
imagemagick-64-wide|64 pixels wide instead of 1 to 32; MISREAD|make the drawing 8 pixels wide (1 to 32 once laid out); AS_PICTURE
top-down|top-down (height -16) instead of bottom-up; the rows come out bottom row first [header]|save it bottom-up; AS_PICTURE
truncated|13 whole rows behind byte 62 instead of the 16 of its height; the top 3 rows are missing [header]|save it again
ROWS
    )
}


# Pictures whose header fits but whose listing would not show them: a warning
# and a hint each, the files as ever.
group_picture() {
    local f=display.bmp
    local smiley_right=() line
    for line in "${smiley[@]}"; do smiley_right+=("........................$line"); done

    # The smiley drawn as the display shows it: each line's pixels are its byte's
    # bits, bit 7 first (..####.. is 3c, .#....#. is 42, #.#..#.# is a5, ...).
    row "an 8 x 8 smiley in the layout shows as drawn" "art display.bmp $(layout "${smiley[@]}" | tr '\n' ' ')" --strict 0 '' \
        "display.out=3c42a581a599423c display.txt=$(txt '$3c,$42,$a5,$81,$a5,$99,$42,$3c')"
    # In columns 24 to 31, pixels 24 and 25 reach bits 1 and 0 as well as 7 and 6.
    row "the smiley in columns 24 to 31 does not" "art display.bmp ${smiley_right[*]}" --strict 1 \
        "$f: warning: in 6 of 8 rows $blurred|$f: hint: $drawn" ''
    row "one pixel in column 5, in 1 of 3 rows" \
        'art display.bmp ................................ .....#.......................... ......#.........................' '' 0 \
        "$f: warning: pixels set in columns 0 to 5 in 1 of 3 rows; $early|$f: hint: $drawn" \
        "display.out=000080"
    row "column 6 is the first that reaches the listing" 'art display.bmp ......#.........................' '' 0 '' "display.out=80"
    row "pixel 12 lights bits 7 and 1" 'art display.bmp ............#...................' '' 0 "$f: warning: in 1 of 1 row $blurred|$f: hint: $drawn" "display.out=82"
    row "pixels 8 and 14 both light bit 5" 'art display.bmp ........#.....#.................' '' 0 "$f: warning: in 1 of 1 row $blurred|$f: hint: $drawn" "display.out=20"
    row "pixels 6 and 14 light bits 7 and 5, one each" 'art display.bmp ......#.......#.................' '' 0 '' "display.out=a0"
    row "exactly half the pixels set, 32 of 64: not more than half" \
        'art display.bmp ......########################## ............######..............' '' 0 \
        "$f: warning: in 2 of 2 rows $blurred|$f: hint: $drawn" ''
    row "33 of 64 pixels set: more than half" \
        'art display.bmp ......########################## ......#######...................' '' 0 \
        "$f: warning: 33 of 64 pixels set; a drawing dark on light lists its background [mostly-set]|$f: hint: $invert|$f: warning: in 2 of 2 rows $blurred|$f: hint: $drawn" ''
    row "nothing set" 'art display.bmp ................................ ................................' '' 0 \
        "$f: warning: no pixel set in its 2 rows; the listing is all \$0 [none-set]|$f: hint: $empty" "display.out=0000"
    row "nothing set, 1 row" 'art display.bmp ................................' '' 0 "$f: warning: no pixel set in its 1 row; the listing is all \$0 [none-set]|$f: hint: $empty" ''
    row "24 wide: only the 24 pixels of the width count, 13 of 24" 'art display.bmp width=24 ......#############.............' '' 0 \
        "$f: warning: 13 of 24 pixels set; a drawing dark on light lists its background [mostly-set]|$f: hint: $invert|$f: warning: in 1 of 1 row $blurred|$f: hint: $drawn" ''
    row "24 wide: a pixel beyond the width sets a bit, and says so" 'art display.bmp width=24 ........................#.......' '' 0 \
        "$f: warning: pixels set past the bitmap's width of 24 in 1 of 1 row reach the listing [past-width]|$f: hint: $past_hint" "display.out=82"
    # The warnings come each once, in one order: more than half, columns 0 to 5, not as drawn.
    row "all three at once" 'art display.bmp "################################" ......##........................' --strict 1 \
        "$f: warning: 34 of 64 pixels set; a drawing dark on light lists its background [mostly-set]|$f: hint: $invert|$f: warning: pixels set in columns 0 to 5 in 1 of 2 rows; $early|$f: hint: $drawn|$f: warning: in 1 of 2 rows $blurred" ''

    # What real tools save from a logo drawn black on white in columns 6 to 31
    # (fixtures/make_fixtures.sh): its lettering does not show as drawn.
    local name expected
    while IFS='|' read -r name expected; do
        row "$name, from a real tool" "fixture $name" '' 0 "$expected" "$(reference_of "$fixtures/$name.bmp")"
    done < <(sed -e "s/DRAWN/$(sed 's/[\/&]/\\&/g' <<<"$drawn")/g" -e "s/INVERT/$(sed 's/[\/&]/\\&/g' <<<"$invert")/g" \
                 -e "s/BLURRED/$blurred/g" -e "s/EARLY/$early/g" -e "s/EMPTY/$(sed 's/[\/&]/\\&/g' <<<"$empty")/g" <<'ROWS'
pillow-recipe|display.bmp: warning: in 10 of 16 rows BLURRED|display.bmp: hint: DRAWN
imagemagick-recipe|display.bmp: warning: in 10 of 16 rows BLURRED|display.bmp: hint: DRAWN
netpbm|display.bmp: warning: in 10 of 16 rows BLURRED|display.bmp: hint: DRAWN
pillow-1|display.bmp: warning: 364 of 512 pixels set; a drawing dark on light lists its background [mostly-set]|display.bmp: hint: INVERT|display.bmp: warning: pixels set in columns 0 to 5 in 16 of 16 rows; EARLY|display.bmp: hint: DRAWN|display.bmp: warning: in 15 of 16 rows BLURRED
imagemagick-negate-after|display.bmp: warning: 364 of 512 pixels set; a drawing dark on light lists its background [mostly-set]|display.bmp: hint: INVERT|display.bmp: warning: pixels set in columns 0 to 5 in 16 of 16 rows; EARLY|display.bmp: hint: DRAWN|display.bmp: warning: in 15 of 16 rows BLURRED
transparent-imagemagick|display.bmp: warning: no pixel set in its 16 rows; the listing is all $0 [none-set]|display.bmp: hint: EMPTY
transparent-pillow|display.bmp: warning: 512 of 512 pixels set; a drawing dark on light lists its background [mostly-set]|display.bmp: hint: INVERT|display.bmp: warning: pixels set in columns 0 to 5 in 16 of 16 rows; EARLY|display.bmp: hint: DRAWN|display.bmp: warning: in 16 of 16 rows BLURRED
netpbm-early-columns|display.bmp: warning: pixels set in columns 0 to 5 in 11 of 16 rows; EARLY|display.bmp: hint: DRAWN|display.bmp: warning: in 11 of 16 rows BLURRED
ROWS
    )

    row "the logo's lettering fails --strict" 'fixture pillow-recipe' --strict 1 \
        "$f: warning: in 10 of 16 rows $blurred|$f: hint: $drawn" "$(reference_of "$fixtures/pillow-recipe.bmp")"

    # Counted across reads and blocks: 199999 rows 03 ff ff ff, pixels 6 to 31
    # (26 each), then one row ff 00 00 00, pixels 0 to 7, 6 of them in columns
    # 0 to 5: 199999 * 26 + 8 = 5199982 of 200000 * 32 = 6400000 set. Every
    # row but the last sets a two-bit pixel; the last sets pixels 6 and 7, bits 7 and 6.
    row "200000 rows: every pixel counted" "bmp display.bmp \$(yes 03ffffff | head -n 199999 | tr -d '\n')ff000000" '' 0 \
        "$f: warning: 5199982 of 6400000 pixels set; a drawing dark on light lists its background [mostly-set]|$f: hint: $invert|$f: warning: pixels set in columns 0 to 5 in 1 of 200000 rows; $early|$f: hint: $drawn|$f: warning: in 199999 of 200000 rows $blurred" ''

    # An 8-column drawing laid out in 8 of the 32 pixels lights the display
    # fully at a quarter of the row's pixels: the share that warns is that of
    # the display pixels of the rows shown as drawn, 8 a row. The smiley sets
    # 26 of its 64; its background, 38.
    local display_share="display pixels of the rows shown as drawn are set; a drawing dark on light lists its background [mostly-set]"
    row "icon8-recipe, the 8-column recipe: quiet" 'fixture icon8-recipe' --strict 0 '' "$(reference_of "$fixtures/icon8-recipe.bmp")"
    row "icon8-no-flatten, transparent and not flattened: all lit" 'fixture icon8-no-flatten' --strict 1 \
        "$f: warning: 64 of the 64 $display_share|$f: hint: $invert" "$(reference_of "$fixtures/icon8-no-flatten.bmp")"
    row "icon8-no-negate, not inverted: its background lit" 'fixture icon8-no-negate' --strict 1 \
        "$f: warning: 38 of the 64 $display_share|$f: hint: $invert" "$(reference_of "$fixtures/icon8-no-negate.bmp")"
    row "icon8-light-on-dark, through the exact recipe" 'fixture icon8-light-on-dark' --strict 1 \
        "$f: warning: 38 of the 64 $display_share|$f: hint: $invert" "$(reference_of "$fixtures/icon8-light-on-dark.bmp")"
    # Where both shares are over half, only the larger warns. A row of pixels 6
    # to 31 (26 set, not shown as drawn) and two laid out all lit (8 each): 42
    # of 96 is not over half, the display's 16 of 16 is. Three rows of pixels 6
    # to 31 and one that lights 5 of the display's 8: 83 of 128 (65 %) against
    # 5 of 8 (62.5 %).
    local row6="......##########################"
    row "one of the two shares: the display's, the larger" \
        "art display.bmp $row6 ......##..................###### ......##..................######" '' 0 \
        "$f: warning: 16 of the 16 $display_share|$f: hint: $invert|$f: warning: in 1 of 3 rows $blurred|$f: hint: $drawn" ''
    row "one of the two shares: the row's, the larger" \
        "art display.bmp $row6 $row6 $row6 ......##..................###..." '' 0 \
        "$f: warning: 83 of 128 pixels set; a drawing dark on light lists its background [mostly-set]|$f: hint: $invert|$f: warning: in 3 of 4 rows $blurred|$f: hint: $drawn" ''
    # A viewer shows an 8-pixel-wide row of pixels 0 and 1 as ##......, $c0;
    # the padding bits 26 to 31 reach the listing all the same, as $3f.
    row "8 wide with padding bits set: past the width" \
        'art display.bmp width=8 "##........................######"' --strict 1 \
        "$f: warning: pixels set in columns 0 to 5 in 1 of 1 row of a bitmap only 8 pixels wide; $early|$f: hint: lay the 8-column drawing out in pixels 6, 7 and 26 to 31 with the 8-column recipe, or open the picture in the page bmplist.html, which does; $see_making|$f: warning: pixels set past the bitmap's width of 8 in 1 of 1 row reach the listing [past-width]|$f: hint: $past_hint" \
        "display.out=3f"
}

# --preview prints each row's pixels beside the bits and entry of its byte.
group_preview() {
    # The worked example: the row 00 00 00 80 (stored last, so listed first)
    # has only pixel 24 set, the top bit of b3, and folds to 82 = 10000010;
    # 12 34 56 78 is 00010010 00110100 01010110 01111000 and folds to fd.
    printf '%s\n' '...... ..................#.......  #.....#.  $82' \
        '...#.. #...##.#...#.#.##..####...  ######.#  $fd' >"$work/example.preview"
    row "the worked example, exactly" 'put display.bmp $EXAMPLE' --preview 0 "$example_warned" "display.out=82fd" "@$work/example.preview"
    row "an empty listing: no preview line" 'put display.bmp $H' --preview 0 \
        "display.bmp: warning: 0 whole rows behind byte 62 instead of the 2 of its height; the top 2 rows are missing [header]|display.bmp: hint: save it again; $see_making" "display.out="
    row "a failed listing: no preview line" 'put display.bmp $Q; mkdir display.txt' --preview 1 \
        'display.txt: cannot open for writing: {os}' "display.out=$Q_OUT"
    row "no bitmap: no preview line" '' --preview 1 'display.bmp: cannot open for reading: No such file or directory' ''
    # The preview comes from the bitmap's rows as converted, not from display.out.
    reference_preview "$work/q.bmp" "$Q"
    row "display.out a link to /dev/null: the run and its preview succeed, and the rows converted are listed" \
        'put display.bmp $Q; ln -s /dev/null display.out' --preview 0 '' "display.txt=$(txt '$20,$1')" "@$work/q.preview"
    # A reader of display.txt that makes display.bmp longer before the preview:
    # the change is found after the last read and ends the name, and the
    # preview still shows the rows converted, each beside its own byte.
    reference_preview "$work/grown.bmp" "$(bmp_header height=20000)$(random_rows 20000)"
    row "display.bmp grows before the preview: changed while it was read, the lines of the rows converted" \
        "cp '$work/grown.bmp' display.bmp; mkfifo display.txt; reader display.txt 'head -c 1 >/dev/null; head -c 4000 /dev/urandom >>display.bmp; cat >/dev/null'" \
        --preview 1 'display.bmp: changed while it was read' '' "@$work/grown.preview"
    # Random rows around the preview's block, against the reference.
    local n
    for n in 1 4095 4096 4097 10000; do
        reference_preview "$work/random.bmp" "$(bmp_header height="$n")$(random_rows "$n")"
        row "$n random rows, against the reference" "cp '$work/random.bmp' display.bmp" --preview 0 "$(random_warned "$n")" '' "@$work/random.preview"
    done
}
# random_rows N: the hex of N random rows, each with pixels 0 to 5 and 24 set
# and at most 9 others, so that each row warns alike and none of them sets
# more than half its pixels; random_warned N: what they warn of
random_rows() {
    /usr/bin/python3 -c 'import os, sys
print("".join("%08x" % (int.from_bytes(os.urandom(4), "big") & 0x03244912 | 0xfc000080) for _ in range(int(sys.argv[1]))))' "$1"
}
random_warned() {
    local of="$1 of $1 rows"; [ "$1" != 1 ] || of="1 of 1 row"
    printf '%s' "display.bmp: warning: pixels set in columns 0 to 5 in $of; $early|display.bmp: hint: $drawn|display.bmp: warning: in $of $blurred"
}
# reference_preview FILE HEX: FILE the bitmap HEX, FILE's stem .preview what the reference previews of it
reference_preview() {
    put "$1" "$2"
    rm -rf "$work/expected" && mkdir "$work/expected"
    (cd "$work/expected" && "${emu[@]}" "$ref" --preview "$1") && mv "$work/expected/expected.preview" "${1%.bmp}.preview"
}
# reader FIFO SCRIPT: in the background, SCRIPT reads FIFO on its standard
# input, opened before this returns. The open does not wait (O_NONBLOCK), and
# the first read waits for a writer (poll, which a FIFO no writer has opened
# yet does not end), so that the program finds a reader and SCRIPT its bytes.
reader() {
    rm -f reader-ready
    /usr/bin/python3 -c '
import os, select, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
open("reader-ready", "w").close()
p = select.poll()
p.register(fd, select.POLLIN)
p.poll(20000)
os.set_blocking(fd, True)
os.dup2(fd, 0)
os.execvp("sh", ["sh", "-c", sys.argv[2]])' "$1" "$2" >/dev/null 2>&1 &
    while [ ! -e reader-ready ]; do sleep 0.01; done
    rm -f reader-ready
}

# Options in any order and combination; --help and --version win; a usage
# error is exit status 2 with no file opened, created or changed.
group_arguments() {
    local usage='usage: bmplist [OPTION ...] [--] [NAME.bmp | PICTURE ...]'
    local warned=$example_warned
    local args status out
    local setq='put display.bmp $Q; put display.out 0a0d' sete='put display.bmp $EXAMPLE; put display.out 0a0d'
    reference_preview "$work/q.bmp" "$Q"
    reference_preview "$work/example.bmp" "$EXAMPLE"
    # The whole of --help: its last line names the documents the user has,
    # on Windows the guide beside bmplist.exe, elsewhere the manual and the README.
    # (DOCS: the build's BMPLIST_DOCS, where it is not that of a build from this tree)
    local more="More in ${DOCS:-the README ($(cd "$here/.." && pwd -P)/README.md)}."
    printf '%s\n' "$usage" '       bmplist --help | -h | --version' '' \
        'Converts each NAME.bmp (display.bmp when none is named), a one-bit BMP 1 to 32' \
        'pixels wide with a 62-byte header, into NAME.out beside it (one byte a row,' \
        'top row first) and NAME.txt (the bytes as one line of $<hex>, ended by CR LF),' \
        'replacing both. A PICTURE (.png .gif .jpg .jpeg .tga .pbm .pgm .ppm .pnm),' \
        '8 pixels wide as the display shows it, is made one bit (lit where darker than' \
        'the threshold) and laid out for the display first. It reads no settings and' \
        'writes over none of its inputs.' '' \
        "  --preview          also print each row's 32 pixels beside the bits of its byte" \
        '  --strict           make every warning exit status 1 (the files are the same)' \
        '  --allow KIND       neither print nor count warnings of KIND (the [kind] that' \
        '                     ends their line); repeatable' \
        '  --c                also write NAME.h, the bytes as a C array' \
        'Pictures (and with --as-picture, each NAME.bmp too):' \
        '  --as-picture       take each NAME.bmp as a picture' \
        '  --threshold N      lit where the grey is below N, 1 to 255 (128)' \
        '  --invert           lit where lighter instead' \
        '  --background RRGGBB  what transparent pixels are flattened onto (ffffff)' \
        '  --fit ROWS         scale to fit 8 columns by ROWS rows, keeping proportions' \
        '  --rotate DEGREES   turn clockwise by 90, 180 or 270' \
        '  --flip-h, --flip-v flip the picture turned, left to right or top to bottom' \
        '  --columns-from N   keep the 8 columns from column N of a wider picture' \
        '  --placement layout|drawn  lay 8 columns out for the display (layout), or' \
        '                     take 32 columns as drawn' '' \
        'What would not show as drawn gets a warning and a hint; a failure, a message' \
        'and exit status 1; a usage error, exit status 2 with no file touched.' "$more" >"$work/help"
    for args in --help -h '--preview --strict --help' '--version -h' '--help --strict'; do
        row "[$args] prints the usage and touches nothing" "$setq" "$args" 0 '' untouched "@$work/help"
    done
    for args in --version '--strict --version --preview'; do
        row "[$args] prints the version and touches nothing" "$setq" "$args" 0 '' untouched "bmplist ${VERSION:-?}"$'\n'
    done
    row "--version prints exactly the version" '' --version 0 '' untouched "@$(printf 'bmplist %s\n' "${VERSION:-?}" >"$work/v"; echo "$work/v")"
    row "no option" "$setq" '' 0 '' "display.out=$Q_OUT"
    row "no option, a warning" "$sete" '' 0 "$warned" "display.out=82fd"
    row "--strict, no warning" "$setq" --strict 0 '' "display.out=$Q_OUT"
    row "--strict, a warning: exit 1, the same files" "$sete" --strict 1 "$warned" "display.out=82fd display.txt=$(txt '$82,$fd')"
    row "--strict --strict" "$sete" '--strict --strict' 1 "$warned" "display.out=82fd"
    row "--strict, a header warning: exit 1" "put display.bmp \$TOP_DOWN" --strict 1 \
        "display.bmp: warning: top-down (height -2) instead of bottom-up; the rows come out bottom row first [header]|display.bmp: hint: save it bottom-up; $see_picture" "display.out=$Q_OUT"
    row "--preview --strict, a warning" "$sete" '--preview --strict' 1 "$warned" "display.out=82fd" "@$work/example.preview"
    row "--strict --preview" "$setq" '--strict --preview' 0 '' "display.out=$Q_OUT" "@$work/q.preview"
    local pair
    for pair in '--strcit|--strcit' '--help --bogus|--bogus' '--preview=yes --strict|--preview=yes' '-x.bmp|-x.bmp'; do
        row "[${pair%|*}]: an unknown option" "$setq" "${pair%|*}" 2 "unknown argument '${pair#*|}' (see bmplist --help)" untouched
    done
    row "[-- --strict]: after --, a name" "$setq" '-- --strict' 2 "'--strict' $no_ending" untouched
    row "[picture.webp]: no .bmp name, nor a picture's" "$setq" 'picture.webp' 2 "'picture.webp' $no_ending" untouched
    row "['']: no .bmp name" "$setq" "''" 2 "'' $no_ending" untouched
    row "a usage error creates no file" '' --strcit 2 "unknown argument '--strcit' (see bmplist --help)" "display.bmp=absent display.out=absent display.txt=absent"
}

# NAME.bmp arguments: each gives NAME.out and NAME.txt beside it, converted as
# display.bmp is, every one even after one has failed.
group_names() {
    local qtxt; qtxt=$(txt '$20,$1')
    local both
    both="a.out=$Q_OUT a.txt=$qtxt dir/b.out=82fd dir/b.txt=$(txt '$82,$fd')"
    row "a.bmp dir/b.bmp: the files of each beside it" 'put a.bmp $Q; mkdir dir; put dir/b.bmp $EXAMPLE' 'a.bmp dir/b.bmp' 0 \
        "dir/b.bmp: warning: pixels set in columns 0 to 5 in 1 of 2 rows; $early|dir/b.bmp: hint: $drawn|dir/b.bmp: warning: in 2 of 2 rows $blurred" \
        "$both display.out=absent"
    row "a name in capitals: .BMP" 'put A.BMP $Q' 'A.BMP' 0 '' "A.out=$Q_OUT A.txt=$qtxt"
    row "a name after --" 'put ./-a.bmp $Q' '-- -a.bmp' 0 '' "-a.out=$Q_OUT"
    row "a failed name does not stop the next" 'put a.bmp $Q' 'missing.bmp a.bmp' 1 \
        'missing.bmp: cannot open for reading: No such file or directory' "missing.out=absent missing.txt=absent a.out=$Q_OUT a.txt=$qtxt"
    row "--strict: a warning in one name fails the run" 'put a.bmp $Q; mkdir dir; put dir/b.bmp $EXAMPLE' '--strict dir/b.bmp a.bmp' 1 \
        "dir/b.bmp: warning: pixels set in columns 0 to 5 in 1 of 2 rows; $early|dir/b.bmp: hint: $drawn|dir/b.bmp: warning: in 2 of 2 rows $blurred" "$both"
    row "a usage error anywhere: no name is converted" 'put a.bmp $Q' 'a.bmp picture.webp' 2 "'picture.webp' $no_ending" untouched
    row "the same-file refusal names the file as given" 'mkdir dir; put dir/b.bmp $Q; ln dir/b.bmp dir/b.out' 'dir/b.bmp' 1 \
        'dir/b.out: cannot open for writing: it is the same file as dir/b.bmp' "dir/b.out=$Q"
    # A name is shown quoted where it holds a control character: one line a
    # message, nothing for the terminal. Windows names hold no control characters.
    [ ${#emu[@]} -eq 0 ] || skip_case "names with control characters" "Windows names cannot hold them"
    [ ${#emu[@]} -gt 0 ] || row "a name with a line feed, quoted" '' "\$'a\\nb.bmp'" 1 '"a\x0ab.bmp": cannot open for reading: No such file or directory' ''
    # (its "[" makes it a pattern that names no file, as the shell passes such a one on)
    [ ${#emu[@]} -gt 0 ] || row "a name with an escape, quoted" '' "\$'\\e[31mred.bmp'" 1 \
        '"\x1b[31mred.bmp": cannot open for reading: No such file or directory|"\x1b[31mred.bmp": hint: no file has this name; a shell passes a pattern on as it stands where no file matches it' ""
    [ ${#emu[@]} -gt 0 ] || row "a name with a C1 control byte, quoted" '' "\$'\\x9b31m.bmp'" 1 '"\x9b31m.bmp": cannot open for reading: No such file or directory' ''
    [ ${#emu[@]} -gt 0 ] || row "a name with a C1 control in UTF-8, quoted" '' "\$'\\xc2\\x9b.bmp'" 1 '"\xc2\x9b.bmp": cannot open for reading: No such file or directory' ''
    # A byte 80 to 9f is a C1 control unless it continues a UTF-8 sequence: after
    # the whole of c3 a9 (é) it is one; as the middle byte of e2 9b bb (U+26FB) not.
    [ ${#emu[@]} -gt 0 ] || row "a C1 byte after a whole UTF-8 character, quoted" '' "\$'\\xc3\\xa9\\x9b.bmp'" 1 \
        "\"$(printf '\xc3\xa9')\\x9b.bmp\": cannot open for reading: No such file or directory" ''
    [ ${#emu[@]} -gt 0 ] || row "a byte 9b inside a UTF-8 character, as it is" '' "\$'\\xe2\\x9b\\xbb.bmp'" 1 \
        "$(printf '\xe2\x9b\xbb').bmp: cannot open for reading: No such file or directory" ''
    [ ${#emu[@]} -gt 0 ] || row "a usage error on such a name quotes it once" '' "\$'x\\n.webp'" 2 "\"x\\x0a.webp\" $no_ending" untouched
    [ ${#emu[@]} -gt 0 ] || row "a name in UTF-8 is shown as it is" '' "\$'h\\303\\251llo.bmp'" 1 "h$(printf '\303\251')llo.bmp: cannot open for reading: No such file or directory" ''
    # A lead byte that starts no valid sequence (e0 takes a0 to bf next) stays as it is, and the C1 byte 9b after
    # it is a control; a whole three-byte sequence holding no C1 (e0 a4 95, U+0915) is shown plain.
    [ ${#emu[@]} -gt 0 ] || row "a C1 byte after a lead byte that starts no valid sequence, quoted" '' "\$'\\xe0\\x9b31m.bmp'" 1 \
        "\"$(printf '\xe0')\\x9b31m.bmp\": cannot open for reading: No such file or directory" ''
    [ ${#emu[@]} -gt 0 ] || row "a whole sequence whose bytes hold no C1 control, as it is" '' "\$'\\xe0\\xa4\\x95.bmp'" 1 \
        "$(printf '\xe0\xa4\x95').bmp: cannot open for reading: No such file or directory" ''
    # A pattern that matched nothing reaches the program as it stands: it says so, and creates nothing. (A
    # Windows name cannot hold * or ?, so there only [ makes a name that is missing.)
    local pattern=': cannot open for reading: No such file or directory|PATTERN: hint: no file has this name; a shell passes a pattern on as it stands where no file matches it'
    [ ${#emu[@]} -gt 0 ] || row "--strict icons/*.bmp, no bitmap there: nothing created, the pattern hint" 'mkdir icons' '--strict icons/*.bmp' 1 \
        "icons/*.bmp${pattern//PATTERN/icons/*.bmp}" untouched
    row "--strict icons/[ab].bmp, no bitmap there: nothing created, the pattern hint" 'mkdir icons' '--strict icons/[ab].bmp' 1 \
        "icons/[ab].bmp${pattern//PATTERN/icons/[ab].bmp}" untouched
    printf '==> a.bmp <==\n' >"$work/two.preview"
    reference_preview "$work/q.bmp" "$Q"
    reference_preview "$work/example.bmp" "$EXAMPLE"
    { cat "$work/q.preview"; printf '\n==> dir/b.bmp <==\n'; cat "$work/example.preview"; } >>"$work/two.preview"
    row "--preview of two names: each under its name, as head shows files" 'put a.bmp $Q; mkdir dir; put dir/b.bmp $EXAMPLE' \
        '--preview a.bmp dir/b.bmp' 0 "${example_warned//display.bmp:/dir/b.bmp:}" "$both" "@$work/two.preview"
    # Converted one by one in their directories as display.bmp, the same bytes.
    local name warning hint
    while IFS='|' read -r name warning hint; do
        row "$name.bmp as a name: what display.bmp gives" "cp '$fixtures/$name.bmp' ." "$name.bmp" 0 \
            "$name.bmp: warning: $warning|$name.bmp: hint: $hint" "$(reference_of "$fixtures/$name.bmp" | sed "s/display\./$name./g")"
    done <<ROWS
pillow-recipe|in 10 of 16 rows $blurred|$drawn
top-down|top-down (height -16) instead of bottom-up; the rows come out bottom row first [header]|save it bottom-up; $see_picture
truncated|13 whole rows behind byte 62 instead of the 16 of its height; the top 3 rows are missing [header]|save it again; $see_making
ROWS
    if [ ${#emu[@]} -gt 0 ]; then
        row "a Windows path with backslashes" 'mkdir dir; put dir/b.bmp $Q' 'dir\\b.bmp' 0 '' "dir/b.out=$Q_OUT dir/b.txt=$qtxt"
        row "a Windows path with a drive letter" 'mkdir dir; put dir/b.bmp $Q' '"Z:$(winepath -w "$PWD" 2>/dev/null | sed "s/^.://")\\dir\\b.bmp"' 0 '' \
            "dir/b.out=$Q_OUT dir/b.txt=$qtxt"
    else
        skip_case "Windows paths" "they are Windows' own: under Wine only"
    fi
}

# Failures: one line for each step that fails, in the order of the steps.
group_failures() {
    local open_r='cannot open for reading' open_w='cannot open for writing'
    row "a missing bitmap, not created; display.out emptied, display.txt not created" 'printf earlier >display.out' '' 1 \
        "display.bmp: $open_r: No such file or directory" "display.bmp=absent display.out= display.txt=absent"
    row "a missing bitmap with an earlier display.out and display.txt: both emptied, not removed" \
        'printf earlier >display.out; printf "\$1\r\n" >display.txt' '' 1 \
        "display.bmp: $open_r: No such file or directory" "display.bmp=absent display.out= display.txt="
    row "a missing bitmap, --c, no earlier files: none created" '' --c 1 \
        "display.bmp: $open_r: No such file or directory" "display.bmp=absent display.out=absent display.txt=absent display.h=absent"
    row "a directory as display.bmp: nothing created" 'mkdir display.bmp' '' 1 "display.bmp: $open_r: {os}" "display.out=absent display.txt=absent"
    row "a directory as display.out: the rows converted are listed all the same" 'put display.bmp $Q; mkdir display.out' '' 1 \
        "display.out: $open_w: {os}" "display.out=dir display.txt=$(txt '$20,$1')"
    row "a directory as display.txt: display.out is still complete" 'put display.bmp $Q; mkdir display.txt' '' 1 \
        "display.txt: $open_w: {os}" "display.out=$Q_OUT display.txt=dir"
    row "all three directories" 'mkdir display.bmp display.out display.txt' '' 1 \
        "display.bmp: $open_r: {os}|display.out: $open_w: {os}|display.txt: $open_w: {os}" "display.out=dir display.txt=dir"
    # Natively a held file is a plain conversion: only Windows has sharing
    # modes. Under Wine, opening display.bmp with write access fails this case.
    if [ ${#emu[@]} -gt 0 ]; then
        new_case "another process reading display.bmp, admitting no writer, does not keep it from being read"
        put "$dir/display.bmp" "$Q"
        if ! (cd "$dir" && exec timeout 300 "${emu[@]}" "$hold" display.bmp "$prog") >"$work/stdout" 2>"$work/stderr" ||
            [ -s "$work/stderr" ]; then
            note "exit status or messages: $(head -c 200 "$work/stderr")"
        fi
        [ "$(hex "$dir/display.out")" = "$Q_OUT" ] || note "display.out is wrong"
        end_case
    else
        skip_case "a held display.bmp" "only Windows has sharing modes; elsewhere it is a plain conversion"
    fi
}

# An output that is an input, through a hard or a symbolic link: that output
# is not emptied (cp refuses such a pair too), and the run goes on as for any
# output that cannot be opened. Under Wine the links are the Linux ones.
group_same_file() {
    local same_bmp='cannot open for writing: it is the same file as display.bmp' kind ln qtxt
    local same_out='cannot open for writing: it is the same file as display.out'
    local dangling='cannot open for writing: not writing through a dangling symbolic link'
    qtxt=$(txt '$20,$1')
    for kind in hard symbolic; do
        ln="ln"; [ "$kind" = symbolic ] && ln="ln -s"
        row "display.out is display.bmp, by a $kind link: kept, and the rows converted are listed" "put display.bmp \$Q; $ln display.bmp display.out" '' 1 \
            "display.out: $same_bmp" "display.bmp=$Q display.out=$Q display.txt=$qtxt"
        row "display.txt is display.bmp, by a $kind link" "put display.bmp \$Q; $ln display.bmp display.txt" '' 1 \
            "display.txt: $same_bmp" "display.bmp=$Q display.out=$Q_OUT display.txt=$Q"
        row "display.txt is display.out, by a $kind link" "put display.bmp \$Q; printf earlier >display.out; $ln display.out display.txt" '' 1 \
            "display.txt: $same_out" "display.bmp=$Q display.out=$Q_OUT display.txt=$Q_OUT"
        row "all three are one file, by $kind links" "put display.bmp \$Q; $ln display.bmp display.out; $ln display.bmp display.txt" '' 1 \
            "display.out: $same_bmp|display.txt: $same_bmp" "display.bmp=$Q display.out=$Q display.txt=$Q"
        # One name's output is another name's input: every input is known before the first output opens.
        row "a.out is b.bmp, by a $kind link: b.bmp is kept and converted" "put a.bmp \$Q; put b.bmp \$EXAMPLE; $ln b.bmp a.out" 'a.bmp b.bmp' 1 \
            "a.out: cannot open for writing: it is the same file as b.bmp|b.bmp: warning: pixels set in columns 0 to 5 in 1 of 2 rows; $early|b.bmp: hint: $drawn|b.bmp: warning: in 2 of 2 rows $blurred" \
            "b.bmp=$EXAMPLE a.txt=$qtxt b.out=82fd b.txt=$(txt '$82,$fd')"
        row "a.txt is b.bmp, by a $kind link, b.bmp named first" "put a.bmp \$Q; put b.bmp \$Q; $ln b.bmp a.txt" 'b.bmp a.bmp' 1 \
            "a.txt: cannot open for writing: it is the same file as b.bmp" "b.bmp=$Q a.out=$Q_OUT b.out=$Q_OUT b.txt=$qtxt"
    done
    row "display.bmp a symbolic link to display.out: the bitmap is kept" 'put display.out $Q; ln -s display.out display.bmp' '' 1 \
        "display.out: $same_bmp" "display.out=$Q display.txt=$qtxt"
    # One name's output is another name's: the later one is refused, so each holds its own name's bytes.
    row "a.out a link to b.out: b.out refused, a.out holds a's rows" 'put a.bmp $Q; put b.bmp $EXAMPLE; put b.out 00; ln -s b.out a.out' 'a.bmp b.bmp' 1 \
        "b.out: cannot open for writing: it is the same file as a.out|b.bmp: warning: pixels set in columns 0 to 5 in 1 of 2 rows; $early|b.bmp: hint: $drawn|b.bmp: warning: in 2 of 2 rows $blurred" \
        "b.out=$Q_OUT a.txt=$qtxt b.txt=$(txt '$82,$fd')"
    row "outputs of two names on /dev/null: a device is no file to hold them against" \
        'put a.bmp $Q; put b.bmp $Q; ln -s /dev/null a.out; ln -s /dev/null b.out; ln -s /dev/null b.txt' 'a.bmp b.bmp' 0 '' "a.txt=$qtxt"
    row "a.out a link to b.txt: b.txt refused" 'put a.bmp $Q; put b.bmp $Q; put b.txt 00; ln -s b.txt a.out' 'a.bmp b.bmp' 1 \
        "b.txt: cannot open for writing: it is the same file as a.out" "b.txt=$Q_OUT a.txt=$qtxt b.out=$Q_OUT"
    # Standard error into one of the files: the messages go nowhere, and the run fails.
    row "standard error appended to a.bmp: a.bmp is kept, the run fails" 'put a.bmp $Q' 'a.bmp missing.bmp 2>>a.bmp' 1 \
        '' "a.bmp=$Q a.out=$Q_OUT a.txt=$qtxt"
    # On every path: a usage error's message into the input goes nowhere (the status is still 2), and --help or
    # --version into it writes nothing there and fails.
    row "--bogus a.bmp 2<>a.bmp: a.bmp kept, exit 2" 'put a.bmp $Q' '--bogus a.bmp 2<>a.bmp' 2 '' "a.bmp=$Q a.out=absent a.txt=absent"
    row "a.bmp logo.xyz 2<>a.bmp: a.bmp kept, exit 2" 'put a.bmp $Q' 'a.bmp logo.xyz 2<>a.bmp' 2 '' "a.bmp=$Q a.out=absent a.txt=absent"
    local args
    for args in --help --version; do
        row "$args a.bmp 1<>a.bmp: a.bmp kept, exit 1" 'put a.bmp $Q' "$args a.bmp 1<>a.bmp" 1 \
            'standard output: it is the same file as a.bmp' "a.bmp=$Q a.out=absent a.txt=absent"
    done
    # Standard output is held against every file of the run before the first preview byte.
    row "--preview >>b.bmp: no preview at all, b.bmp converted as it was" 'put a.bmp $Q; put b.bmp $Q' '--preview a.bmp b.bmp >>b.bmp' 1 \
        "standard output: it is the same file as b.bmp" "b.bmp=$Q a.out=$Q_OUT a.txt=$qtxt b.out=$Q_OUT b.txt=$qtxt"
    row "--preview >a.txt: no preview, and a.txt is the listing" 'put a.bmp $Q; put b.bmp $Q' '--preview a.bmp b.bmp >a.txt' 1 \
        "standard output: it is the same file as a.txt" "a.txt=$qtxt b.txt=$qtxt"
    # No output is written through a link to a missing file, as cp refuses to:
    # nothing is created through it, however its target is spelt, and where
    # it leads to a missing input of the run (b.bmp), that input is not made
    # by an output's bytes. (Wine shows a Windows program no such link, only
    # a name it cannot create anew.) A missing input creates no file of its own.
    local missing_b='b.bmp: cannot open for reading: No such file or directory'
    row "display.out a symbolic link to a missing display.bmp: nothing created, nothing said of display.out" 'ln -s display.bmp display.out' '' 1 \
        "display.bmp: cannot open for reading: No such file or directory" "display.bmp=absent display.txt=absent"
    row "a.out a link to a missing b.bmp: b.bmp not created" 'put a.bmp $Q; ln -s b.bmp a.out' 'a.bmp b.bmp' 1 \
        "a.out: $dangling|$missing_b" \
        "b.bmp=absent a.txt=$qtxt b.out=absent b.txt=absent"
    local target
    for target in ./b.bmp '$PWD/b.bmp' '../$(basename "$PWD")/b.bmp' sub/../b.bmp d/b.bmp; do
        row "display.out a symbolic link to $target, missing: nothing created" "put display.bmp \$Q; mkdir sub; ln -s . d; ln -s $target display.out" \
            'display.bmp b.bmp' 1 "display.out: $dangling|$missing_b" \
            "b.bmp=absent display.txt=$qtxt b.out=absent b.txt=absent"
    done
    row "display.txt a symbolic link to a missing b.bmp: nothing created" 'put display.bmp $Q; ln -s b.bmp display.txt' 'display.bmp b.bmp' 1 \
        "display.txt: $dangling|$missing_b" "b.bmp=absent display.out=$Q_OUT b.out=absent b.txt=absent"
    row "a chain of links to a missing b.bmp" 'put display.bmp $Q; ln -s b.bmp link; ln -s link display.out' 'display.bmp b.bmp' 1 \
        "display.out: $dangling|$missing_b" "b.bmp=absent display.txt=$qtxt"
    row "b.bmp a link to a missing target.bmp, a.out a link to b.bmp: target.bmp not created" \
        'put a.bmp $Q; ln -s target.bmp b.bmp; ln -s b.bmp a.out' 'a.bmp b.bmp' 1 \
        "a.out: $dangling|$missing_b" "target.bmp=absent a.txt=$qtxt b.out=absent b.txt=absent"
    row "a link to a missing file that is no input: nothing created through it either" 'put display.bmp $Q; mkdir out; ln -s out/new.txt display.txt' '' 1 \
        "display.txt: $dangling" "out/new.txt=absent display.out=$Q_OUT"
    # An input that is a link to a missing file, which an output would create: natively the new output is removed
    # again. Another name's output, found by where the input's links end (a.out, directly, and through a chain and
    # a directory). Wine shows a Windows program no link to a missing file: there a.out is a.bmp's, and b.bmp, a.out
    # by then, is not read.
    local link chain
    for link in 'ln -s a.out b.bmp' 'mkdir d; ln -s ../a.out d/c; ln -s d/c b.bmp'; do
        chain="a link"; [[ $link != *d/c* ]] || chain="a chain of links"
        if [ ${#emu[@]} -eq 0 ]; then
            row "b.bmp $chain to a missing a.out: a.out is not kept" "put a.bmp \$Q; $link" 'a.bmp b.bmp' 1 \
                "a.out: cannot open for writing: it is the same file as b.bmp|$missing_b" \
                "a.out=absent a.txt=$(txt_of "$Q_OUT") b.out=absent b.txt=absent"
        else
            row "b.bmp $chain to a missing a.out: b.bmp is not read, for it is a.out by then" "put a.bmp \$Q; $link" 'a.bmp b.bmp' 1 \
                "b.bmp: cannot open for reading: it is the same file as a.out" "a.out=$Q_OUT a.txt=$(txt_of "$Q_OUT") b.out=absent b.txt=absent"
        fi
    done
}

# Cases that need POSIX: an unprivileged user (root ignores file modes), /dev/full.
group_posix() {
    [ ${#emu[@]} -eq 0 ] || skip_group "needs POSIX file modes and /dev/full, not an emulator"
    local as_user=()
    if [ "$(id -u)" = 0 ]; then
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        "${as_user[@]}" true || skip_group "setpriv cannot drop to an unprivileged user"
    fi
    runner=("${as_user[@]}")
    local earlier; earlier=$(printf earlier | od -An -tx1 | tr -d ' \n')
    row "a read-only display.out keeps its bytes; the rows converted are listed" 'put display.bmp $Q; put display.out 0a0d1a; chmod 444 display.out' '' 1 \
        'display.out: cannot open for writing: Permission denied' "display.out=0a0d1a display.txt=$(txt '$20,$1')"
    row "a read-only display.out: no preview" 'put display.bmp $Q; put display.out 0a0d1a; chmod 444 display.out' --preview 1 \
        'display.out: cannot open for writing: Permission denied' "display.out=0a0d1a"
    row "a read-only display.txt keeps its bytes; display.out is complete" 'put display.bmp $Q; printf earlier >display.txt; chmod 444 display.txt' '' 1 \
        'display.txt: cannot open for writing: Permission denied' "display.out=$Q_OUT display.txt=$earlier"
    row "an unreadable display.bmp: its earlier display.out emptied, no display.txt made" 'put display.bmp $Q; chmod 200 display.bmp; printf earlier >display.out; chmod 666 display.out' '' 1 \
        'display.bmp: cannot open for reading: Permission denied' "display.out= display.txt=absent"
    row "an unreadable display.bmp is kept from display.out, a hard link to it" \
        'put display.bmp $Q; chmod 600 display.bmp; ln display.bmp display.out; chmod 200 display.bmp; [ "$(id -u)" != 0 ] || chown 65534 display.bmp' '' 1 \
        'display.bmp: cannot open for reading: Permission denied|display.out: cannot open for writing: it is the same file as display.bmp' \
        "display.out=$Q display.txt=absent"
    row "a directory that admits no new file" 'put display.bmp $Q; chmod 555 .' '' 1 \
        'display.out: cannot open for writing: Permission denied|display.txt: cannot open for writing: Permission denied' \
        "display.out=absent display.txt=absent"
    # New files keep their owner's read and write whatever the umask, so that
    # the next run can read and replace them (the second run here).
    row "umask 0400: new files are still the owner's to read and write" 'put display.bmp $Q' \
        '--version >/dev/null && umask 0400 && "${runner[@]}" "$prog" && umask 022 && "${runner[@]}" "$prog" && stat -c %a display.out display.txt' 0 '' \
        "display.out=$Q_OUT display.txt=$(txt '$20,$1')" $'666\n666\n'
    row "umask 022: new files are 644" 'put display.bmp $Q; umask 022' '--version >/dev/null && umask 022 && "$prog" && stat -c %a display.out display.txt' 0 '' "display.out=$Q_OUT" $'644\n644\n'
    runner=()
    row "display.out on a full disk" 'put display.bmp $Q; ln -s /dev/full display.out' '' 1 'display.out: write error: No space left on device' ''
    row "display.txt on a full disk" 'put display.bmp $Q; ln -s /dev/full display.txt' '' 1 'display.txt: write error: No space left on device' \
        "display.out=$Q_OUT"
    local args
    for args in --help --version --preview; do
        row "$args on a full standard output fails" 'put display.bmp $Q' "$args >/dev/full" 1 'standard output: write error: No space left on device' ''
    done
    # Warnings that cannot be written are lost, which fails the run; a run with nothing to say does not fail.
    row "warnings onto a full standard error: exit 1, the files complete" 'put display.bmp $EXAMPLE' 'display.bmp 2>/dev/full' 1 '' \
        "display.out=82fd display.txt=$(txt '$82,$fd')"
    row "no warning, a full standard error: exit 0" 'put display.bmp $Q' 'display.bmp 2>/dev/full' 0 '' "display.out=$Q_OUT display.txt=$(txt '$20,$1')"
}

# Standard streams, FIFOs and readers that leave: no open waits, no file lands
# on descriptor 0, 1 or 2, and no signal ends the run without a word.
group_streams() {
    # The run's status, once the reader has written all it got.
    local after_reader='; s=$?; while [ ! -e got.out ] && [ ! -e got.txt ]; do sleep 0.01; done; exit $s'
    [ ${#emu[@]} -eq 0 ] || skip_group "FIFOs, signals and closed descriptors are POSIX cases"
    # The top-down bitmap warns: a warning written into display.out, opened as descriptor 2, would show.
    row "closed standard streams: display.out is not opened as one of them" 'put display.bmp $TOP_DOWN' '<&- 2>&-' 0 '' \
        "display.out=$Q_OUT display.txt=$(txt '$20,$1')"
    row "a closed standard error with a failure: exit 1 all the same" 'mkdir display.bmp' '2>&-' 1 '' "display.out=absent"
    row "a FIFO as display.bmp is refused, and the open does not wait" 'mkfifo display.bmp' '' 1 \
        "display.bmp: cannot open for reading: not a regular file" "display.out=absent display.txt=absent"
    row "a FIFO as display.txt with no reader: the open does not wait" 'put display.bmp $Q; mkfifo display.txt' '' 1 \
        'display.txt: cannot open for writing: No such device or address' "display.out=$Q_OUT"
    row "a FIFO as display.out with no reader" 'put display.bmp $Q; mkfifo display.out' '' 1 \
        'display.out: cannot open for writing: No such device or address' "display.txt=$(txt '$20,$1')"
    row "a FIFO as display.out with a reader: it gets the bytes in order" 'put display.bmp $Q; mkfifo display.out; reader display.out "cat >got.tmp; mv got.tmp got.out"' "$after_reader" 0 \
        '' "got.out=$Q_OUT display.txt=$(txt '$20,$1')"
    row "a FIFO as display.txt with a reader: it gets the listing in order" 'put display.bmp $Q; mkfifo display.txt; reader display.txt "cat >got.tmp; mv got.tmp got.txt"' "$after_reader" 0 \
        '' "display.out=$Q_OUT got.txt=$(txt '$20,$1')"
    # A standard stream the FIFO display.txt, opened by the run alone, would be the listing's only reader: the
    # listing would vanish into it, or a long one wait on it for ever. The run lets go of it, and the write fails.
    local own stream args
    while read -r own stream args; do
        runner=(sh -c "exec $own<>display.txt; exec \"\$@\"" sh)
        row "standard $stream the FIFO display.txt, held by the run alone${args:+, $args}: the listing fails, no wait" \
            'put display.bmp $Q; mkfifo display.txt' "$args" 1 \
            "${args:+standard output: it is the same file as display.txt|}display.txt: write error: Broken pipe" "display.out=$Q_OUT"
    done <<'ROWS'
0 input
1 output
1 output --preview
ROWS
    runner=()
    # 40000 rows list as 40000 entries of 3 bytes, more than a pipe holds, so the reader leaves mid-way.
    row "a reader of display.txt that leaves: a write error, not a silent death" \
        'bmp display.bmp $(head -c 160000 /dev/zero | od -An -v -tx1 | tr -d " \n"); mkfifo display.txt; reader display.txt "head -c 10"' '' 1 \
        "display.txt: write error: Broken pipe|display.bmp: warning: no pixel set in its 40000 rows; the listing is all \$0 [none-set]|display.bmp: hint: $empty" ''
    row "a reader of the preview that leaves is no failure" 'put display.bmp $Q' '--preview | head -n 1' 0 '' \
        "display.out=$Q_OUT display.txt=$(txt '$20,$1')" $'...... ....................#.....  ..#.....  $20\n'
    row "standard output is display.bmp: no preview over it" 'put display.bmp $Q' '--preview 1<>display.bmp' 1 \
        'standard output: it is the same file as display.bmp' "display.bmp=$Q display.out=$Q_OUT display.txt=$(txt '$20,$1')"
    row "standard output is display.txt: no preview into it" 'put display.bmp $Q' '--preview >>display.txt' 1 \
        'standard output: it is the same file as display.txt' "display.out=$Q_OUT display.txt=$(txt '$20,$1')"
    row "standard output a link to /dev/null, as display.out is: a preview" 'put display.bmp $Q; ln -s /dev/null display.out' \
        '--preview >/dev/null' 0 '' "display.txt=$(txt '$20,$1')"
}

# run_plain: the program in the case's directory, for cases beyond one row
run_plain() { (cd "$dir" && "${emu[@]}" "$prog") >"$work/stdout" 2>"$work/stderr"; status=$?; }

# The reference's table of which pixels reach which bit, against the program: a
# bitmap whose row i has only pixel i set (pixel 0 the leftmost, the top bit of
# the first byte) gives in display.out, read backwards, what each pixel reaches.
group_bit_table() {
    local readme=$here/../README.md reference=$here/../docs/reference.md rows='' p k got bits want table layout pixels all
    new_case "the reference's bit table is what the program does"
    for ((p = 0; p < 32; p++)); do rows+=$(printf '%08x' $((1 << (31 - p)))); done
    bmp "$dir/display.bmp" "$rows"
    run_plain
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
    want=$(sed -n '/^| bit of the row byte | pixels |$/,/^$/p' "$reference" | sed -n '3,10p')
    [ "$want" = "${table%$'\n'}" ] || note "docs/reference.md has [$want], the program gives [$table]"
    end_case

    # The README's layout that shows as drawn: its pixel for bit k, alone in a
    # row, gives exactly bit k, and all eight together give ff.
    layout=$(sed -n 's/^| one pixel a bit | \(.*\) |$/\1/p' "$readme")
    read -ra pixels <<<"${layout//,/ }"
    [ ${#pixels[@]} = 8 ] || record "the README's layout has 8 pixels" "it is [$layout]"
    rows='' all=0
    for ((k = 7; k >= 0; k--)); do
        p=${pixels[7 - k]:-0}
        rows=$(printf '%08x' $((1 << (31 - p))))$rows
        all=$((all | 1 << (31 - p)))
    done
    row "the README's layout gives every bit from exactly one pixel, and warns of nothing" \
        "bmp display.bmp $(printf '%08x' "$all")$rows" --strict 0 '' "display.out=8040201008040201ff"
}

group_random() {
    # Sizes around the blocks of the reads and writes (64 Ki rows and 64 KiB of
    # display.out), so that blocks end at every phase.
    local seed size
    while read -r seed size; do
        row "random bitmap of $size bytes (seed $seed)" "\"\${emu[@]}\" '$ref' $seed $size" '' 0 \
            "display.bmp: warning: not a BMP file; its bytes from 62 on are listed as pixel rows all the same [header]|display.bmp: hint: export it as BMP; $see_picture" "display.out=@expected.out display.txt=@expected.txt"
    done <<'ROWS'
1 1048638
2 1048639
3 1048637
4 524350
5 262205
6 262206
7 65601
8 70
9 4158
ROWS
}

# A bitmap past 2 GiB, where 32-bit sizes and positions would wrap: a sparse
# file of zero rows between a first row 00 00 00 01 and the last two rows
# 12 34 56 78 and 00 00 00 80. display.out then holds 82 fd, 2^29 - 2 zeros and
# 01; display.txt those as "$82,$fd," (8 bytes), "$0," each (3 bytes) and
# "$1" CR LF (4 bytes): 8 + 3 * (2^29 - 2) + 4 bytes in all.
group_large() {
    # Many blocks of rows with a header that fits, and rows that warn in the
    # first, a middle and the last block read: the counts of every block add up.
    local n=300001 big
    big=$(yes 00000001 | head -n "$n" | tr -d '\n')
    big=${big:0:56}10000000${big:64}        # row 7: pixel 3, in columns 0 to 5
    big=${big:0:1200000}00000080${big:1200008}  # row 150000: pixel 24 lights two bits
    big=${big:0:$((8 * (n - 3)))}00000080${big:$((8 * (n - 2)))}
    bmp "$work/big.bmp" "$big"
    row "$n rows in many blocks, a warning from rows in three of them" "cp '$work/big.bmp' display.bmp" '' 0 \
        "display.bmp: warning: pixels set in columns 0 to 5 in 1 of $n rows; $early|display.bmp: hint: $drawn|display.bmp: warning: in 2 of $n rows $blurred" \
        "$(reference_of "$work/big.bmp")"
    local rows=$(((1 << 29) + 1)) avail out_size txt_size
    avail=$(df --output=avail -B1 "$work" | tail -n 1)
    [ "$avail" -gt $((6 << 30)) ] || skip_group "needs 6 GiB free in $work, has $avail bytes"
    new_case "a bitmap of 2 GiB and more converts in full"
    put "$dir/display.bmp" "$(bmp_header height="$rows")00000001"
    truncate -s $((62 + 4 * (rows - 2))) "$dir/display.bmp"
    put "$dir/tail" 1234567800000080
    cat "$dir/tail" >>"$dir/display.bmp" && rm "$dir/tail"
    run_plain
    [ "$status" = 0 ] || note "exit status $status"
    out_size=$(stat -c %s "$dir/display.out")
    txt_size=$(stat -c %s "$dir/display.txt")
    [ "$out_size" = $((rows)) ] || note "display.out has $out_size bytes, not $rows"
    [ "$(head -c 3 "$dir/display.out" | od -An -tx1 | tr -d ' \n')" = 82fd00 ] || note "display.out begins wrong"
    [ "$(tail -c 2 "$dir/display.out" | od -An -tx1 | tr -d ' \n')" = 0001 ] || note "display.out ends wrong"
    [ "$txt_size" = $((8 + 3 * (rows - 3) + 4)) ] || note "display.txt has $txt_size bytes"
    [ "$(head -c 11 "$dir/display.txt")" = '$82,$fd,$0,' ] || note "display.txt begins wrong"
    [ "$(tail -c 6 "$dir/display.txt" | od -An -tx1 | tr -d ' \n')" = 302c24310d0a ] || note "display.txt ends wrong"
    # (pixel 3 of 12 34 56 78 is in columns 0 to 5; it and 00 00 00 80 set two-bit pixels)
    grep -q "pixels set in columns 0 to 5 in 1 of $rows rows" "$work/stderr" || note "stderr: $(head -c 300 "$work/stderr")"
    end_case
}

# The edges of the promise: names in any script, the .bmp test, the terminal
# order of --preview.
group_edges() {
    local qtxt; qtxt=$(txt '$20,$1')
    local eol=$'\n' w line lines=()
    [ ${#emu[@]} -eq 0 ] || eol=$'\r\n'  # (standard error's line end under Wine)
    reference_preview "$work/q.bmp" "$Q"
    reference_preview "$work/example.bmp" "$EXAMPLE"
    # Names outside any one code page: through the UTF-16 calls on Windows,
    # and shown as given, in UTF-8.
    for w in 'ikona-ż' 'アイコン'; do
        row "$w.bmp converts to $w.out and $w.txt" "put '$w.bmp' \$Q" "'$w.bmp'" 0 '' "$w.out=$Q_OUT $w.txt=$qtxt"
        row "$w.bmp: its warnings name it as given" "put '$w.bmp' \$EXAMPLE" "'$w.bmp'" 0 "${example_warned//display.bmp/$w.bmp}" \
            "$w.out=82fd $w.txt=$(txt '$82,$fd')"
        row "a missing $w.bmp is named as given, and not created; its earlier files are emptied" \
            "printf earlier >'$w.out'; printf earlier >'$w.txt'" "'$w.bmp'" 1 "$w.bmp: cannot open for reading: No such file or directory" \
            "$w.bmp=absent $w.out= $w.txt="
        row "a missing $w.bmp creates no file" '' "'$w.bmp'" 1 "$w.bmp: cannot open for reading: No such file or directory" \
            "$w.bmp=absent $w.out=absent $w.txt=absent"
    done
    row "ikona-ż.bmp is not ikona-z.bmp" 'put ikona-z.bmp $Q' "'ikona-ż.bmp'" 1 'ikona-ż.bmp: cannot open for reading: No such file or directory' \
        "ikona-z.out=absent ikona-ż.out=absent"
    { printf '==> ikona-ż.bmp <==\n'; cat "$work/q.preview"; printf '\n==> アイコン.bmp <==\n'; cat "$work/q.preview"; } >"$work/names.preview"
    row "--preview of two such names: each under its name" 'put ikona-ż.bmp $Q; put アイコン.bmp $Q' "--preview 'ikona-ż.bmp' 'アイコン.bmp'" 0 '' \
        "ikona-ż.out=$Q_OUT アイコン.out=$Q_OUT" "@$work/names.preview"
    # .bmp is the last four bytes: a dot, then b, m and p, each in either case.
    row "a.bMp ends in .bmp" 'put a.bMp $Q' a.bMp 0 '' "a.out=$Q_OUT a.txt=$qtxt"
    if [ ${#emu[@]} -eq 0 ]; then
        row "a name ending in byte 0e and bmp does not end in .bmp" 'put q.out 0a' "\$'q\\x0ebmp'" 2 \
            "\"q\\x0ebmp\" $no_ending" untouched
    else
        skip_case "a name ending in byte 0e and bmp" "Windows names hold no control characters"
    fi
    # Each name's block: its header, its preview lines, then its warnings and
    # hints; a name that failed to open has no block, and no blank line comes
    # before the first.
    IFS='|' read -ra lines <<<"${example_warned//display.bmp/a.bmp}|missing.bmp: cannot open for reading: No such file or directory"
    { printf '==> a.bmp <==\n'; cat "$work/example.preview"
      for line in "${lines[@]}"; do printf 'bmplist: %s%s' "$line" "$eol"; done
      printf '\n==> b.bmp <==\n'; cat "$work/q.preview"; } >"$work/order.preview"
    row "--preview: a name's lines, then its warnings; a failed name has no block" 'put a.bmp $EXAMPLE; put b.bmp $Q' \
        '--preview a.bmp missing.bmp b.bmp 2>&1' 1 '' "missing.out=absent missing.txt=absent b.out=$Q_OUT" "@$work/order.preview"
    { printf '==> a.bmp <==\n'; cat "$work/q.preview"; } >"$work/first.preview"
    row "--preview missing.bmp a.bmp: no blank line before the first block" 'put a.bmp $Q' '--preview missing.bmp a.bmp' 1 \
        'missing.bmp: cannot open for reading: No such file or directory' "a.out=$Q_OUT" "@$work/first.preview"
    # A reader that leaves early ends only the preview: 100000 rows in two blocks (under Wine too,
    # where msvcrt says EINVAL for a pipe whose reader left).
    local n=100000 want
    want="head -c $n /dev/zero | tr '\\0' '\\1' >want.out; { yes '\$1' | head -n $n | paste -sd, | tr -d '\\n'; printf '\\r\\n'; } >want.txt"
    row "a reader of the preview that leaves early: the files are complete" \
        "bmp display.bmp \$(yes 00000001 | head -n $n | tr -d '\\n'); $want" '--preview | head -n 1' 0 '' \
        "display.out=@want.out display.txt=@want.txt" $'...... .........................#  .......#  $1\n'
}

# Edges that need POSIX: inputs that are no regular files, standard streams
# into FIFOs of the run, the preview's one pass, and links to missing files
# where no path string could tell where they lead (a working directory past
# PATH_MAX, a parent the user may not search, a bind mount).
group_edges_posix() {
    [ ${#emu[@]} -eq 0 ] || skip_group "FIFOs, sockets, devices, bind mounts and file modes are POSIX cases"
    local qtxt; qtxt=$(txt '$20,$1')
    local not_regular='display.bmp: cannot open for reading: not a regular file'
    local after_reader='; s=$?; while [ ! -e got.out ] && [ ! -e got.txt ]; do sleep 0.01; done; exit $s'
    local kind setup
    while IFS='|' read -r kind setup; do
        row "$kind as display.bmp: refused, nothing written for it, the next name converted" "put a.bmp \$Q; $setup" \
            'display.bmp a.bmp < <(printf "%070d" 0)' 1 "$not_regular" "display.out=absent display.txt=absent a.out=$Q_OUT a.txt=$qtxt"
    done <<'ROWS'
a FIFO|mkfifo display.bmp
a FIFO with a writer waiting|mkfifo display.bmp; (exec 3<>display.bmp; sleep 5) &
a character device, /dev/zero|ln -s /dev/zero display.bmp
a socket|/usr/bin/python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("display.bmp")'
a link to /dev/stdin, a pipe|ln -s /dev/stdin display.bmp
ROWS
    # Standard output or error into a FIFO that is one of the run's files: held
    # against it by identity, so nothing mixes into the listing.
    row "--preview into a FIFO that is display.txt: no preview into the listing" \
        'put display.bmp $Q; mkfifo display.txt; reader display.txt "cat >got.tmp; mv got.tmp got.txt"' "--preview >display.txt$after_reader" 1 \
        'standard output: it is the same file as display.txt' "display.out=$Q_OUT got.txt=$qtxt"
    row "standard error into a FIFO that is display.out: no message into its bytes, and exit 1" \
        'put display.bmp $TOP_DOWN; mkfifo display.out; reader display.out "cat >got.tmp; mv got.tmp got.out"' "2>display.out$after_reader" 1 \
        '' "got.out=$Q_OUT display.txt=$qtxt"
    # One pass: display.bmp zeroed while its listing waits for the reader of
    # display.txt (more than a pipe holds), so a second read would see zeros;
    # the change is found after the last read and ends the name, and the
    # preview and the files show the rows converted.
    local n=40000 ones
    ones=$(yes 00000001 | head -n "$n" | tr -d '\n')
    reference_preview "$work/ones.bmp" "$(bmp_header height="$n")$ones"
    local want="head -c $n /dev/zero | tr '\\0' '\\1' >want.out; { yes '\$1' | head -n $n | paste -sd, | tr -d '\\n'; printf '\\r\\n'; } >want.txt"
    row "display.bmp zeroed during the run: changed while it was read, the preview shows the rows converted" \
        "cp '$work/ones.bmp' display.bmp; $want; mkfifo display.txt; reader display.txt 'head -c 1 >got.tmp; truncate -s 62 display.bmp; head -c $((4 * n)) /dev/zero >>display.bmp; cat >>got.tmp; mv got.tmp got.txt'" \
        "--preview$after_reader" 1 'display.bmp: changed while it was read' "display.out=@want.out got.txt=@want.txt" "@$work/ones.preview"
    # A failed step ends its name's preview there, and its message follows.
    reference_preview "$work/q.bmp" "$Q"
    { printf '==> a.bmp <==\n'; cat "$work/q.preview"; printf '\n==> b.bmp <==\n'
      printf 'bmplist: b.txt: write error: No space left on device\n'; } >"$work/failed.preview"
    row "--preview, b.txt on a full disk: b's preview ends at its header, the message follows" \
        'put a.bmp $Q; put b.bmp $Q; ln -s /dev/full b.txt' '--preview a.bmp b.bmp 2>&1' 1 '' "a.out=$Q_OUT a.txt=$qtxt b.out=$Q_OUT" "@$work/failed.preview"

    # Links to a missing input of the run, b.bmp, that no path string resolves, beside a display.bmp that is
    # there, so that its outputs are opened: display.out, the link, is refused, display.txt written.
    local dangling='display.out: cannot open for writing: not writing through a dangling symbolic link|b.bmp: cannot open for reading: No such file or directory'
    local long i
    long=$(printf 'd%.0s' {1..250})
    row "a working directory of 17 directories of 250 characters: nothing created through the link" '' \
        "--version >/dev/null && for i in {1..17}; do mkdir $long && cd $long || exit 9; done && put display.bmp \$Q && ln -s b.bmp display.out && \"\$prog\" display.bmp b.bmp; s=\$?; ls; cat display.txt; exit \$s" 1 \
        "$dangling" '' $'display.bmp\ndisplay.out\ndisplay.txt\n$20,$1\r\n'
    local as_user=()
    [ "$(id -u)" != 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if [ "$(id -u)" = 0 ] && ! "${as_user[@]}" true 2>/dev/null; then
        skip_case "a parent the user may not search" "setpriv cannot drop to an unprivileged user"
    else
        # (root may search any directory: the run is that of an unprivileged user)
        row "a parent the user may not search: nothing created through the link" 'mkdir -p P/pub; chmod 777 P/pub; put P/pub/display.bmp $Q; chmod 644 P/pub/display.bmp' \
            "--version >/dev/null && cd P/pub && ln -s b.bmp display.out && chmod 600 .. && ${as_user[*]} \"\$prog\" display.bmp b.bmp; s=\$?; chmod 755 ..; exit \$s" 1 \
            "$dangling" "P/pub/b.bmp=absent P/pub/display.txt=$qtxt P/pub/b.out=absent P/pub/b.txt=absent"
    fi
    if [ "$(id -u)" != 0 ]; then
        skip_case "a bind mount" "mount --bind needs root"
    elif ! unshare -m true 2>/dev/null; then
        skip_case "a bind mount" "unshare -m is not permitted here"
    else
        row "a bind mount: nothing created through a link into it" 'mkdir A B; put A/display.bmp $Q; ln -s ../B/b.bmp A/display.out' \
            "--version >/dev/null && unshare -m sh -c 'mount --bind A B && cd A && exec \"\$0\" display.bmp b.bmp' \"\$prog\"" 1 \
            "$dangling" "A/b.bmp=absent B/b.bmp=absent A/display.txt=$qtxt A/b.out=absent"
    fi
}

# 100000 short names in one run: each name's identities are looked up, not
# compared with every earlier name's (1.4.0 took 343 s; the row has 60).
group_many_names() {
    local make
    make="/usr/bin/python3 -c 'import sys
h = bytes.fromhex(sys.argv[1])
for i in range(100000): open(\"n%d.bmp\" % i, \"wb\").write(h)' $(bmp_header height=1 size=66)00000001"
    row "100000 names in one run, each converted" "$make" \
        '$(seq -f n%g.bmp 0 99999); s=$?; echo $(cat n*.out | wc -c) $(cat n*.out | tr -d "\\001" | wc -c); exit $s' 0 '' '' $'100000 0\n'
}

# Pictures: each is made one bit (lit where darker than the threshold) and,
# 8 columns wide, laid out for the display, so that NAME.out holds each row's
# pixels as the bits of its byte, bit 7 the leftmost. The pictures are drawn
# here, by Pillow, ImageMagick or byte by byte, in the case's set-up.
SMILEY=$(printf "'%s' " "${smiley[@]}")
S_OUT=3c42a581a599423c
S_TXT=$(txt '$3c,$42,$a5,$81,$a5,$99,$42,$3c')
# The hints of a picture's warnings name the options that fix them.
lit_hint="for a drawing light on dark add --invert, or where it is meant to be mostly lit, --allow mostly-set"
none_hint="a pixel is lit where darker than the threshold (128): raise it with --threshold N, or add --invert"
# greys LINE...: the hex of 8-bit greys for LINEs, "#" 00 and "." ff
greys() { local l; for l; do l=${l//#/00}; printf '%s' "${l//./ff}"; done; }
# preview_of LINE...: what --preview prints of an 8-column drawing laid out
preview_of() {
    local l r
    for l; do r=$(layout "$l"); printf '%s %s  %s  $%x\n' "${r:0:6}" "${r:6}" "$l" "$((2#$(tr '#.' 10 <<<"$l")))"; done
}
# picture_tools: skip the group unless the tools that draw the pictures are here
picture_tools() {
    need /usr/bin/python3 convert-im6.q16
    /usr/bin/python3 -c 'import PIL' 2>/dev/null || skip_group "needs Pillow for /usr/bin/python3 (python3-pil)"
}
# at FILE OFFSET: the byte at OFFSET of FILE, in decimal
at() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }

group_pictures() {
    picture_tools
    local files="icon.out=$S_OUT icon.txt=$S_TXT"
    row "PNG, 8-bit grey: each line's pixels are its byte's bits" "draw icon.png $SMILEY" '--strict icon.png' 0 '' "$files"
    row "GIF" "draw icon.gif $SMILEY" '--strict icon.gif' 0 '' "$files"
    # Pure black and white in 8 x 8 blocks of their own: what ringing the
    # compression leaves stays far from the threshold.
    row "JPEG of pure black and white" "draw icon.jpg quality=95 $SMILEY" '--strict icon.jpg' 0 '' "$files"
    row ".jpeg, a JPEG" "draw icon.jpeg quality=95 $SMILEY" '--strict icon.jpeg' 0 '' "$files"
    # Paint saves 24 bits a pixel, bottom-up, its rows padded to 4 bytes.
    row "a 24-bit BMP as Paint saves it, --as-picture" "draw icon.bmp mode=RGB $SMILEY; [ \$(at icon.bmp 28) = 24 ]" \
        '--strict --as-picture icon.bmp' 0 '' "$files"
    row "the same BMP without --as-picture: the header warning offers it" "draw icon.bmp mode=RGB $SMILEY" icon.bmp 0 \
        "icon.bmp: warning: pixels at byte 54 instead of 62, 24 bits per pixel instead of 1; $misread|icon.bmp: hint: save it with 1 bit per pixel; $see_picture" ''
    row "an 8-bit BMP, --as-picture" "draw icon.bmp $SMILEY; [ \$(at icon.bmp 28) = 8 ]" '--strict --as-picture icon.bmp' 0 '' "$files"
    row "TGA" "draw icon.tga $SMILEY" '--strict icon.tga' 0 '' "$files"
    row "TGA, run-length encoded" "draw icon.tga compression=tga_rle $SMILEY; [ \$(at icon.tga 2) = 11 ]" '--strict icon.tga' 0 '' "$files"
    # In a PBM 1 is black: its rows are the bytes of the listing.
    row "PBM (P4): its bytes are the listing's" "pnm icon.pbm P4 '8 8' $S_OUT" '--strict icon.pbm' 0 '' "$files"
    row "PBM from netpbm's pbmmake: all white, no pixel set" 'pbmmake -white 8 2 >icon.pbm' icon.pbm 0 \
        "icon.pbm: warning: no pixel set in its 2 rows; the listing is all \$0 [none-set]|icon.pbm: hint: $none_hint" "icon.out=0000 icon.txt=$(txt '$0,$0')"
    # 6 pixels a row in one byte: bits 1 and 0 pad the row; columns 6 and 7 are
    # the background, white.
    row "PBM 6 pixels wide: its padding bits are no pixels" "pnm icon.pbm P4 '6 2' ff00" icon.pbm 0 '' "icon.out=fc00 icon.txt=$(txt '$fc,$0')"
    row "PGM (P5)" "pnm icon.pgm P5 '8 8 255' $(greys "${smiley[@]}")" '--strict icon.pgm' 0 '' "$files"
    # Levels 0 and 1 of 1: black and white.
    row "PGM of maxval 1" "pnm icon.pgm P5 '8 8 1' $(greys "${smiley[@]}" | sed 's/ff/01/g')" '--strict icon.pgm' 0 '' "$files"
    # Two bytes a sample, most significant first, taken by its top byte as a
    # 16-bit PNG is: 7fff is 127, lit; 8000 is 128, not.
    row "PGM of 16 bits" "pnm icon.pgm P5 '8 1 65535' 00007fff8000ffff0000ffff7fff8000" icon.pgm 0 '' "icon.out=ca"
    row "PPM (P6)" "pnm icon.ppm P6 '8 8 255' $(greys "${smiley[@]}" | sed 's/\(..\)/\1\1\1/g')" '--strict icon.ppm' 0 '' "$files"
    row ".pnm, a PPM" "pnm icon.pnm P6 '8 8 255' $(greys "${smiley[@]}" | sed 's/\(..\)/\1\1\1/g')" '--strict icon.pnm' 0 '' "icon.out=$S_OUT"
    row "a plain (ASCII) PGM is refused" "printf 'P2 1 1 255 0\\n' >icon.pgm" icon.pgm 1 \
        'icon.pgm: cannot read the picture: a plain (ASCII) PGM; save it as binary (raw)' 'icon.out= icon.txt='
    row "ICON.PNG: the ending in capitals, ICON.out and ICON.txt beside it" "draw ICON.PNG $SMILEY" ICON.PNG 0 '' \
        "ICON.out=$S_OUT ICON.txt=$S_TXT icon.out=absent"
    row "icon.JpEg: an ending in mixed case" "draw x.jpg quality=95 $SMILEY; mv x.jpg icon.JpEg" icon.JpEg 0 '' "$files"
    # The ending names no format: the bytes do.
    row "a GIF named icon.png is read as the GIF it is" "draw icon.gif $SMILEY; mv icon.gif icon.png" icon.png 0 '' "$files"

    # Kinds of PNG, each checked in its header (IHDR: depth at byte 24, colour
    # type at 25, interlace at 28).
    row "PNG, a palette of 2 colours" "draw icon.png mode=P $SMILEY; [ \$(at icon.png 25) = 3 ]" '--strict icon.png' 0 '' "$files"
    row "PNG, 16-bit grey" "draw icon.png mode=I\\;16 $SMILEY; [ \$(at icon.png 24) = 16 ]" '--strict icon.png' 0 '' "$files"
    row "PNG, interlaced (Adam7), by ImageMagick" \
        "draw plain.png $SMILEY; convert-im6.q16 plain.png -interlace PNG icon.png; [ \$(at icon.png 28) = 1 ]" '--strict icon.png' 0 '' "$files"
    row "PNG, one bit a pixel" "draw icon.png mode=1 $SMILEY; [ \$(at icon.png 24) = 1 ]" '--strict icon.png' 0 '' "$files"
    row "PNG, RGB" "draw icon.png mode=RGB $SMILEY; [ \$(at icon.png 25) = 2 ]" '--strict icon.png' 0 '' "$files"
    row "PNG, grey and alpha" "draw icon.png mode=LA $SMILEY; [ \$(at icon.png 25) = 4 ]" '--strict icon.png' 0 '' "$files"
    # Black on nothing, as drawing programs save it: transparent black is flattened onto white.
    local clear=("${smiley[@]//./o}")
    row "PNG, RGBA, transparent pixels flattened onto white" "draw icon.png mode=RGBA o=00000000 $(printf "'%s' " "${clear[@]}")" \
        '--strict icon.png' 0 '' "$files"
    row "the same, --background 000000: every pixel black" "draw icon.png mode=RGBA o=00000000 $(printf "'%s' " "${clear[@]}")" \
        '--background 000000 icon.png' 0 "icon.png: warning: 64 of the 64 display pixels of the rows shown as drawn are set; a drawing dark on light lists its background [mostly-set]|icon.png: hint: $lit_hint" \
        "icon.out=ffffffffffffffff"
    # White on nothing: onto black, the smiley's background is lit instead.
    row "white on nothing, --background 000000: the smiley inverted" \
        "draw icon.png mode=RGBA o=ffffff00 '#'=ffffffff $(printf "'%s' " "${clear[@]}")" '--background 000000 icon.png' 0 \
        "icon.png: warning: 38 of the 64 display pixels of the rows shown as drawn are set; a drawing dark on light lists its background [mostly-set]|icon.png: hint: $lit_hint" \
        "icon.out=c3bd5a7e5a66bdc3"
}

# Each picture option, worked by hand to its bytes.
group_picture_options() {
    picture_tools
    local g="a=646464 b=c8c8c8" t
    # Greys 0, 100 (a) and 200 (b) and 255: lit where below the threshold. (A
    # row below that is not lit, so that no more than half the pixels are.)
    for t in '|f0' '--threshold 100|c0' '--threshold 101|f0' '--threshold 200|f0' '--threshold=201|fc' '--threshold 255|fc' \
        '--threshold 1|c0' '--invert|0f' '--threshold 201 --invert|03'; do
        row "greys 0, 100, 200 and 255, [${t%|*}]: ${t#*|}" "draw g.png $g '##aabb..' $([[ $t == *--invert* ]] && echo "'########'" || echo ........)" "${t%|*} g.png" 0 '' "g.out=${t#*|}00"
    done
    # Rec. 601 greys: red 0.299 x 255 = 76.2 and blue 29.1 are lit, green 149.7 not.
    row "red, green and blue by their greys" "draw c.png mode=RGB r=ff0000 g=00ff00 b=0000ff rgbrgb.." c.png 0 '' "c.out=b4"
    # The hint follows the options given: here the way out is to leave --invert out.
    row "--invert: the smiley's background lit, the hint to leave out --invert" "draw icon.png $SMILEY" '--invert icon.png' 0 \
        "icon.png: warning: 38 of the 64 display pixels of the rows shown as drawn are set; a drawing dark on light lists its background [mostly-set]|icon.png: hint: for a drawing dark on light leave out --invert, or where it is meant to be mostly lit, --allow mostly-set" \
        "icon.out=c3bd5a7e5a66bdc3"
    # Transparent black (o) onto the background; black with alpha 128 (h) onto
    # white is (255 x 127 + 127) / 255 = 127, lit; with alpha 127 (i), 128, not;
    # grey 1 with alpha 128 (j), 127.502 rounded to 128, not.
    local a="o=00000000 h=00000080 i=0000007f j=01010180"
    for t in '|hij.....|80' '--background 000000|oooo####|ff' '--background ff0000|oooo####|ff' '--background 00FF00|oooo####|0f' \
        '--background=ffffff|oooo####|0f' '|oooo####|0f'; do
        IFS='|' read -r args line out <<<"$t"
        row "[$args] under $line: $out" "draw p.png mode=RGBA $a $line ........" "$args p.png" 0 '' "p.out=${out}00"
    done

    # --fit ROWS scales to 8 columns by ROWS rows: a 16 x 16 picture whose top
    # left 8 x 8 quarter is black, into 8 rows, is halved, each display pixel
    # the mean of a 2 x 2 block: the top left 4 x 4 black, f0 f0 f0 f0 00 00 00 00.
    local quarter=() y
    for ((y = 0; y < 16; y++)); do if ((y < 8)); then quarter+=("'########........'"); else quarter+=("'................'"); fi; done
    row "--fit 8: a 16 x 16 picture halved" "draw q.png ${quarter[*]}" '--fit 8 q.png' 0 '' "q.out=f0f0f0f000000000 q.txt=$(txt '$f0,$f0,$f0,$f0,$0,$0,$0,$0')"
    # 16 x 2 into 1 row: 2 x 2 blocks of 4, 0, 1, 2, 3, 2, 1 and 0 black pixels,
    # means 0, 255, 191.25, 127.5, 63.75, 127.5, 191.25, 255: lit below 128,
    # 10011100 (9c); below 127, 10001000 (88).
    local blocks="'##..#.####.##...' '##......#..#....'"
    row "--fit 1: each display pixel the mean of its block" "draw b.png $blocks" '--fit 1 b.png' 0 '' "b.out=9c"
    row "--fit 1 --threshold 127: a mean of 127.5 is not below 127" "draw b.png $blocks" '--fit 1 --threshold 127 b.png' 0 '' "b.out=88"
    # 16 x 8 black into 8 rows: 8 x 4, centred, the 2 rows above and below white.
    local black="'################'"
    row "--fit 8: a wide picture centred between white rows" "draw w.png $black $black $black $black $black $black $black $black" \
        '--fit 8 w.png' 0 '' "w.out=0000ffffffff0000"
    # A 4 x 4 diagonal into 8 rows: each pixel doubled both ways.
    row "--fit 8: a 4 x 4 picture doubled" "draw d.png '#...' '.#..' '..#.' '...#'" '--fit 8 d.png' 0 '' "d.out=c0c030300c0c0303"
    # 8 x 8 into 8 x 16: the smiley as it is, 4 white rows above and below.
    row "--fit 16: an 8 x 8 picture centred in 16 rows" "draw icon.png $SMILEY" '--fit 16 icon.png' 0 '' "icon.out=00000000${S_OUT}00000000"

    # Two pixels, (1, 0) and (0, 3), 40 00 00 80 00 00 00 00, and where each
    # turn or flip takes them in 8 x 8: clockwise by 90, (x, y) to (7 - y, x):
    # (7, 1) and (4, 0); by 180, to (7 - x, 7 - y): (6, 7) and (7, 4); by 270,
    # to (y, 7 - x): (0, 6) and (3, 7); flipped left to right, (6, 0) and
    # (7, 3); top to bottom, (1, 7) and (0, 4). Flips act on the picture
    # turned: by 90 and then left to right, (0, 1) and (3, 0).
    local two="'.#......' '........' '........' '#.......' '........' '........' '........' '........'"
    for t in '|4000008000000000' '--rotate 90|0801000000000000' '--rotate 180|0000000001000002' '--rotate 270|0000000000008010' \
        '--flip-h|0200000100000000' '--flip-v|0000000080000040' '--rotate 90 --flip-h|1080000000000000' '--flip-h --flip-v|0000000001000002' \
        '--rotate=0|4000008000000000'; do
        row "two pixels, [${t%|*}]" "draw t.png $two" "${t%|*} t.png" 0 '' "t.out=${t#*|}"
    done
    # 8 x 3 turned by 90 is 3 x 8: pixel (0, 0) goes to (2, 0), columns 3 to 7 white.
    row "--rotate 90: 8 x 3 becomes 3 x 8, 8 rows" "draw t.png '#.......' '........' '........'" '--rotate 90 t.png' 0 '' "t.out=2000000000000000"

    # 16 x 8: column 0 black, then the smiley in columns 8 to 15.
    local wide=() line
    for line in "${smiley[@]}"; do wide+=("'#.......$line'"); done
    local cut="w.png: warning: columns 8 to 15 of the picture are not on the display: the placement takes its columns 0 to 7 of 16 [columns-cut]"
    local cut_hint="w.png: hint: make it 8 columns wide: --fit 4 scales it to 8 x 4, --rotate 90 turns it to 8 x 16, or --columns-from N, 0 to 8, keeps columns N to N + 7"
    row "a picture 16 wide: columns 8 to 15 cut, a warning and the ways to fit it" "draw w.png ${wide[*]}" w.png 0 "$cut|$cut_hint" "w.out=8080808080808080"
    row "the same, --strict: exit 1" "draw w.png ${wide[*]}" '--strict w.png' 1 "$cut|$cut_hint" "w.out=8080808080808080"
    row "--columns-from 8: the smiley, no warning" "draw w.png ${wide[*]}" '--strict --columns-from 8 w.png' 0 '' "w.out=$S_OUT"
    row "--columns-from 0, chosen: no warning" "draw w.png ${wide[*]}" '--strict --columns-from 0 w.png' 0 '' "w.out=8080808080808080"
    # Columns 4 to 11: four white, then the smiley's first four.
    row "--columns-from 4: both sides cut, as chosen" "draw w.png ${wide[*]}" '--strict --columns-from 4 w.png' 0 '' "w.out=03040a080a090403"
    row "--columns-from=3: columns 3 to 10, the smiley's first three last" "draw w.png ${wide[*]}" '--strict --columns-from=3 w.png' 0 '' \
        "w.out=0102050405040201"
    # The hint's --fit 4: 2 x 2 blocks of 2 black pixels (column 0 and its
    # neighbour, and the smiley's pairs) are lit, of 1 not: 86 89 8f 86.
    row "--fit 4, as the hint says: no warning" "draw w.png ${wide[*]}" '--strict --fit 4 w.png' 0 '' "w.out=86898f86"
    # Turned, column x is row x and row y pixel 7 - y, bit y: column 0 lights
    # row 0, and the smiley's columns its rows 8 to 15 (its column 2, rows 0,
    # 2, 4 and 7, gives 95).
    row "--rotate 90, as the hint says: 8 x 16, no columns cut" "draw w.png ${wide[*]}" '--strict --rotate 90 w.png' 0 '' \
        "w.out=ff000000000000003c4295a1a195423c"

    # A window past the picture's last 8 columns is moved back: said, not silent.
    row "--columns-from 100 of 16: moved back to 8, said" "draw w.png ${wide[*]}" '--columns-from 100 w.png' 0 \
        "w.png: warning: columns 0 to 7 of the picture are not on the display: the placement takes its columns 8 to 15 of 16 [columns-cut]|${cut_hint}" \
        "w.out=$S_OUT"
    # 9 x 1: one column cut, said in the singular; turned 180 it is as wide, so the hint offers no turn.
    row "9 wide: column 8 is not on the display" "draw n.png '.........'" 'n.png' 0 \
        "n.png: warning: column 8 of the picture is not on the display: the placement takes its columns 0 to 7 of 9 [columns-cut]|n.png: hint: make it 8 columns wide: --fit 1 scales it to 8 x 1, --rotate 90 turns it to 1 x 9, or --columns-from N, 0 to 1, keeps columns N to N + 7|n.png: warning: no pixel set in its 1 row; the listing is all \$0 [none-set]|n.png: hint: $none_hint" \
        "n.out=00"
    # 10 x 9 turned to 9 wide and 10 rows: a further turn would widen it, so the hint offers none.
    row "--rotate 90 of 10 x 9: no further turn offered" "draw t.png $(printf "'%s' " .......... .......... .......... .......... .......... .......... .......... .......... ..........)" '--rotate 90 t.png' 0 \
        "t.png: warning: column 8 of the picture is not on the display: the placement takes its columns 0 to 7 of 9 [columns-cut]|t.png: hint: make it 8 columns wide: --fit 9 scales it to 8 x 9, or --columns-from N, 0 to 1, keeps columns N to N + 7|t.png: warning: no pixel set in its 10 rows; the listing is all \$0 [none-set]|t.png: hint: $none_hint" \
        "t.out=00000000000000000000"

    # Turned, a picture wider than 65535 would have more rows than a picture may: the hint offers no turn.
    local white="the listing is all \$0 [none-set]|p.png: hint: $none_hint"
    row "65535 x 1: the hint offers --rotate 90" 'png p.png 65535 1 whole' p.png 0 \
        "p.png: warning: columns 8 to 65534 of the picture are not on the display: the placement takes its columns 0 to 7 of 65535 [columns-cut]|p.png: hint: make it 8 columns wide: --fit 1 scales it to 8 x 1, --rotate 90 turns it to 1 x 65535, or --columns-from N, 0 to 65527, keeps columns N to N + 7|p.png: warning: no pixel set in its 1 row; $white" \
        "p.out=00"
    row "70000 x 1: the hint offers no turn" 'png p.png 70000 1 whole' p.png 0 \
        "p.png: warning: columns 8 to 69999 of the picture are not on the display: the placement takes its columns 0 to 7 of 70000 [columns-cut]|p.png: hint: make it 8 columns wide: --fit 1 scales it to 8 x 1, or --columns-from N, 0 to 69992, keeps columns N to N + 7|p.png: warning: no pixel set in its 1 row; $white" \
        "p.out=00"

    # --placement drawn: 32 columns taken as drawn, so a drawing already laid out converts as display.bmp would.
    row "--placement drawn: the smiley laid out in 32 columns" "draw l.png $(layout "${smiley[@]}" | sed "s/.*/'&'/" | tr '\n' ' ')" \
        '--strict --placement drawn l.png' 0 '' "l.out=$S_OUT"
    row "--placement drawn, a pixel in column 3: the early-columns warning, its picture hint" \
        "draw l.png '...#..........................#.'" '--placement drawn l.png' 0 \
        "l.png: warning: pixels set in columns 0 to 5 in 1 of 1 row; $early|l.png: hint: draw the display's 8 columns in pixels 6, 7 and 26 to 31, or give an 8-column drawing --placement layout" \
        "l.out=02"
    row "--placement layout, as without" "draw icon.png $SMILEY" '--strict --placement layout icon.png' 0 '' "icon.out=$S_OUT"
    row "--placement drawn, 40 columns: 32 to 39 cut" "draw l.png '......#.................................'" '--placement drawn l.png' 0 \
        "l.png: warning: columns 32 to 39 of the picture are not on the display: the placement takes its columns 0 to 31 of 40 [columns-cut]|l.png: hint: make it 32 columns wide: --fit 1 scales it to 32 x 1, --rotate 90 turns it to 1 x 40, or --columns-from N, 0 to 8, keeps columns N to N + 31" \
        "l.out=80"
}

# What a picture warns of, --allow, and the values the picture options refuse.
group_picture_warnings() {
    picture_tools
    local disc="'..####..' '.######.' '########' '########' '########' '########' '.######.' '..####..'"
    local lit="d.png: warning: 52 of the 64 display pixels of the rows shown as drawn are set; a drawing dark on light lists its background [mostly-set]|d.png: hint: $lit_hint"
    row "a disc mostly lit: mostly-set, its hint naming --invert and --allow" "draw d.png $disc" '--strict d.png' 1 "$lit" "d.out=3c7effffffff7e3c"
    row "--strict --allow mostly-set: no warning line, exit 0" "draw d.png $disc" '--strict --allow mostly-set d.png' 0 '' "d.out=3c7effffffff7e3c"
    row "--allow=mostly-set --strict, in either order" "draw d.png $disc" '--allow=mostly-set --strict d.png' 0 '' "d.out=3c7effffffff7e3c"
    row "--allow of another kind keeps it" "draw d.png $disc" '--strict --allow none-set d.png' 1 "$lit" "d.out=3c7effffffff7e3c"
    row "a white picture: none-set, its hint naming --threshold and --invert" "draw w.png ........ ........" w.png 0 \
        "w.png: warning: no pixel set in its 2 rows; the listing is all \$0 [none-set]|w.png: hint: $none_hint" "w.out=0000"
    row "--allow none-set --allow mostly-set: both" "draw w.png ........ ........" '--strict --allow none-set --allow mostly-set w.png' 0 '' "w.out=0000"
    # The two share warnings (of the row's pixels, and of the display's) are one kind.
    row "--allow mostly-set on a bitmap's display share" 'fixture icon8-no-flatten' '--strict --allow mostly-set' 0 '' \
        "$(reference_of "$fixtures/icon8-no-flatten.bmp")"
    row "--allow header on a top-down bitmap" "put display.bmp \$TOP_DOWN" '--strict --allow header' 0 '' "display.out=$Q_OUT"
    # The hint the allowed warning gave is now the next one's to give.
    row "--allow early-columns: the not-as-drawn warning gives its hint itself" "put display.bmp \$EXAMPLE" '--allow early-columns' 0 \
        "display.bmp: warning: in 2 of 2 rows $blurred|display.bmp: hint: $drawn" "display.out=82fd"
    local kinds="a warning's kind: header, mostly-set, early-columns, past-width, not-as-drawn, none-set, columns-cut or rows-cut"
    local setp="draw d.png $disc; put d.out 0a; put d.txt 0a"
    row "--allow of an unknown kind: exit 2, nothing touched" "$setp" '--allow bogus d.png' 2 "--allow takes $kinds, not 'bogus' (see bmplist --help)" untouched
    row "--allow with no kind" "$setp" 'd.png --allow' 2 "--allow takes $kinds (see bmplist --help)" untouched
    row "--allow Mostly-Set: kinds are lower case" "$setp" '--allow Mostly-Set d.png' 2 "--allow takes $kinds, not 'Mostly-Set' (see bmplist --help)" untouched

    # Values refused: exit 2, the message, and no file touched.
    local t
    while IFS='|' read -r args message; do
        row "[$args]: refused" "$setp" "$args" 2 "$message (see bmplist --help)" untouched
    done <<'ROWS'
--threshold 0 d.png|--threshold takes a number from 1 to 255, not '0'
--threshold 256 d.png|--threshold takes a number from 1 to 255, not '256'
--threshold x d.png|--threshold takes a number from 1 to 255, not 'x'
--threshold -1 d.png|--threshold takes a number from 1 to 255, not '-1'
--threshold= d.png|--threshold takes a number from 1 to 255, not ''
d.png --threshold|--threshold takes a number from 1 to 255
--rotate 45 d.png|--rotate takes 0, 90, 180 or 270, not '45'
--rotate 360 d.png|--rotate takes 0, 90, 180 or 270, not '360'
--fit 0 d.png|--fit takes a number of rows from 1 to 65535, not '0'
--fit 65536 d.png|--fit takes a number of rows from 1 to 65535, not '65536'
--background 12345 d.png|--background takes a colour as six hex digits, RRGGBB, not '12345'
--background '#ffffff' d.png|--background takes a colour as six hex digits, RRGGBB, not '#ffffff'
--background gggggg d.png|--background takes a colour as six hex digits, RRGGBB, not 'gggggg'
--placement sideways d.png|--placement takes layout or drawn, not 'sideways'
--columns-from -8 d.png|--columns-from takes a column from 0, not '-8'
ROWS
    # A picture option with only bitmaps named (or none, display.bmp) has nothing to act on.
    local only="is for pictures, and no name is one: a NAME.bmp is taken as a picture with --as-picture (see bmplist --help)"
    local setb='put display.bmp $Q; put display.out 0a; put a.bmp $Q'
    row "--invert with no name: display.bmp is no picture" "$setb" --invert 2 "--invert $only" untouched
    row "--threshold 100 with a.bmp only" "$setb" '--threshold 100 a.bmp' 2 "--threshold $only" untouched
    row "the first picture option is named" "$setb" '--flip-v --fit 8 a.bmp display.bmp' 2 "--flip-v $only" untouched
    row "--allow is no picture option" "$setb" '--allow none-set a.bmp' 0 '' "a.out=$Q_OUT"
    # (its top row white, colour 1, and lit inverted; its bottom row black)
    row "--as-picture makes a.bmp a picture for them" "put a.bmp \$(bmp_header)00000000ffffffff" '--as-picture --invert a.bmp' 0 \
        "a.bmp: warning: columns 8 to 31 of the picture are not on the display: the placement takes its columns 0 to 7 of 32 [columns-cut]|a.bmp: hint: make it 8 columns wide: --fit 1 scales it to 8 x 1, --rotate 90 turns it to 2 x 32, or --columns-from N, 0 to 24, keeps columns N to N + 7" \
        "a.out=ff00"
}

# Pictures that cannot be read: a message naming why, exit 1, and NAME.out,
# NAME.txt (and with --c NAME.h) emptied, as for a missing bitmap, so that
# none is left looking up to date.
group_damaged_pictures() {
    picture_tools
    local old='put p.out 0a0d; put p.txt 2431; put p.h 2f2a'
    local emptied='p.out= p.txt=' reason
    row "a whole PNG, written byte by byte, converts" "$old; png p.png 8 8 whole" p.png 0 '' "p.out=$S_OUT p.txt=$S_TXT"
    while IFS='|' read -r setup reason; do
        row "p.png, ${reason}" "$old; $setup" p.png 1 "p.png: cannot read the picture: $reason" "$emptied p.h=2f2a"
    done <<'ROWS'
png p.png 8 8 cut|it is cut short
png p.png 8 8 short|its pixel data are cut short
png p.png 8 8 crc|its IDAT chunk's CRC is wrong
png p.png 8 8 adler|its zlib checksum is wrong
png p.png 8 8 no-iend|it has no IEND chunk
png p.png 8 8 two-ihdr|it has a second IHDR chunk
png p.png 8 8 after-iend|it has data after its IEND chunk
png p.png 16384 8192 bomb; [ $(stat -c %s p.png) = 128 ]|its data cannot fill its 16384 x 8192 pixels
png p.png 16385 8192|16385 x 8192 pixels, more than the 134,217,728 a picture may have
png p.png 1 70000|1 x 70000 pixels: 70,000 rows, more than the 65,535 a picture may have
png p.png 8 0|it has no pixels
:>p.png|an empty file
printf 'not a picture\n' >p.png|not a PNG, GIF, JPEG, BMP, TGA, PBM, PGM or PPM file
printf '\211PNG\r\n\032\r' >p.png; head -c 40 /dev/zero >>p.png|not a PNG, GIF, JPEG, BMP, TGA, PBM, PGM or PPM file
printf '\211PNG\r\n\032\n' >p.png|it is cut short
pnm p.png P5 '8 8 255' 0000|its pixel data are cut short
pnm p.png P5 '8 x 255' 00|its header is damaged
ROWS
    row "70000 x 1 turned: 70,000 rows once turned" "$old; png p.png 70000 1" '--rotate 270 p.png' 1 \
        "p.png: cannot read the picture: 70000 x 1 pixels: 70,000 rows once turned, more than the 65,535 a picture may have" "$emptied"
    row "a JPEG cut in its scan" "$old; draw x.jpg $SMILEY; head -c \$((\$(stat -c %s x.jpg) - 30)) x.jpg >p.jpg; rm x.jpg" \
        p.jpg 1 'p.jpg: cannot read the picture: its pixel data are cut short' 'p.out= p.txt='
    row "a GIF cut in its pixel data" "$old; draw x.gif $SMILEY; head -c \$((\$(stat -c %s x.gif) - 6)) x.gif >p.gif; rm x.gif" \
        p.gif 1 'p.gif: cannot read the picture: its pixel data are cut short' 'p.out= p.txt='
    row "a TGA cut in its pixels" "$old; draw x.tga $SMILEY; head -c 40 x.tga >p.tga; rm x.tga" \
        p.tga 1 'p.tga: cannot read the picture: its pixel data are cut short' 'p.out= p.txt='
    row "--as-picture, a bitmap cut in its rows" "$old; put p.bmp \$(bmp_header height=4)00000000" '--as-picture p.bmp' 1 \
        'p.bmp: cannot read the picture: its pixel data are cut short' 'p.out= p.txt='
    row "--c: p.h emptied too" "$old; png p.png 8 8 crc" '--c p.png' 1 "p.png: cannot read the picture: its IDAT chunk's CRC is wrong" "$emptied p.h="
    row "--strict adds nothing to a failure" "$old; png p.png 8 8 crc" '--strict p.png' 1 "p.png: cannot read the picture: its IDAT chunk's CRC is wrong" "$emptied"
    # A failed picture does not stop the next name.
    row "a damaged picture, then a whole one" "png p.png 8 8 adler; png q.png 8 8 whole" 'p.png q.png' 1 \
        'p.png: cannot read the picture: its zlib checksum is wrong' "$emptied q.out=$S_OUT q.txt=$S_TXT"
}

# --c writes NAME.h beside NAME.out: the bytes as a C array named for NAME.
# icon_h [ARRAY GUARD]: the hex of the smiley's NAME.h, its array icon (or
# ARRAY) and its guard BMPLIST_icon_H (or GUARD)
icon_h() {
    sed "s/ icon\[/ ${1:-icon}[/; s/BMPLIST_icon_H/${2:-BMPLIST_icon_H}/" <<'H' | od -An -v -tx1 | tr -d ' \n'
/* made by bmplist: 8 rows, one byte a row, top row first, bit 7 the leftmost column */
#ifndef BMPLIST_icon_H
#define BMPLIST_icon_H
static const unsigned char icon[8] = {
    0x3c, 0x42, 0xa5, 0x81, 0xa5, 0x99, 0x42, 0x3c
};
#endif
H
}

group_c_header() {
    picture_tools
    # A C name starts with no digit: the stem's other characters, each but a
    # letter, a digit and _ made _, after a _.
    cat >"$work/2-arrow.h" <<'H'
/* made by bmplist: 6 rows, one byte a row, top row first, bit 7 the leftmost column */
#ifndef BMPLIST__2_arrow_H
#define BMPLIST__2_arrow_H
static const unsigned char _2_arrow[6] = {
    0x18, 0x3c, 0x7e, 0x18, 0x18, 0x18
};
#endif
H
    # Twelve entries a line.
    cat >"$work/tall.h" <<'H'
/* made by bmplist: 13 rows, one byte a row, top row first, bit 7 the leftmost column */
#ifndef BMPLIST_tall_H
#define BMPLIST_tall_H
static const unsigned char tall[13] = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
    0x0d
};
#endif
H
    cat >"$work/empty.h" <<'H'
/* made by bmplist: 0 rows, one byte a row, top row first, bit 7 the leftmost column */
#ifndef BMPLIST_display_H
#define BMPLIST_display_H
/* the listing is empty: no array */
#endif
H
    local arrow_words; arrow_words=$(printf "'%s' " "${arrow[@]}")
    row "--c: icon.h, exactly" "draw icon.png $SMILEY" '--c icon.png' 0 '' "icon.out=$S_OUT icon.txt=$S_TXT icon.h=$(icon_h)"
    row "--c: 2-arrow.png gives the array _2_arrow" "draw 2-arrow.png $arrow_words" '--c 2-arrow.png' 0 '' \
        "2-arrow.out=183c7e181818 2-arrow.h=$(hex "$work/2-arrow.h")"
    row "--c: 13 rows, twelve a line" "pnm tall.pbm P4 '8 13' 0102030405060708090a0b0c0d" '--c tall.pbm' 0 '' "tall.h=$(hex "$work/tall.h")"
    row "--c: a C keyword as the stem gets a _" "draw int.png $SMILEY" '--c int.png' 0 '' \
        "int.h=$(icon_h int_ BMPLIST_int__H)"
    row "--c: a name in UTF-8, each byte past ASCII a _" "draw 'ikona-ż.png' $SMILEY" "--c 'ikona-ż.png'" 0 '' \
        "ikona-ż.h=$(icon_h ikona___ BMPLIST_ikona____H)"
    row "--c: a bitmap's display.h" 'put display.bmp $Q' --c 0 '' \
        "display.out=$Q_OUT display.h=$(printf '%s\n' '/* made by bmplist: 2 rows, one byte a row, top row first, bit 7 the leftmost column */' \
            '#ifndef BMPLIST_display_H' '#define BMPLIST_display_H' 'static const unsigned char display[2] = {' '    0x20, 0x01' '};' '#endif' | od -An -v -tx1 | tr -d ' \n')"
    row "--c: an empty listing, no array" 'put display.bmp $H' --c 0 \
        "display.bmp: warning: 0 whole rows behind byte 62 instead of the 2 of its height; the top 2 rows are missing [header]|display.bmp: hint: save it again; $see_making" \
        "display.out= display.txt= display.h=$(hex "$work/empty.h")"
    row "--c --preview: the preview as ever" "draw icon.png $SMILEY" '--c --preview icon.png' 0 '' "icon.h=$(icon_h)" \
        "$(preview_of "${smiley[@]}")"$'\n'
    row "without --c no NAME.h" "draw icon.png $SMILEY" icon.png 0 '' "icon.h=absent"
}

# NAME.h compiled: in two translation units, twice in one, as C99 and C++17
# with every warning an error, and the bytes it holds printed.
group_c_compile() {
    picture_tools
    need cc c++
    cat >"$work/main.c" <<'C'
#include <stdio.h>
#include "2-arrow.h"
#include "2-arrow.h"
unsigned sum(void);
int main(void)
{
    size_t i;
    for (i = 0; i < sizeof _2_arrow; ++i)
        printf("%02x%s", _2_arrow[i], i + 1 < sizeof _2_arrow ? " " : "\n");
    return sum() == 0x18 + 0x3c + 0x7e + 3 * 0x18 ? 0 : 1;
}
C
    cat >"$work/sum.c" <<'C'
#include <stddef.h>
#include "2-arrow.h"
unsigned sum(void)
{
    unsigned s = 0;
    size_t i;
    for (i = 0; i < sizeof _2_arrow; ++i)
        s += _2_arrow[i];
    return s;
}
C
    # A unit that includes it and uses none of it gives no warning either.
    printf '#include "2-arrow.h"\ntypedef int unused;\n' >"$work/none.c"
    local set
    set="draw 2-arrow.png $(printf "'%s' " "${arrow[@]}"); cp '$work/main.c' '$work/sum.c' '$work/none.c' ."
    row "2-arrow.h in C99: two translation units, twice in one, no warning" "$set" \
        '--c 2-arrow.png && cc -std=c99 -Wall -Wextra -pedantic -Werror main.c sum.c none.c -o c99 && ./c99' 0 '' '' $'18 3c 7e 18 18 18\n'
    row "2-arrow.h in C++17" "$set" \
        '--c 2-arrow.png && c++ -std=c++17 -Wall -Wextra -Werror -x c++ main.c sum.c none.c -o cxx && ./cxx' 0 '' '' $'18 3c 7e 18 18 18\n'
}

# Names of both kinds in one run, and the same-file checks with pictures and NAME.h.
group_picture_names() {
    picture_tools
    reference_preview "$work/q.bmp" "$Q"
    preview_of "${smiley[@]}" >"$work/icon.preview"
    { printf '==> a.bmp <==\n'; cat "$work/q.preview"; printf '\n==> icon.png <==\n'; cat "$work/icon.preview"; } >"$work/both.preview"
    local qtxt; qtxt=$(txt '$20,$1')
    row "--preview a.bmp icon.png: each under its name" "put a.bmp \$Q; draw icon.png $SMILEY" '--preview a.bmp icon.png' 0 '' \
        "a.out=$Q_OUT a.txt=$qtxt icon.out=$S_OUT icon.txt=$S_TXT" "@$work/both.preview"
    { printf '==> icon.png <==\n'; cat "$work/icon.preview"; printf '\n==> a.bmp <==\n'; cat "$work/q.preview"; } >"$work/failed.preview"
    row "--preview with a damaged picture between: it has no block" "put a.bmp \$Q; draw icon.png $SMILEY; png bad.png 8 8 crc" \
        '--preview icon.png bad.png a.bmp' 1 "bad.png: cannot read the picture: its IDAT chunk's CRC is wrong" \
        "icon.out=$S_OUT a.out=$Q_OUT bad.out= bad.txt=" "@$work/failed.preview"
    # icon.png and icon.bmp share icon.out and icon.txt: the first name's they stay.
    local refused='icon.out: cannot open for writing: an earlier name of the run writes it too|icon.txt: cannot open for writing: an earlier name of the run writes it too'
    row "icon.png icon.bmp: the second is refused" "draw icon.png $SMILEY; put icon.bmp \$Q" 'icon.png icon.bmp' 1 "$refused" \
        "icon.out=$S_OUT icon.txt=$S_TXT icon.bmp=$Q"
    row "icon.bmp icon.png: the picture is refused" "draw icon.png $SMILEY; put icon.bmp \$Q" 'icon.bmp icon.png' 1 "$refused" \
        "icon.out=$Q_OUT icon.txt=$qtxt"
    row "icon.png icon.gif, two pictures" "draw icon.png $SMILEY; draw icon.gif ........" 'icon.png icon.gif' 1 \
        "$refused|icon.gif: warning: no pixel set in its 1 row; the listing is all \$0 [none-set]|icon.gif: hint: $none_hint" "icon.out=$S_OUT"
    row "--c icon.png icon.bmp: icon.h refused too" "draw icon.png $SMILEY; put icon.bmp \$Q" '--c icon.png icon.bmp' 1 \
        "$refused|icon.h: cannot open for writing: an earlier name of the run writes it too" "icon.out=$S_OUT"
    # Standard error into NAME.h: nothing said into it, and the run fails.
    local header cr=''; header=$(icon_h)
    [ ${#emu[@]} -eq 0 ] || cr=$'\r'  # (standard error's line end under Wine)
    row "--c, standard error into icon.h: icon.h is the header, the run fails" "draw icon.png $SMILEY" '--c icon.png 2>icon.h' 1 '' \
        "icon.out=$S_OUT icon.h=$header"
    row "--c, a warning and standard error appended to icon.h: no message in it" "draw icon.png ........" '--c icon.png 2>>icon.h' 1 '' \
        "icon.out=00 icon.h=$(printf '%s\n' '/* made by bmplist: 1 row, one byte a row, top row first, bit 7 the leftmost column */' '#ifndef BMPLIST_icon_H' \
            '#define BMPLIST_icon_H' 'static const unsigned char icon[1] = {' '    0x00' '};' '#endif' | od -An -v -tx1 | tr -d ' \n')"
    row "without --c, icon.h is no file of the run" "draw icon.png ........" 'icon.png 2>icon.h' 0 '' \
        "icon.out=00 icon.h=$(printf 'bmplist: icon.png: %s%s\n' "warning: no pixel set in its 1 row; the listing is all \$0 [none-set]" "$cr" "hint: $none_hint" "$cr" |
            od -An -v -tx1 | tr -d ' \n')"
    row "--c --preview >icon.h: no preview into it" "draw icon.png $SMILEY" '--c --preview icon.png >icon.h' 1 \
        'standard output: it is the same file as icon.h' "icon.out=$S_OUT icon.h=$header"
    row "icon.h a hard link to icon.png: icon.png kept" "draw icon.png $SMILEY; cp icon.png keep.png; ln icon.png icon.h" '--c icon.png' 1 \
        'icon.h: cannot open for writing: it is the same file as icon.png' "icon.png=@keep.png icon.h=@keep.png icon.out=$S_OUT icon.txt=$S_TXT"
    row "a.h a link to b.out: b.out refused, a.h holds a's array" "draw a.png $SMILEY; draw b.png ........; put b.out 00; ln -s b.out a.h" '--c a.png b.png' 1 \
        "b.out: cannot open for writing: it is the same file as a.h|b.png: warning: no pixel set in its 1 row; the listing is all \$0 [none-set]|b.png: hint: $none_hint" \
        "a.out=$S_OUT b.out=$(icon_h a BMPLIST_a_H) b.txt=$(txt '$0')"
    row "icon.h a symbolic link to a missing file: nothing created through it" "draw icon.png $SMILEY; ln -s gone.h icon.h" '--c icon.png' 1 \
        'icon.h: cannot open for writing: not writing through a dangling symbolic link' "gone.h=absent icon.out=$S_OUT"
}

run_group "$group"
finish
